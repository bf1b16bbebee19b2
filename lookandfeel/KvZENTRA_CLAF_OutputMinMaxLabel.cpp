/*
 * Paints a fixed caption chosen from the label's text and a one-pixel rule under it, sized only
 * from the label's dimensions. getLabelFont returns the label's own font unchanged.
 */
#include "KvZENTRA_CLAF_OutputMinMaxLabel.h"

namespace
{
    constexpr juce::uint32 textColour = 0xff656565;
    constexpr juce::uint32 ruleColour = 0xcc484848;
    constexpr float fontHeightFraction = 0.98f;
    constexpr float ruleGapFraction = 0.01f;
    constexpr float ruleInsetFraction = 0.16f;
    constexpr float minimumHorizontalScale = 0.5f;
}

KvZENTRA_CLAF_OutputMinMaxLabel::~KvZENTRA_CLAF_OutputMinMaxLabel() = default;

void KvZENTRA_CLAF_OutputMinMaxLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const int w = label.getWidth();
    const int h = label.getHeight();
    // The text is 98% of the height, truncated: a height of 20 gives 19, and the caption occupies
    // the top 19 rows.
    const int textHeight = (int) (fontHeightFraction * (float) h);

    g.setFont (makeFont ("Robot Medium", (float) textHeight));
    g.setColour (juce::Colour (textColour));
    g.drawFittedText (label.getText() == "rnd" ? "RND" : "Output", 0, 0, w, textHeight,
                      juce::Justification::centred, 1, minimumHorizontalScale);

    const int inset = (int) (ruleInsetFraction * (float) w);
    g.setColour (juce::Colour (ruleColour));
    // The rule's gap is 1% of the height, truncated, so it is 0 for labels under 100 pixels high
    // and the rule sits right at textHeight; an inset of 16% on each side makes a 60-wide label's
    // rule 42 long.
    g.fillRect (inset, textHeight + (int) (ruleGapFraction * (float) h), juce::jmax (0, w - 2 * inset), 1);
}

juce::Font KvZENTRA_CLAF_OutputMinMaxLabel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}
