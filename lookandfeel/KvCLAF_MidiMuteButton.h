#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The MIDI mute switch: a flat key, light while muted, in fixed colours. */
class KvCLAF_MidiMuteButton : public KvZENTRA_CLAF_Common
{
public:
    KvCLAF_MidiMuteButton() = default;
    ~KvCLAF_MidiMuteButton() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvCLAF_MidiMuteButton)
};
