#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <vector>

/**
    The window's undo history: what the user did there, divided into steps. Changes less than
    stepGapMs apart form one step, changes further apart separate steps, and a gesture on a control
    or an action of the window is one step however long it lasts.

    A change is the user's when the window makes it: on the message thread, inside a change gesture
    the window opened for that parameter. The host's automation and state restores and the MIDI
    transposer open no gesture, so they never enter the history, never keep a step open and never
    push the user's steps out; an Undo sets back only the parameters its step changed.
*/
class KvUndoSteps : private juce::AudioProcessorParameter::Listener
{
public:
    static constexpr double stepGapMs = 50.0;

    /** Listens to every parameter the processor has now: make it after the parameters. */
    KvUndoSteps (juce::AudioProcessor& processor, juce::UndoManager& undoManager);
    ~KvUndoSteps() override;

    // The rest on the message thread only.

    /** Before an edit from the window: starts a new step unless the user's last change is less
        than the gap old. Every beginEdit needs its endEdit; steps do not close between them. */
    void beginEdit();
    void endEdit();

    /** Closes the current step once the user's last change is at least the gap old and no edit
        is open. Returns 0 when that is done, else the milliseconds to wait before asking again. */
    int closeStepWhenDue();

    /** Takes back (brings back) one step; the host is told each value that changes, in a change
        gesture of its own, and nothing of the values the step does not change. */
    void undo();
    void redo();

    /** Adds a change that the parameters do not carry (the preset's name and path) to the
        current step, which then closes once no edit is open: whatever comes next is a step of
        its own. The action has made its change already. */
    void addToStep (std::unique_ptr<juce::UndoableAction> action);

    /** Forgets every step: the history starts from what the parameters hold now, as when a
        document is opened. Any thread; off the message thread the history goes at the next
        handlePendingRestart(), which the owner calls from a message-thread timer. */
    void restartHistory();
    void handlePendingRestart();

    /** Edits begun and not yet ended. */
    int getNumOpenEdits() const noexcept   { return openEdits; }

    /** An action of the window: one edit while it lives. */
    struct ScopedEdit
    {
        explicit ScopedEdit (KvUndoSteps* s) : steps (s)   { if (steps != nullptr) steps->beginEdit(); }
        ~ScopedEdit()                                       { if (steps != nullptr) steps->endEdit(); }
        ScopedEdit (const ScopedEdit&) = delete;
        ScopedEdit& operator= (const ScopedEdit&) = delete;

        KvUndoSteps* const steps;
    };

private:
    /** One parameter's change within a step, as normalised values. */
    struct ValueChange
    {
        int index;
        float before, after;
    };

    class RecordedValues;

    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int index, bool gestureIsStarting) override;

    bool isMessageThread() const noexcept;
    double msSinceLastChange() const noexcept;
    void recordPendingValues();
    void closeStep();
    void clearHistory();
    /** Sets the parameters to one side of the changes, telling the host only of those that move. */
    void apply (const std::vector<ValueChange>& changes, bool forward);

    juce::UndoManager& undoManager;
    const juce::Array<juce::AudioProcessorParameter*> parameters;
    std::vector<float> valueAtGestureStart;
    std::vector<char> inWindowGesture;
    std::vector<ValueChange> pendingChanges;
    double lastChangeMs;
    int openEdits = 0;
    bool closeWhenEditsEnd = false;
    bool applying = false;
    std::atomic<bool> restartPending { false };

    JUCE_DECLARE_NON_COPYABLE (KvUndoSteps)
};
