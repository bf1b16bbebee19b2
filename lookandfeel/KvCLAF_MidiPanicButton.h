#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The panic button: a light face over a dark bottom edge, turning dark while pressed. */
class KvCLAF_MidiPanicButton : public KvZENTRA_CLAF_Common
{
public:
    KvCLAF_MidiPanicButton() = default;
    ~KvCLAF_MidiPanicButton() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvCLAF_MidiPanicButton)
};
