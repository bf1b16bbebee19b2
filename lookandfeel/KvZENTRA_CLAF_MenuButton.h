#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The top bar's menu and preset buttons; the texts "Q" and "R" become the preset arrows. */
class KvZENTRA_CLAF_MenuButton : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_MenuButton() = default;
    ~KvZENTRA_CLAF_MenuButton() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_MenuButton)
};
