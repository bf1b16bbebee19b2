/*
 * Paints a click button as a flat fill: the button-on colour while the mouse is over it, a fixed
 * dark grey otherwise. The text is bold at 0.83 of the button's height, inside the shared standard
 * indents, coloured by toggle state rather than hover.
 */
#include "KvZENTRA_CLAF_ClickButton.h"

namespace
{
    constexpr juce::uint32 idleFill = 0xff262626;
    constexpr float fontOfHeight = 0.83f;
}

void KvZENTRA_CLAF_ClickButton::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                      bool isMouseOverButton, bool)
{
    g.fillAll (isMouseOverButton ? button.findColour (juce::TextButton::buttonOnColourId) : juce::Colour (idleFill));
}

void KvZENTRA_CLAF_ClickButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = makeFont ("Robot Bold", fontOfHeight * (float) button.getHeight());
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    drawIndentedButtonText (g, button, font, font, juce::Justification::centred);
}
