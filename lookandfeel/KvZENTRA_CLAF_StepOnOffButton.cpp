/*
 * Paints a step switch as a full-size rectangle with a vertical gradient, a light and a dark
 * one-pixel bevel stroke, and a thick dark frame. Under the hover flag, a translucent white veil
 * covers all of it. The fill and caption colours come from this look's own table and switch
 * between the on and off IDs with the toggle state. The caption is always "ON" or "OFF" whatever
 * the button text says, and a press is not shown.
 */
#include "KvZENTRA_CLAF_StepOnOffButton.h"
#include "KvButtonTextBox.h"

namespace
{
    constexpr juce::uint32 frameColour = 0xff121212;
    constexpr juce::uint32 hoverVeilColour = 0x38ffffff;
    constexpr float topBrighten = 0.1f;
    constexpr float bottomDarken = 0.15f;
    constexpr float bevelAlpha = 0.4f;
    constexpr float frameWidthFraction = 0.03f;
    constexpr float fontHeightFraction = 0.83f;
    constexpr float minimumHorizontalScale = 0.0f; // JUCE's default squeeze (0.7)
}

KvZENTRA_CLAF_StepOnOffButton::~KvZENTRA_CLAF_StepOnOffButton() = default;

void KvZENTRA_CLAF_StepOnOffButton::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                          const juce::Colour&, bool isMouseOver, bool)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    juce::Path body;
    body.addRectangle (0.0f, 0.0f, w, h);

    // Looked up on this look and feel, so colours set on the button itself are not used.
    const auto c = findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                       : juce::TextButton::buttonColourId);

    // The gradient runs from 10 percent brighter at the top to 15 percent darker at the bottom
    // edge.
    g.setGradientFill (juce::ColourGradient::vertical (c.brighter (topBrighten), 0.0f, c.darker (bottomDarken), h));
    g.fillPath (body);

    const float alpha = c.getFloatAlpha();
    const float brightness = c.getBrightness();

    // Guards the division by h in the bevel transform below; a zero-height button skips the light
    // stroke.
    if (h > 0.0f)
    {
        // The highlight fades with the square of the brightness: an opaque colour of brightness
        // 0.5 gives alpha 0.4 × 0.25 = 0.1.
        g.setColour (juce::Colours::white.withAlpha (bevelAlpha * alpha * brightness * brightness));
        // The path is moved down one pixel and then scaled about the top. For h = 20 the scale is
        // 0.92, so the top line lands at 0.92 and the bottom line at 19.32, both just inside the
        // edges.
        g.strokePath (body, juce::PathStrokeType (1.0f),
                      juce::AffineTransform::translation (0.0f, 1.0f).scaled (1.0f, (h - 1.6f) / h));
    }

    g.setColour (juce::Colours::black.withAlpha (bevelAlpha * alpha));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    // Half of this stroke falls outside the button and is clipped.
    g.setColour (juce::Colour (frameColour));
    // The frame width scales with the width only, so a 40 pixel button gets a 1.2 pixel stroke.
    // Mitered joins keep the corners square.
    g.strokePath (body, juce::PathStrokeType (frameWidthFraction * w, juce::PathStrokeType::mitered,
                                              juce::PathStrokeType::butt));

    // Drawn last, so the veil also lightens the frame and the bevels.
    if (isMouseOver)
        g.fillAll (juce::Colour (hoverVeilColour));
}

void KvZENTRA_CLAF_StepOnOffButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const bool on = button.getToggleState();

    g.setColour (findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));

    const auto font = makeFont ("Robot Bold", fontHeightFraction * (float) button.getHeight());
    KvButtonTextBox::drawCaption (g, button, on ? "ON" : "OFF", font, minimumHorizontalScale, true);
}
