/*
 * Paints a label as a one-pixel grey outline with its text centred in a fixed dark colour and no
 * background fill. The label's own colours and justification are not used.
 */
#include "KvZENTRA_CLAF_SimpleNameLabel.h"

namespace
{
    constexpr juce::uint32 outlineColour = 0xff858585;
    constexpr juce::uint32 textColour = 0xff383838;
    constexpr float fontHeightFraction = 0.7f;
    constexpr float minimumHorizontalScale = 0.3f;
}

KvZENTRA_CLAF_SimpleNameLabel::~KvZENTRA_CLAF_SimpleNameLabel() = default;

void KvZENTRA_CLAF_SimpleNameLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setColour (juce::Colour (outlineColour));
    g.drawRect (label.getLocalBounds().toFloat(), 1.0f);

    // The drawing font follows the label height, e.g. 0.7 × 20 = 14. getLabelFont below instead
    // returns the label's own font, so anything that asks this look for the label's font gets a
    // different font from the one drawn here.
    g.setFont (makeFont ("Robot Bold", fontHeightFraction * (float) label.getHeight()));
    g.setColour (juce::Colour (textColour));
    g.drawFittedText (label.getText(), label.getLocalBounds(), juce::Justification::centred, 1,
                      minimumHorizontalScale);
}

juce::Font KvZENTRA_CLAF_SimpleNameLabel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}
