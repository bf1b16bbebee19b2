#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The thin LED bar above a step knob: a dark rounded frame around an inner bar that
    lights in the button's on colour while the step plays. The button's text is never drawn. */
class KvZENTRA_StepLed : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_StepLed() = default;
    ~KvZENTRA_StepLed() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void rebuildOutlines (int width, int height);

    // Outlines are cached because the LEDs repaint on every step of the playing row.
    int cachedWidth = 0;
    juce::Rectangle<int> cachedBounds;
    juce::Path outerPath;
    juce::Path innerPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_StepLed)
};
