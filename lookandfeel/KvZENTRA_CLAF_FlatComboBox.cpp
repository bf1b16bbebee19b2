/*
 * Paints a flat combo box by filling it with a darkened background colour, then the plain
 * background over all but its last pixel row, then the standard arrow. The text uses the "Robot
 * Medium" name at 0.68 of the box height. The background colour comes from this look, not the box.
 */
#include "KvZENTRA_CLAF_FlatComboBox.h"

namespace
{
    constexpr float bottomLineDarkening = 0.5f;
    constexpr float fontOfHeight = 0.68f;
}

void KvZENTRA_CLAF_FlatComboBox::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                               int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    const auto background = findColour (juce::ComboBox::backgroundColourId);

    // The darker fill stays visible as a 1-pixel line along the bottom.
    g.setColour (background.darker (bottomLineDarkening));
    g.fillRect (0, 0, width, height);
    g.setColour (background);
    // The height is clamped so a zero-height box paints no negative rectangle.
    g.fillRect (0, 0, width, juce::jmax (height - 1, 0));

    drawComboBoxArrow (g, buttonX, buttonY, buttonW, buttonH, box);
}

juce::Font KvZENTRA_CLAF_FlatComboBox::getComboBoxFont (juce::ComboBox& box)
{
    return makeFont ("Robot Medium", fontOfHeight * (float) box.getHeight());
}
