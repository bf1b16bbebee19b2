#include "KvCLAF_PresetNameLabel.h"

namespace
{
    constexpr float fontOfHeight = 0.8f;
}

void KvCLAF_PresetNameLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setFont (makeFont ("Robot Bold", fontOfHeight * (float) label.getHeight()));
    g.setColour (label.findColour (juce::Label::textColourId));
    g.drawFittedText (label.getText(), label.getBorderSize().subtractedFrom (label.getLocalBounds()),
                      juce::Justification::centred, 1, 0.5f);
}
