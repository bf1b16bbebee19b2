/*
 * Draws a label's text alone, in Robot Bold at 80% of the label's height and in its text colour,
 * fitted to one line with fallback fonts.
 */
#include "KvCLAF_PresetNameLabel.h"
#include "KvFallbackText.h"

namespace
{
    constexpr float fontOfHeight = 0.8f;
    constexpr float minimumHorizontalScale = 0.5f;
}

void KvCLAF_PresetNameLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setFont (makeFont ("Robot Bold", fontOfHeight * (float) label.getHeight()));
    g.setColour (label.findColour (juce::Label::textColourId));
    // The label's border is taken off the bounds first, and the text squeezes to half its width
    // before it is cut short.
    KvFallbackText::drawFittedLine (g, label.getText(), label.getBorderSize().subtractedFrom (label.getLocalBounds()),
                                    juce::Justification::centred, minimumHorizontalScale);
}
