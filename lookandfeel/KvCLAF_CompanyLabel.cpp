/*
 * Draws the fixed company name centred in the label, in bold italic at 80% of the label height and
 * in a fixed light grey, whatever text or colours the label holds.
 */
#include "KvCLAF_CompanyLabel.h"

namespace
{
    const char* const companyName = "KV-Plugins";
    constexpr juce::uint32 textColour = 0xffd0d0d0;
    constexpr float fontOfHeight = 0.8f, marginOfWidth = 0.05f;
    constexpr int bottomGap = 2;
}

void KvCLAF_CompanyLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto w = label.getWidth(), h = label.getHeight();
    // Leaves bottomGap rows free at the bottom; jmin keeps the text height at zero or more on
    // labels under 2 pixels tall.
    const auto textHeight = h - juce::jmin (h, bottomGap);
    // The margin on each side is 5% of the width, so a 200-pixel label gets 10.
    const auto m = (int) (marginOfWidth * (float) w);

    g.setFont (makeFont ("Robot Bold Italic", fontOfHeight * (float) h));
    g.setColour (juce::Colour (textColour));
    // The name may be squeezed to half its width to fit on one line.
    g.drawFittedText (companyName, m, 0, juce::jmax (w - 2 * m, 0), juce::jmax (textHeight, 0),
                      juce::Justification::centred, 1, 0.5f);
}
