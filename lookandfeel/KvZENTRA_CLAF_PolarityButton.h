#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The swing polarity switch: "+" and "-" side by side on a dark ground, the chosen sign
    covered by a light thumb (off = "+", on = "-"). Hover and press change nothing. */
class KvZENTRA_CLAF_PolarityButton : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_PolarityButton();
    ~KvZENTRA_CLAF_PolarityButton() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The thumb for a button of this size and toggle state. */
    static juce::Rectangle<int> getThumbBounds (int width, int height, bool isOn) noexcept;

private:
    juce::Colour selectedSignColour;
    juce::Colour unselectedSignColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_PolarityButton)
};
