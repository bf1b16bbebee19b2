#include "KvUndoSteps.h"

namespace
{
    // Long before anything: the first change always opens a new step.
    constexpr double neverMs = -1.0e12;

    double nowMs() noexcept   { return juce::Time::getMillisecondCounterHiRes(); }

    /** While it lives, the first change of a parameter on this thread opens a change gesture for
        it, and every gesture opened is ended when it goes: an Undo or Redo reaches the host as
        the window's actions do, one gesture per changed parameter. The tree applies undone values
        with setValueNotifyingHost alone; the parameter's own listeners, this one among them, are
        called before the processor's, through which every plug-in wrapper tells its host, so the
        host hears the begin before the value. Changes from other threads (the host automating on
        its audio thread meanwhile) are left alone. */
    class ChangeGesturesOnFirstChange : private juce::AudioProcessorParameter::Listener
    {
    public:
        explicit ChangeGesturesOnFirstChange (juce::AudioProcessor& processor)
            : parameters (processor.getParameters()), thread (juce::Thread::getCurrentThreadId())
        {
            for (auto* p : parameters)
                p->addListener (this);
        }

        ~ChangeGesturesOnFirstChange() override
        {
            for (auto* p : parameters)
                p->removeListener (this);

            for (auto* p : opened)
                p->endChangeGesture();
        }

    private:
        void parameterValueChanged (int index, float) override
        {
            if (juce::Thread::getCurrentThreadId() != thread)
                return;

            if (auto* p = parameters[index]; p != nullptr && ! opened.contains (p))
            {
                opened.add (p);
                p->beginChangeGesture();
            }
        }

        void parameterGestureChanged (int, bool) override {}

        const juce::Array<juce::AudioProcessorParameter*> parameters;
        const juce::Thread::ThreadID thread;
        juce::Array<juce::AudioProcessorParameter*> opened;

        JUCE_DECLARE_NON_COPYABLE (ChangeGesturesOnFirstChange)
    };
}

KvUndoSteps::KvUndoSteps (juce::AudioProcessorValueTreeState& t, juce::UndoManager& um)
    : tree (t), undoManager (um), lastChangeMs (neverMs)
{
}

void KvUndoSteps::noteChange() noexcept
{
    lastChangeMs.store (nowMs(), std::memory_order_relaxed);
}

double KvUndoSteps::msSinceLastChange() const noexcept
{
    return nowMs() - lastChangeMs.load (std::memory_order_relaxed);
}

void KvUndoSteps::recordPendingValues()
{
    // The tree's own flush: copyState() has it record every pending value first.
    tree.copyState();
}

void KvUndoSteps::closeStep()
{
    recordPendingValues();
    undoManager.beginNewTransaction();
    closeWhenEditsEnd = false;
}

void KvUndoSteps::beginEdit()
{
    if (openEdits++ == 0 && msSinceLastChange() >= stepGapMs)
        closeStep();
}

void KvUndoSteps::endEdit()
{
    jassert (openEdits > 0);
    openEdits = juce::jmax (0, openEdits - 1);

    if (openEdits == 0 && closeWhenEditsEnd)
        closeStep();
}

int KvUndoSteps::closeStepWhenDue()
{
    if (openEdits > 0)
        return (int) stepGapMs;

    const auto since = msSinceLastChange();

    if (since < stepGapMs)
        return juce::jmax (1, (int) std::ceil (stepGapMs - juce::jmax (0.0, since)));

    closeStep();
    return 0;
}

void KvUndoSteps::undo()
{
    recordPendingValues();

    if (undoManager.canUndo())
    {
        const ChangeGesturesOnFirstChange gestures (tree.processor);
        undoManager.undo();
    }
}

void KvUndoSteps::redo()
{
    recordPendingValues();

    if (undoManager.canRedo())
    {
        const ChangeGesturesOnFirstChange gestures (tree.processor);
        undoManager.redo();
    }
}

void KvUndoSteps::addToStep (std::unique_ptr<juce::UndoableAction> action)
{
    // Performed in the step the edit began; the values the tree still holds back join it when
    // the step closes, which records them first.
    undoManager.perform (action.release());

    if (openEdits > 0)
        closeWhenEditsEnd = true;
    else
        closeStep();
}

void KvUndoSteps::clearHistory()
{
    // Recorded first and then forgotten: the tree's own timer would otherwise record them later,
    // as a step of their own.
    recordPendingValues();
    undoManager.clearUndoHistory();
    closeWhenEditsEnd = false;
}

void KvUndoSteps::restartHistory()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        restartPending = false;
        clearHistory();
    }
    else
    {
        restartPending = true;
    }
}

void KvUndoSteps::handlePendingRestart()
{
    if (restartPending.exchange (false))
        clearHistory();
}
