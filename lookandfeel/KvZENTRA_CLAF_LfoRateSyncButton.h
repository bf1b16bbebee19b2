#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A slide switch with a caption on each side; owned by every panel, carried by no control of this edition. */
class KvZENTRA_CLAF_LfoRateSyncButton : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_LfoRateSyncButton() = default;
    ~KvZENTRA_CLAF_LfoRateSyncButton() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    int getTextButtonWidthToFitText (juce::TextButton&, int buttonHeight) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_LfoRateSyncButton)
};
