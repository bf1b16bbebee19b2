#include "KvUndoSteps.h"

namespace
{
    // Long before anything: the first change always opens a new step.
    constexpr double neverMs = -1.0e12;

    double nowMs() noexcept   { return juce::Time::getMillisecondCounterHiRes(); }
}

/** The user's value changes of one step. Made after the changes, so performing it the first
    time only confirms what is already there. */
class KvUndoSteps::RecordedValues : public juce::UndoableAction
{
public:
    RecordedValues (KvUndoSteps& s, std::vector<ValueChange> c) : steps (s), changes (std::move (c)) {}

    bool perform() override
    {
        if (! std::exchange (firstPerform, false))
            steps.apply (changes, true);

        return true;
    }

    bool undo() override
    {
        steps.apply (changes, false);
        return true;
    }

    int getSizeInUnits() override   { return juce::jmax (1, (int) changes.size()); }

private:
    KvUndoSteps& steps;
    const std::vector<ValueChange> changes;
    bool firstPerform = true;
};

KvUndoSteps::KvUndoSteps (juce::AudioProcessor& processor, juce::UndoManager& um)
    : undoManager (um), parameters (processor.getParameters()),
      valueAtGestureStart ((size_t) parameters.size(), 0.0f),
      inWindowGesture ((size_t) parameters.size(), 0),
      lastChangeMs (neverMs)
{
    // A whole step's worth: recording a change then never allocates.
    pendingChanges.reserve ((size_t) parameters.size());

    for (auto* p : parameters)
        p->addListener (this);
}

KvUndoSteps::~KvUndoSteps()
{
    for (auto* p : parameters)
        p->removeListener (this);
}

bool KvUndoSteps::isMessageThread() const noexcept
{
    // Not MessageManager::isThisTheMessageThread(), which takes a mutex: this is asked on every
    // thread that changes a value, the host's audio thread included.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && juce::Thread::getCurrentThreadId() == mm->getCurrentMessageThread();
}

void KvUndoSteps::parameterGestureChanged (int index, bool gestureIsStarting)
{
    if (! isMessageThread() || applying || ! juce::isPositiveAndBelow (index, parameters.size()))
        return;

    const auto i = (size_t) index;
    inWindowGesture[i] = gestureIsStarting ? 1 : 0;

    if (! gestureIsStarting)
        return;

    // A gesture the gap after the user's last change starts a step of its own, even where the
    // timer that closes steps is late on a busy message thread.
    if (openEdits == 0 && msSinceLastChange() >= stepGapMs)
        closeStep();

    // The value the user's change starts from, before the gesture's first value arrives.
    valueAtGestureStart[i] = parameters.getUnchecked (index)->getValue();
}

void KvUndoSteps::parameterValueChanged (int index, float)
{
    // Values the host, a state restore or incoming MIDI set come without the window's gesture.
    if (! isMessageThread() || applying || ! juce::isPositiveAndBelow (index, parameters.size())
        || inWindowGesture[(size_t) index] == 0)
        return;

    // The parameter's own value: what it keeps of the one handed over (snapped to its steps).
    const auto now = parameters.getUnchecked (index)->getValue();
    auto found = std::find_if (pendingChanges.begin(), pendingChanges.end(), [index] (const ValueChange& c) { return c.index == index; });

    if (found != pendingChanges.end())
        found->after = now;
    else
        pendingChanges.push_back ({ index, valueAtGestureStart[(size_t) index], now });

    lastChangeMs = nowMs();
}

double KvUndoSteps::msSinceLastChange() const noexcept
{
    return nowMs() - lastChangeMs;
}

void KvUndoSteps::recordPendingValues()
{
    std::vector<ValueChange> changes;

    for (const auto& c : pendingChanges)
        if (c.after != c.before)
            changes.push_back (c);

    pendingChanges.clear();

    if (! changes.empty())
        undoManager.perform (new RecordedValues (*this, std::move (changes)));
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

void KvUndoSteps::apply (const std::vector<ValueChange>& changes, bool forward)
{
    const juce::ScopedValueSetter<bool> notRecorded (applying, true);

    for (const auto& c : changes)
    {
        auto* p = parameters[c.index];
        const auto target = forward ? c.after : c.before;

        if (p == nullptr || p->getValue() == target)
            continue;

        p->beginChangeGesture();
        p->setValueNotifyingHost (target);
        p->endChangeGesture();
    }
}

void KvUndoSteps::undo()
{
    // What the user changed last is a step of its own, whether its gap has passed or not.
    closeStep();

    if (undoManager.canUndo())
        undoManager.undo();
}

void KvUndoSteps::redo()
{
    closeStep();

    if (undoManager.canRedo())
        undoManager.redo();
}

void KvUndoSteps::addToStep (std::unique_ptr<juce::UndoableAction> action)
{
    // Performed in the step the edit began; the values still pending join it when the step
    // closes.
    undoManager.perform (action.release());

    if (openEdits > 0)
        closeWhenEditsEnd = true;
    else
        closeStep();
}

void KvUndoSteps::clearHistory()
{
    pendingChanges.clear();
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
