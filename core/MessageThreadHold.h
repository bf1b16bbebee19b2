#pragma once

#include <juce_events/juce_events.h>
#include <memory>

/** Keeps the message thread waiting between two messages while its owner is built or torn down
    on another thread, so that no callback of the owner (or of the objects it owns) already
    running there, and no asynchronous message of theirs, runs on a half-made or half-gone
    object. On the message thread itself, or where no message manager exists, it holds nothing:
    no such callback can run concurrently there.

    JUCE's VST2 and VST3 wrappers on Linux already destroy the processor under the message
    manager's lock; the LV2 wrapper builds and destroys it on the host's thread while its own
    message thread runs (or, while an LV2 window is open, while the host's window thread runs
    JUCE's messages whenever the host gives it time).

    A message thread that does not answer within the bound is blocked (often by the very thread
    that waits here: a host whose window thread waits for its loading thread pays the bound on
    every load and unload) or busy elsewhere. The owner then goes on without the hold rather
    than hang the host, and says so once per process on standard error. Owners stop their timers
    before waiting, so that giving up leaves only a callback that was already running for the
    whole bound. */
class MessageThreadHold
{
public:
    /** Longer than any single message of a busy message thread: JUCE runs due timers for up to
        100 ms in one message, plus the last callback (painting the largest window whole takes
        about 50 ms). */
    static constexpr int answerBoundMs = 250;

    /** Holds the message thread from the start, for the owner's construction. */
    MessageThreadHold();
    ~MessageThreadHold();

    void hold();
    void release();

    bool isHolding() const noexcept { return lock != nullptr; }

private:
    std::unique_ptr<juce::MessageManager::Lock> lock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadHold)
};
