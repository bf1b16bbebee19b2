#pragma once

#include "ParameterTable.h"
#include "KvUndoSteps.h"

/** Owns the parameter tree, the undo manager and its steps, the parameter table and the ID list,
    and sets or reads a parameter by its table index. */
class KvParamBase : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int undoMaxUnits = 30000;
    static constexpr int undoMinTransactions = 30;

    KvParamBase();
    ~KvParamBase() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override = 0;

    /** Fills the 130 rows of the table. */
    void createParameterTable (ParameterTable& table);

    /** "SEQ1 " + kind word + the step number padded to two digits. */
    static juce::String makeStepParameterName (const ParameterTable& table, int kind, int step);

    /** Creates the parameters in table order, listens to each and hands each default
        to parameterChanged. Needs valueTreeState. */
    void createParameters();

    /** Sets a parameter's normalised value without notifying the host. An index outside
        the table or an ID that names no parameter changes nothing. */
    static void setParameterValue (juce::AudioProcessorValueTreeState* state, const juce::String* ids,
                                   int index, float normalisedValue);

    /** Sets a parameter's normalised value as a knob of the window does: a value that changes
        reaches the host inside a change gesture of its own (begin, the value, end), so that its
        controls and automation follow; an unchanged value tells nobody anything. For the window's
        actions, on the message thread; a host's state restore and incoming MIDI use the silent
        setParameterValue, since neither is an edit to record. */
    static void setParameterValueNotifyingHost (juce::AudioProcessorValueTreeState* state, const juce::String* ids,
                                                int index, float normalisedValue);

    /** The same during a drag that writes many parameters (the set-all value box): a parameter's
        gesture begins with its first write and is added to openGestures, and stays open until the
        caller ends every gesture there when the drag ends, as a single knob's drag does. */
    static void setParameterValueInDrag (juce::AudioProcessorValueTreeState* state, const juce::String* ids,
                                         int index, float normalisedValue,
                                         juce::Array<juce::AudioProcessorParameter*>& openGestures);

    /** The normalised default of a parameter; 0 for an index outside the table. */
    static float getParameterDefault (juce::AudioProcessorValueTreeState* state, const juce::String* ids, int index);

    /** Stop and restart the tree's own timer (the one that copies parameter values into its
        ValueTree), which the tree starts itself when it is made. Once stopped, no new callback of
        it starts; one already running goes on, and re-arms the timer when it ends. */
    void stopTreeTimer();
    void startTreeTimer();

    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<juce::UndoManager> undoManager;
    /** Made by the owner together with the tree. */
    std::unique_ptr<KvUndoSteps> undoSteps;
    std::unique_ptr<ParameterTable> parameterTable;
    juce::StringArray parameterIDs;

private:
    static juce::RangedAudioParameter* findParameter (juce::AudioProcessorValueTreeState* state,
                                                      const juce::String* ids, int index);

    JUCE_DECLARE_NON_COPYABLE (KvParamBase)
};
