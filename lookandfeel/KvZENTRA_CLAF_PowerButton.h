#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A power button: a faint face and the power symbol in place of the caption, light while on
    and dark while off, at a fixed size and place whatever the button's size. */
class KvZENTRA_CLAF_PowerButton : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_PowerButton() = default;
    ~KvZENTRA_CLAF_PowerButton() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The power symbol placed in button coordinates. */
    static juce::Path createPowerIcon();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_PowerButton)
};
