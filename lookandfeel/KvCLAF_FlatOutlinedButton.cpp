/*
 * A flat key: the button colour fills the area inset 2 pixels on each side, with a dark 1-pixel
 * outline, and a centred caption whose colour the look sets by toggle state.
 */
#include "KvCLAF_FlatOutlinedButton.h"

namespace
{
    constexpr int sideInset = 2;
    constexpr juce::uint32 outlineColour = 0xff242424;
    constexpr float arrowFontOfHeight = 0.68f, fontOfHeight = 0.6f;
}

void KvCLAF_FlatOutlinedButton::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    // The inset is horizontal only, so the face is 4 pixels narrower than the button and of full
    // height.
    const auto face = button.getLocalBounds().reduced (sideInset, 0);
    g.setColour (button.findColour (juce::TextButton::buttonColourId));
    g.fillRect (face);
    g.setColour (juce::Colour (outlineColour));
    g.drawRect (face, 1);
}

void KvCLAF_FlatOutlinedButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto text = button.getButtonText();
    // The one-character captions "<" and ">" get a larger font: at height 30 they are drawn at
    // 20.4 against 18 for other text.
    const auto font = makeFont ("Robot Medium", (text == ">" || text == "<" ? arrowFontOfHeight : fontOfHeight)
                                                    * (float) button.getHeight());
    // The text colour comes from the look, not the button, and is picked by toggle state.
    g.setColour (findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    drawIndentedButtonText (g, button, font, font, juce::Justification::centred);
}
