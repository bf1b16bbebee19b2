#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The MIDI channel lock: a key whose inner area lights up while the lock is on, in the colours set on the button. */
class KvCLAF_MidiLockButton : public KvZENTRA_CLAF_Common
{
public:
    KvCLAF_MidiLockButton() = default;
    ~KvCLAF_MidiLockButton() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvCLAF_MidiLockButton)
};
