#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A black rounded key that shows a light inner key while on; hover, press, focus and
    enablement change nothing. */
class KvZENTRA_CLAF_PanelButton : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_PanelButton() = default;
    ~KvZENTRA_CLAF_PanelButton() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_PanelButton)
};
