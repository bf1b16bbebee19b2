/*
 * Draws the label's text on one line in a light fixed colour, bold at 0.95 of the height. It is
 * centred in the area left below a top gap of a tenth of the height.
 */
#include "KvZENTRA_CLAF_FlatDispLabel.h"

namespace
{
    constexpr juce::uint32 textColour = 0xffd4d4d4;
    constexpr float fontOfHeight = 0.95f, topGapOfHeight = 0.1f;
}

void KvZENTRA_CLAF_FlatDispLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto h = label.getHeight();
    auto area = label.getLocalBounds();
    area.removeFromTop (juce::jmin (h, (int) (topGapOfHeight * (float) h)));

    g.setFont (makeFont ("Robot Bold", fontOfHeight * (float) h));
    g.setColour (juce::Colour (textColour));
    g.drawFittedText (label.getText(), area, juce::Justification::centred, 1, 0.5f);
}
