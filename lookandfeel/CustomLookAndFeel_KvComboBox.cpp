/*
 * Draws a combo box as a fixed-colour rounded panel, with a gradient inset made from the box's
 * button colour, light and dark edge lines, and a triangular arrow in the button area; the text
 * font scales with the box height.
 */
#include "CustomLookAndFeel_KvComboBox.h"

namespace
{
    constexpr juce::uint32 boxColour = 0xf9040404;
    constexpr float boxCorner = 4.2f;
    constexpr float gradientTopBrightening = 0.2f, gradientBottomDarkening = 0.25f;
    // Fractions of the button area. The apex lies below the base, so the arrow points down: in a
    // 20-pixel-high button, the base is at 11 and the apex at 15.
    constexpr float arrowApex = 0.75f, arrowBase = 0.55f, arrowLeft = 0.3f, arrowRight = 0.7f;
    constexpr float disabledArrowAlpha = 0.3f;
    constexpr float fontOfHeight = 0.68f;
}

void CustomLookAndFeel_KvComboBox::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                                 int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    g.setColour (juce::Colour (boxColour));
    g.fillRoundedRectangle (juce::Rectangle<int> (0, 0, width, height).toFloat(), boxCorner);

    const auto button = box.findColour (juce::ComboBox::buttonColourId);
    const auto inner = juce::Rectangle<int> (0, 0, width, height).reduced (1);
    g.setGradientFill (juce::ColourGradient (button.brighter (gradientTopBrightening), 0.0f, (float) inner.getY(),
                                             button.darker (gradientBottomDarkening), 0.0f, (float) inner.getBottom(), false));
    g.fillRect (inner);

    // Squaring alpha times brightness makes the highlight fade quickly on darker buttons:
    // brightness 0.5 at full alpha gives 0.4 * 0.25 = 0.1.
    const auto strength = button.getFloatAlpha() * button.getBrightness();
    g.setColour (juce::Colours::white.withAlpha (0.4f * strength * strength));
    // The dark outline drawn next covers this rectangle's sides, leaving a light line just under
    // the top edge and one just below the bottom edge.
    g.drawRect (inner.translated (0, 1), 1);
    g.setColour (juce::Colours::black.withAlpha (0.4f * button.getFloatAlpha()));
    g.drawRect (inner, 1);

    const auto bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;
    juce::Path arrow;
    arrow.addTriangle (bx + arrowLeft * bw, by + arrowBase * bh, bx + arrowRight * bw, by + arrowBase * bh,
                       bx + 0.5f * bw, by + arrowApex * bh);
    const auto arrowColour = box.findColour (juce::ComboBox::arrowColourId);
    // A disabled box keeps the arrow's colour but scales its alpha by 0.3.
    g.setColour (box.isEnabled() ? arrowColour : arrowColour.withMultipliedAlpha (disabledArrowAlpha));
    g.fillPath (arrow);
}

juce::Font CustomLookAndFeel_KvComboBox::getComboBoxFont (juce::ComboBox& box)
{
    // The font is 0.68 of the box height: a 30-pixel box gets 20.4.
    return makeFont ("Robot Medium", fontOfHeight * (float) box.getHeight());
}
