/*
 * Paints tab keys as a flat rectangle whose colour follows the toggle state, with the caption
 * centred in a font scaled from the button's height.
 */
#include "KvZENTRA_CLAF_FlatTabButton.h"

namespace
{
    constexpr int sideInset = 2;
    constexpr float arrowFontOfHeight = 0.68f, fontOfHeight = 0.6f;
}

void KvZENTRA_CLAF_FlatTabButton::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                            : juce::TextButton::buttonColourId));
    // Insets two pixels on the left and right only, leaving a gap between neighbouring tabs.
    g.fillRect (button.getLocalBounds().reduced (sideInset, 0));
}

void KvZENTRA_CLAF_FlatTabButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto text = button.getButtonText();
    // The arrow captions "<" and ">" get 0.68 of the height instead of 0.6, so a 25-pixel button
    // uses 17 rather than 15.
    const auto font = makeFont ("Robot Medium", (text == ">" || text == "<" ? arrowFontOfHeight : fontOfHeight)
                                                    * (float) button.getHeight());
    // Unlike the background, the text colour is looked up on the look itself, not on the button.
    g.setColour (findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    drawIndentedButtonText (g, button, font, font, juce::Justification::centred);
}
