/*
 * Paints a key-like toggle button in three layers. The off colour fills the whole button, then an
 * inset inner rectangle is filled in the on colour while on. Last comes a one-pixel outline, a
 * translucent text-on colour while on and the off colour otherwise. The text is bold at 0.61 of
 * the height inside the shared indents.
 */
#include "KvZENTRA_CLAF_FlatButton2.h"

namespace
{
    constexpr float outerCorner = 0.4f, innerCorner = 0.9f;
    constexpr float insetOfWidth = 0.1f;
    constexpr int minimumInset = 2;
    constexpr juce::uint8 frameAlpha = 0xb3;
    constexpr float fontOfHeight = 0.61f;
}

void KvZENTRA_CLAF_FlatButton2::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                      bool, bool)
{
    const auto w = button.getWidth(), h = button.getHeight();
    const auto on = button.getToggleState();
    const auto offColour = button.findColour (juce::TextButton::buttonColourId);

    g.setColour (offColour);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), outerCorner);

    // The margin follows the width on all four sides.
    const auto m = juce::jmax (minimumInset, (int) (insetOfWidth * (float) w));
    g.setColour (on ? button.findColour (juce::TextButton::buttonOnColourId) : offColour);
    g.fillRoundedRectangle (juce::Rectangle<int> (m, m, juce::jmax (0, w - 2 * m), juce::jmax (0, h - 2 * m)).toFloat(),
                            innerCorner);

    g.setColour (on ? button.findColour (juce::TextButton::textColourOnId).withAlpha (frameAlpha) : offColour);
    g.drawRect (button.getLocalBounds(), 1);
}

void KvZENTRA_CLAF_FlatButton2::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = makeFont ("Robot Bold", fontOfHeight * (float) button.getHeight());
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    drawIndentedButtonText (g, button, font, font, juce::Justification::centred);
}
