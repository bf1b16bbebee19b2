#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A flat tab key; owned by every panel, carried by no control of this edition. */
class KvZENTRA_CLAF_FlatTabButton : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_FlatTabButton() = default;
    ~KvZENTRA_CLAF_FlatTabButton() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_FlatTabButton)
};
