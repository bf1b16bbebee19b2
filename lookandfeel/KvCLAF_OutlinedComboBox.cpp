/*
 * Closed combo box in the look's colours: a fill, a 1-pixel outline and the arrow from the
 * popup-menu base. The text font is 68% of the box height, and the base is built with a 0.01
 * minimum scale, so menu item text may be squeezed almost without limit.
 */
#include "KvCLAF_OutlinedComboBox.h"

namespace
{
    constexpr float fontOfHeight = 0.68f;
}

void KvCLAF_OutlinedComboBox::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                            int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    g.setColour (findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, width, height);
    g.setColour (findColour (juce::ComboBox::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    // The arrow is drawn after the outline, so it lies on top of it.
    drawComboBoxArrow (g, buttonX, buttonY, buttonW, buttonH, box);
}

juce::Font KvCLAF_OutlinedComboBox::getComboBoxFont (juce::ComboBox& box)
{
    return makeFont ("Robot Medium", fontOfHeight * (float) box.getHeight());
}
