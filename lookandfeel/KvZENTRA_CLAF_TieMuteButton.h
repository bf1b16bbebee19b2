#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A step's Tie and Mute switches: a flat box, dark while off and light while on, with a
    frame while hovered. Text colours come from this look's own table, never from the button. */
class KvZENTRA_CLAF_TieMuteButton : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_TieMuteButton() = default;
    ~KvZENTRA_CLAF_TieMuteButton() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_TieMuteButton)
};
