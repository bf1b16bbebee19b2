/*
 * Draws a parameter caption as dark text, centred on one line within the label's bounds. It uses a
 * Robot Medium font at 60% of the label height.
 */
#include "KvZENTRA_ParamNameLabel.h"

namespace
{
    constexpr juce::uint32 textColour = 0xff303030;
    constexpr float fontHeightFraction = 0.6f;
    constexpr float minimumHorizontalScale = 0.5f;
}

KvZENTRA_ParamNameLabel::~KvZENTRA_ParamNameLabel() = default;

void KvZENTRA_ParamNameLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setFont (makeFont ("Robot Medium", fontHeightFraction * (float) label.getHeight()));
    g.setColour (juce::Colour (textColour));
    g.drawFittedText (label.getText(), label.getLocalBounds(), juce::Justification::centred, 1,
                      minimumHorizontalScale);
}

// Measuring and editing still use the label's own font; only drawLabel ignores it.
juce::Font KvZENTRA_ParamNameLabel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}
