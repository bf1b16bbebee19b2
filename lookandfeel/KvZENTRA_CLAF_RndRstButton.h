#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A step's "R" and "C" action buttons: a flat box in the button's colour, lighter under the
    mouse and in the on colour while held. Text colours come from this look's own table. */
class KvZENTRA_CLAF_RndRstButton : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_RndRstButton() = default;
    ~KvZENTRA_CLAF_RndRstButton() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_RndRstButton)
};
