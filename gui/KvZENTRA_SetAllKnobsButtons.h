#pragma once

#include "KvZENTRA_GuiCommon.h"

/**
    The seven set-all arrows over the step grid's note knobs: minimum, -10 %, rotate left,
    centre, rotate right, +10 %, maximum. Each reports its click to the editor by component
    ID; its component name picks the glyph its look draws.
*/
class KvZENTRA_SetAllKnobsButtons : public KvZENTRA_GuiCommon
{
public:
    explicit KvZENTRA_SetAllKnobsButtons (juce::Button::Listener* buttonListener);
    ~KvZENTRA_SetAllKnobsButtons() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int numButtons = 7;

private:
    juce::OwnedArray<juce::TextButton> setAllButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_SetAllKnobsButtons)
};
