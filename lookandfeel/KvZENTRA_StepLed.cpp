/*
 * Draws a step LED as a rounded frame with a smaller bar inside. The bar is filled with the
 * button's on or off colour. Both outlines are built by rebuildOutlines and kept until the
 * button's size changes. The cache holds one size only, so buttons of different sizes sharing this
 * look rebuild it in turn.
 */
#include "KvZENTRA_StepLed.h"

namespace
{
    constexpr juce::uint32 frameColour = 0xff101010;
    constexpr juce::uint8 barAlpha = 0xfd;
    constexpr float cornerSize = 4.0f;
    constexpr float innerWidthScale = 0.86f;
    constexpr float innerHeightScale = 0.7f;
}

KvZENTRA_StepLed::~KvZENTRA_StepLed() = default;

void KvZENTRA_StepLed::rebuildOutlines (int width, int height)
{
    cachedWidth = width;
    cachedBounds = { 0, 0, width, height };

    outerPath.clear();
    outerPath.addRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);

    // The pivot is the centre truncated to whole pixels, so the inner bar shrinks toward the
    // middle.
    const auto pivotX = (float) (int) (0.5f * (float) cachedBounds.getWidth());
    const auto pivotY = (float) (int) (0.5f * (float) cachedBounds.getHeight());
    innerPath = outerPath;
    // The inner bar keeps 86% of the width and 70% of the height. A 40×10 LED gets a bar about
    // 34.4×7, centred on (20,5).
    innerPath.applyTransform (juce::AffineTransform::scale (innerWidthScale, innerHeightScale, pivotX, pivotY));
}

void KvZENTRA_StepLed::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool, bool)
{
    // The height is compared too: a LED resized in height alone must not keep the old outline.
    if (button.getWidth() != cachedWidth || button.getHeight() != cachedBounds.getHeight())
        rebuildOutlines (button.getWidth(), button.getHeight());

    g.setColour (juce::Colour (frameColour));
    g.fillPath (outerPath);

    // withAlpha replaces the colour's own alpha rather than multiplying it.
    const auto barColour = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                                      : juce::TextButton::buttonColourId);
    g.setColour (barColour.withAlpha (barAlpha));
    g.fillPath (innerPath);
}

// Left empty so that no caption is ever drawn over the LED.
void KvZENTRA_StepLed::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool)
{
}
