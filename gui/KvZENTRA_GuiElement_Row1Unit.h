#pragma once

#include "KvZENTRA_KnobUnitAndStepBehaveUnit.h"

/**
    The step grid of row 1: sixteen step columns side by side. Every 33 ms it lights the LED
    of the step the audio thread last published and puts out the one it lit before; it
    touches nothing when the step has not changed.
*/
class KvZENTRA_GuiElement_Row1Unit : public KvZENTRA_GuiCommon
{
public:
    static constexpr int numSteps = 16;
    static constexpr int timerIntervalMs = 33;

    /** currentSteps: the engine's published steps, row 1 first; read, never written. */
    KvZENTRA_GuiElement_Row1Unit (const std::atomic<int>* currentSteps, juce::AudioProcessorValueTreeState& state,
                                  juce::Button::Listener* buttonListener, const std::atomic<int>* knobRangeSetting,
                                  const std::atomic<int>* baseMidiNote, juce::Value guiWidth, juce::Value rootNoteValue, juce::Value scaleValue);
    ~KvZENTRA_GuiElement_Row1Unit() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** Entry i shows step i + 1. */
    juce::OwnedArray<KvZENTRA_KnobUnitAndStepBehaveUnit> stepColumns;

private:
    void setLed (int column, bool on);

    const std::atomic<int>* playingStepSource;
    int lastShownStep = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_GuiElement_Row1Unit)
};
