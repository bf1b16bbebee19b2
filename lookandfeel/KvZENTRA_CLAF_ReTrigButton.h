#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The "ReTrig" button: a light key in a frame, coloured through the button's colour IDs,
    that goes dark for as long as a mouse button is held on it. */
class KvZENTRA_CLAF_ReTrigButton : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_ReTrigButton() = default;
    ~KvZENTRA_CLAF_ReTrigButton() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_ReTrigButton)
};
