/*
 * Paints a toggle button flat: the button-on colour while on, otherwise the button colour dimmed
 * to brightness 0.15. The text is bold at 0.83 of the height inside the shared indents.
 */
#include "KvZENTRA_CLAF_FlatButton.h"

namespace
{
    constexpr float offBrightness = 0.15f;
    constexpr float fontOfHeight = 0.83f;
}

void KvZENTRA_CLAF_FlatButton::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    g.fillAll (button.getToggleState() ? button.findColour (juce::TextButton::buttonOnColourId)
                                       : button.findColour (juce::TextButton::buttonColourId).withBrightness (offBrightness));
}

void KvZENTRA_CLAF_FlatButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = makeFont ("Robot Bold", fontOfHeight * (float) button.getHeight());
    // Text colours are looked up on this look, not the button, so colours set on the button itself
    // do not change them.
    g.setColour (findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    drawIndentedButtonText (g, button, font, font, juce::Justification::centred);
}
