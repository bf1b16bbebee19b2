#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A flat framed key whose colours all come from the button (falling back to this look's),
    lit in the on colour while the toggle state is on. */
class KvZENTRA_CLAF_SlaveButton : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_SlaveButton() = default;
    ~KvZENTRA_CLAF_SlaveButton() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_SlaveButton)
};
