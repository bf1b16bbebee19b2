#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A two-position ON/OFF switch; owned by every panel, carried by no control of this edition. */
class kvCLAF_OnOffSwitch : public KvZENTRA_CLAF_Common
{
public:
    kvCLAF_OnOffSwitch() = default;
    ~kvCLAF_OnOffSwitch() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    int getTextButtonWidthToFitText (juce::TextButton&, int buttonHeight) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (kvCLAF_OnOffSwitch)
};
