/*
 * Draws a label as a number box. The background is filled first, and the text is drawn in a font
 * sized from the label height and dimmed when the label is disabled. An outline thickens under the
 * mouse. While the label is being edited, only the background and outline are drawn here.
 */
#include "KVZENTRA_LookAndFeel_NumbBox.h"

namespace
{
    constexpr float fontHeightFraction = 0.84f;
    constexpr float disabledAlpha = 0.5f;
    constexpr int hoverOutlineWidth = 4;
    constexpr int outlineWidth = 1;
}

KVZENTRA_LookAndFeel_NumbBox::~KVZENTRA_LookAndFeel_NumbBox() = default;

void KVZENTRA_LookAndFeel_NumbBox::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : disabledAlpha;
        const auto font = makeFont ("Robot Medium", fontHeightFraction * (float) label.getHeight());

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        const auto textArea = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        // The line limit is the text area's height divided by the font height, at least 1; a
        // 30-pixel area with a 25.2 font allows one line.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    // isMouseOver (false) ignores child components, so while the mouse is over the label's editor,
    // the outline stays thin.
    g.drawRect (label.getLocalBounds(), label.isMouseOver (false) ? hoverOutlineWidth : outlineWidth);
}

juce::Font KVZENTRA_LookAndFeel_NumbBox::getLabelFont (juce::Label& label)
{
    // Anything that asks the look for the label font gets the label's own font, while drawLabel
    // draws with its own sized font.
    return label.getFont();
}
