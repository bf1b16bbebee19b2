#pragma once

#include "KvZENTRA_GuiCommon.h"
#include "KvParameterAttachments.h"

#include <atomic>

/** What a note display needs to remember: the root and the scale it last showed. */
class MidiNoteDispHandler
{
public:
    MidiNoteDispHandler();

    int rootNote = 0;
    int scaleIndex = 0;
    juce::Array<int> scaleTable;
};

/**
    The upper part of one step column: the step's LED, its note knob and the note display
    under the knob.

    The display names the note the knob position plays within the row's knob range, root and
    scale, counted by the engine's own note arithmetic (with the base note and the step's
    octave, which decide how a position a hair below a semitone rounds). The background
    lightens while the knob is hovered or dragged. Knob range, base note, step octave and hover
    are polled every 100 ms; the unit repaints only when the hover state changed.
*/
class KvZENTRA_GuiElement_KnobUnit : public KvZENTRA_GuiCommon,
                                     public MidiNoteDispHandler,
                                     public juce::Value::Listener
{
public:
    static constexpr int timerIntervalMs = 100;

    KvZENTRA_GuiElement_KnobUnit (int stepNumber, juce::AudioProcessorValueTreeState& state,
                                  const std::atomic<int>* knobRangeSetting,
                                  const std::atomic<int>* baseMidiNote,
                                  juce::Value rootNoteValue, juce::Value scaleValue);
    ~KvZENTRA_GuiElement_KnobUnit() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void sliderValueChanged (juce::Slider*) override;
    void handleAsyncUpdate() override;
    void valueChanged (juce::Value&) override;

    /** Recomputes the note display's text from the knob, the knob range, root and scale. */
    void updateNoteDisplay();

    const int stepNumber;
    const juce::String stepID;
    std::unique_ptr<juce::Slider> knob;
    std::unique_ptr<KvSliderAttachment> knobAttachment;
    std::unique_ptr<juce::Label> noteDisplay;
    /** Lit by the step grid while the step plays; nothing else switches it. */
    std::unique_ptr<juce::TextButton> stepLed;

    int mouseOverKnob = 0;

protected:
    /** True while the mouse is over the knob itself or a button is held down on it
        (a drag that left the knob included). */
    virtual bool isKnobHoveredOrHeld() const;

private:
    const std::atomic<int>* knobRangeSetting;
    const std::atomic<int>* baseMidiNote;
    const std::atomic<float>* stepOctave;
    int lastKnobRange = -1;
    int lastBaseMidiNote = 0;
    float lastStepOctave = 0.0f;
    juce::Value rootNoteValue;
    juce::Value scaleValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_GuiElement_KnobUnit)
};
