#pragma once

#include "GuiElement_NumbBox.h"
#include "KvZENTRA_GuiElement_MultiButton.h"
#include "KvZENTRA_GuiElement_RndRstButton.h"

/**
    The strip of one step under its knob unit, top to bottom: octave selector, velocity, gate
    and probability boxes, the "Tie" and "Mute" switches, and the step's "R" / "C" pair.
    Everything but the pair is bound to the step's parameters; the pair reports to the editor.
*/
class KvZENTRA_GuiElement_Row1_StepBehaveUnit : public KvZENTRA_GuiCommon
{
public:
    KvZENTRA_GuiElement_Row1_StepBehaveUnit (int stepNumber, juce::AudioProcessorValueTreeState& state,
                                             juce::Button::Listener* buttonListener, juce::Value guiWidth);
    ~KvZENTRA_GuiElement_Row1_StepBehaveUnit() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::OwnedArray<KvZENTRA_GuiElement_MultiButton> multiButtons;
    /** Index 0 velocity, 1 gate, 2 probability. */
    juce::OwnedArray<GuiElement_NumbBox> numbBoxes;
    /** Index 0 "Tie", 1 "Mute". */
    juce::OwnedArray<juce::TextButton> tieMuteButtons;
    std::unique_ptr<KvZENTRA_GuiElement_RndRstButton> rndRstButton;
    juce::OwnedArray<KvButtonAttachment> buttonAttachments;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_GuiElement_Row1_StepBehaveUnit)
};
