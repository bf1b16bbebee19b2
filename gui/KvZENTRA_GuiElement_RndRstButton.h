#pragma once

#include "KvZENTRA_GuiCommon.h"

/**
    A step's "R" (randomise) and "C" (clear) action buttons. The pair only carries them and
    their component IDs; the listener it is given (the editor) performs the actions.
*/
class KvZENTRA_GuiElement_RndRstButton : public KvZENTRA_GuiCommon
{
public:
    KvZENTRA_GuiElement_RndRstButton (int stepNumber, juce::Button::Listener* buttonListener);
    ~KvZENTRA_GuiElement_RndRstButton() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void handleAsyncUpdate() override {}

    /** Index 0 "R", index 1 "C". */
    juce::OwnedArray<juce::TextButton> rndRstButtons;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_GuiElement_RndRstButton)
};
