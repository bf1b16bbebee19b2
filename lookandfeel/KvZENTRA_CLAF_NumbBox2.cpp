/*
 * drawLabel asks the label whether the mouse is over it and passes that to drawValueBox, which a
 * caller can also invoke with its own hover flag. The box is drawn as a background fill, then the
 * text unless the label is being edited, then an outline 4 pixels thick under the mouse and 1
 * pixel otherwise. A disabled label's text and outline are drawn at half alpha.
 */
#include "KvZENTRA_CLAF_NumbBox2.h"

namespace
{
    constexpr float fontOfHeight = 0.6f;
    constexpr float disabledAlpha = 0.5f;
    constexpr int outlineThickness = 1, hoverOutlineThickness = 4;
}

void KvZENTRA_CLAF_NumbBox2::drawLabel (juce::Graphics& g, juce::Label& label)
{
    drawValueBox (g, label, label.isMouseOver());
}

void KvZENTRA_CLAF_NumbBox2::drawValueBox (juce::Graphics& g, juce::Label& label, bool mouseOverLabel)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    const auto enabled = label.isEnabled();
    const auto alpha = enabled ? 1.0f : disabledAlpha;

    // While the label is being edited, its editor shows the text, so only the outline is drawn
    // here.
    if (! label.isBeingEdited())
    {
        const auto font = makeFont ("Robot Medium", fontOfHeight * (float) label.getHeight());
        const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        // The line count is the area height divided by the font height, never below 1; the font is
        // 0.6 of the full height, so a 20-pixel area with a 12-pixel font allows one line.
        g.drawFittedText (label.getText(), area, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (enabled)
    {
        // When the label is being edited and is disabled, no colour is set here, so the outline
        // uses the colour left from the background fill.
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds(), mouseOverLabel ? hoverOutlineThickness : outlineThickness);
}
