#pragma once

#include "KvZENTRA_GuiElement_KnobUnit.h"
#include "KvZENTRA_GuiElement_Row1_StepBehaveUnit.h"

/** One step column of the step grid: the note knob unit over the step's strip, on a dark
    rounded field that shows around the strip. */
class KvZENTRA_KnobUnitAndStepBehaveUnit : public KvZENTRA_GuiCommon
{
public:
    KvZENTRA_KnobUnitAndStepBehaveUnit (int stepNumber, juce::AudioProcessorValueTreeState& state,
                                        juce::Button::Listener* buttonListener,
                                        const std::atomic<int>* knobRangeSetting,
                                        const std::atomic<int>* baseMidiNote, juce::Value guiWidth,
                                        juce::Value rootNoteValue, juce::Value scaleValue);
    ~KvZENTRA_KnobUnitAndStepBehaveUnit() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<KvZENTRA_GuiElement_KnobUnit> knobUnit;
    std::unique_ptr<KvZENTRA_GuiElement_Row1_StepBehaveUnit> stepBehaveUnit;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_KnobUnitAndStepBehaveUnit)
};
