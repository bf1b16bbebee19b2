/*
 * Draws a panel title in the label's justification over a one-pixel underline near its bottom
 * edge. The text box is shortened by a small bottom margin so the text stays above the line.
 */
#include "KvZENTRA_PanelLabel.h"

namespace
{
    constexpr juce::uint32 underlineColour = 0x59000000;
    constexpr juce::uint32 textColour = 0xcc2a2a2a;
    constexpr float bottomMarginFraction = 0.03f;
    constexpr float underlineInsetFraction = 0.03f;
    constexpr int underlineRise = 2;
    constexpr float fontHeightFraction = 0.8f;
    constexpr float minimumHorizontalScale = 0.5f;
}

KvZENTRA_PanelLabel::~KvZENTRA_PanelLabel() = default;

void KvZENTRA_PanelLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const int w = label.getWidth();
    const int h = label.getHeight();
    // The margin is 3% of the height, truncated and never more than the height. A 30-pixel label
    // gets 0, and a 40-pixel label gets 1.
    const int bottomMargin = juce::jmin ((int) (bottomMarginFraction * (float) h), h);
    const int inset = (int) (underlineInsetFraction * (float) w);

    g.setColour (juce::Colour (underlineColour));
    // The underline is inset 3% of the width on each side and sits 2 pixels above the bottom. At
    // width 200 the inset is 6, so the line is 188 long. jmax keeps the width from going negative.
    g.fillRect (inset, h - underlineRise, juce::jmax (w - 2 * inset, 0), 1);

    g.setFont (makeFont ("Robot Bold", fontHeightFraction * (float) h));
    g.setColour (juce::Colour (textColour));
    // The label's justification is honoured, unlike in the centred label looks.
    g.drawFittedText (label.getText(), 0, 0, w, h - bottomMargin, label.getJustificationType(), 1,
                      minimumHorizontalScale);
}

juce::Font KvZENTRA_PanelLabel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}
