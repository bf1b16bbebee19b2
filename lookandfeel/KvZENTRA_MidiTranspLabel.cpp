/*
 * Draws a label as a filled field with a one-pixel outline and dark centred text on one line. The
 * font is sized from the label's height, not from the label's font.
 */
#include "KvZENTRA_MidiTranspLabel.h"

namespace
{
    constexpr juce::uint32 fieldColour = 0xffe9e9e9;
    constexpr juce::uint32 outlineColour = 0xffcccccc;
    constexpr juce::uint32 textColour = 0xff202020;
    constexpr float fontHeightFraction = 0.7f;
    constexpr float minimumHorizontalScale = 0.3f;
}

KvZENTRA_MidiTranspLabel::~KvZENTRA_MidiTranspLabel() = default;

void KvZENTRA_MidiTranspLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (juce::Colour (fieldColour));

    g.setColour (juce::Colour (outlineColour));
    g.drawRect (label.getLocalBounds().toFloat(), 1.0f);

    // The text is 70% of the label height. It may be squeezed to 30% of its width before it is
    // truncated.
    g.setFont (makeFont ("Robot Medium", fontHeightFraction * (float) label.getHeight()));
    g.setColour (juce::Colour (textColour));
    g.drawFittedText (label.getText(), label.getLocalBounds(), juce::Justification::centred, 1,
                      minimumHorizontalScale);
}

// Text measuring and editing still use the label's own font, although drawLabel draws with a font
// of its own.
juce::Font KvZENTRA_MidiTranspLabel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}
