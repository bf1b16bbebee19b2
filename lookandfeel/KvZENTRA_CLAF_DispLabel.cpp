/*
 * Draws the label's text centred inside its border in a fixed colour, with a bold font 0.78 of the
 * label's height and as many lines as fit.
 */
#include "KvZENTRA_CLAF_DispLabel.h"

namespace
{
    constexpr juce::uint32 textColour = 0xff2a2a2a;
    constexpr float fontOfHeight = 0.78f;
}

void KvZENTRA_CLAF_DispLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto font = makeFont ("Robot Bold", fontOfHeight * (float) label.getHeight());
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());

    g.setFont (font);
    g.setColour (juce::Colour (textColour));
    // A 40-pixel area with a 31.2-pixel font allows one line; the count never drops below one.
    g.drawFittedText (label.getText(), area, juce::Justification::centred,
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}
