#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A text button face like V3's but with a softer gradient; ">" and "<" captions are drawn a
    little larger. The on-state caption colour comes from this look's own table. */
class KvZENTRA_CLAF_TabButton : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_TabButton() = default;
    ~KvZENTRA_CLAF_TabButton() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_TabButton)
};
