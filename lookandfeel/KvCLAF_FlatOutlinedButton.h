#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A flat outlined key; owned by every panel, carried by no control of this edition. */
class KvCLAF_FlatOutlinedButton : public KvZENTRA_CLAF_Common
{
public:
    KvCLAF_FlatOutlinedButton() = default;
    ~KvCLAF_FlatOutlinedButton() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvCLAF_FlatOutlinedButton)
};
