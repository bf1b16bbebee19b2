/*
 * Draws the label's text centred on one line in a fixed colour, with a bold font 0.7 of the
 * label's height.
 */
#include "KvZENTRA_CLAF_BaseMidiNoteLabel.h"

namespace
{
    constexpr juce::uint32 textColour = 0xff191919;
    constexpr float fontOfHeight = 0.7f;
}

void KvZENTRA_CLAF_BaseMidiNoteLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setFont (makeFont ("Robot Medium", fontOfHeight * (float) label.getHeight()));
    g.setColour (juce::Colour (textColour));
    g.drawFittedText (label.getText(), label.getLocalBounds(), juce::Justification::centred, 1, 0.3f);
}
