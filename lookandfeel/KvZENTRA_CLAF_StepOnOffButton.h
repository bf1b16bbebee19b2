#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A bevelled on/off switch that shows "ON" or "OFF" (never its own text), brightened under
    the mouse. Its four colours come from this look's own table, never from the button. */
class KvZENTRA_CLAF_StepOnOffButton : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_StepOnOffButton() = default;
    ~KvZENTRA_CLAF_StepOnOffButton() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_StepOnOffButton)
};
