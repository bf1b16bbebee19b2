/*
 * Paints the top bar's buttons as a flat fill that lightens under the mouse, with a one-pixel dark
 * outline, and draws the caption through drawIndentedButtonText. The captions "Q" and "R" get the
 * "Arrows" font at a larger size and top-centred placement; all other captions are centred in a
 * bold font.
 */
#include "KvZENTRA_CLAF_MenuButton.h"

namespace
{
    constexpr juce::uint32 fillColour = 0xff383838, hoverFillColour = 0xff4a4a4a;
    constexpr juce::uint32 outlineColour = 0xff121212;
    constexpr juce::uint32 textColour = 0xffcccccc;
    constexpr float fontOfHeight = 0.68f, arrowFontOfHeight = 0.95f;

    bool isPresetArrow (const juce::String& text)
    {
        // The match is exact and case-sensitive, so "q" or "Q " are drawn as ordinary letters.
        return text == "Q" || text == "R";
    }
}

void KvZENTRA_CLAF_MenuButton::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                     bool isMouseOverButton, bool)
{
    // The pressed state is ignored; only hover changes the fill.
    g.fillAll (juce::Colour (isMouseOverButton ? hoverFillColour : fillColour));
    g.setColour (juce::Colour (outlineColour));
    g.drawRect (button.getLocalBounds(), 1);
}

void KvZENTRA_CLAF_MenuButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto h = (float) button.getHeight();
    // The letter size is truncated to whole pixels and the arrow size is not: a height of 22 gives
    // 14 for letters and 20.9 for arrows.
    const auto letters = makeFont ("Robot Bold", (float) (int) (fontOfHeight * h));
    const auto arrow = isPresetArrow (button.getButtonText());

    g.setColour (juce::Colour (textColour));
    drawIndentedButtonText (g, button, letters,
                            arrow ? makeFont ("Arrows", arrowFontOfHeight * h) : letters,
                            arrow ? juce::Justification::centredTop : juce::Justification::centred);
}
