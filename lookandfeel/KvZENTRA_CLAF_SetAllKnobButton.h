#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The set-all arrows: only an arrow glyph of the "Arrows2" typeface, chosen and turned by
    the button's component name, and a faint frame while hovered. All colours are fixed. */
class KvZENTRA_CLAF_SetAllKnobButton : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_SetAllKnobButton() = default;
    ~KvZENTRA_CLAF_SetAllKnobButton() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_SetAllKnobButton)
};
