#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

/**
    Divides parameter changes into undo steps: changes less than stepGapMs apart form one step,
    changes further apart separate steps, and a gesture on a control or an action of the window
    is one step however long it lasts.

    The parameter tree copies values into its undo record only on its own timer, which slows to
    half a second when idle. So every boundary first has the tree record what it holds, or a
    boundary would close a step that the latest values have not reached yet, and they would land
    in the step after it. Whether two changes share a step is decided by their time stamps, not
    by when a timer happens to fire.
*/
class KvUndoSteps
{
public:
    static constexpr double stepGapMs = 50.0;

    KvUndoSteps (juce::AudioProcessorValueTreeState& tree, juce::UndoManager& undoManager);

    /** Stamps a parameter change. Any thread, the audio thread included: no lock, no call into
        the system beyond reading the clock. */
    void noteChange() noexcept;

    // The rest on the message thread only.

    /** Before an edit from the window: starts a new step unless the last change is less than
        the gap old. Every beginEdit needs its endEdit; steps do not close between them. */
    void beginEdit();
    void endEdit();

    /** Closes the current step once the last change is at least the gap old and no edit is
        open. Returns 0 when that is done, else the milliseconds to wait before asking again. */
    int closeStepWhenDue();

    /** Takes back (brings back) one step, the latest values included; the host is told each
        value that changes, in a change gesture of its own. */
    void undo();
    void redo();

    /** Adds a change that the parameters do not carry (the preset's name and path) to the
        current step, which then holds the values changed so far and closes once no edit is
        open: whatever comes next is a step of its own. The action has made its change already. */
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
    double msSinceLastChange() const noexcept;
    void recordPendingValues();
    void closeStep();
    void clearHistory();

    juce::AudioProcessorValueTreeState& tree;
    juce::UndoManager& undoManager;
    std::atomic<double> lastChangeMs;
    int openEdits = 0;
    bool closeWhenEditsEnd = false;
    std::atomic<bool> restartPending { false };

    JUCE_DECLARE_NON_COPYABLE (KvUndoSteps)
};
