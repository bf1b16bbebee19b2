#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The direction and set-all target buttons: a dark key whose inner area lights up while on. */
class KvZENTRA_CLAF_FlatButton2 : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_FlatButton2() = default;
    ~KvZENTRA_CLAF_FlatButton2() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_FlatButton2)
};
