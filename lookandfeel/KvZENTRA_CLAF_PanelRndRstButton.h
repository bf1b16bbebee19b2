#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The "R" and "C" buttons of the row randomise and clear strip: a light key in a dark frame
    with a dark letter; the key darkens under the mouse and the whole button goes dark while
    pressed. All colours are fixed. */
class KvZENTRA_CLAF_PanelRndRstButton : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_PanelRndRstButton() = default;
    ~KvZENTRA_CLAF_PanelRndRstButton() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_PanelRndRstButton)
};
