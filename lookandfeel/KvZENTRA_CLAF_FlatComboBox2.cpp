/*
 * Paints a combo box in its background colour with an inset inner box in the button colour, then
 * the standard arrow. The text is bold at 0.63 of the box height. Both colours come from this look
 * rather than from the box.
 */
#include "KvZENTRA_CLAF_FlatComboBox2.h"

namespace
{
    constexpr float insetXOfWidth = 0.02f, insetYOfHeight = 0.1f;
    constexpr int minimumInset = 2;
    constexpr float fontOfHeight = 0.63f;
}

void KvZENTRA_CLAF_FlatComboBox2::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                                int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    g.setColour (findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, width, height);

    // A 200×30 box gets px = max(2, 4) = 4 and py = max(2, 3) = 3, giving an inner box of 192×24
    // at (4, 3).
    const auto px = juce::jmax (minimumInset, (int) (insetXOfWidth * (float) width));
    const auto py = juce::jmax (minimumInset, (int) (insetYOfHeight * (float) height));
    g.setColour (findColour (juce::ComboBox::buttonColourId));
    g.fillRect (px, py, juce::jmax (width - 2 * px, 0), juce::jmax (height - 2 * py, 0));

    drawComboBoxArrow (g, buttonX, buttonY, buttonW, buttonH, box);
}

juce::Font KvZENTRA_CLAF_FlatComboBox2::getComboBoxFont (juce::ComboBox& box)
{
    return makeFont ("Robot Bold", fontOfHeight * (float) box.getHeight());
}
