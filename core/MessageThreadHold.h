#pragma once

#include <juce_events/juce_events.h>
#include <memory>

/** Keeps the message thread waiting between two messages while its owner is built or torn down
    on another thread, so that no timer or asynchronous callback of the owner (or of the objects
    it owns) runs on a half-made or half-gone object. On the message thread itself, or where no
    message manager exists, it holds nothing: no such callback can run concurrently there.

    JUCE's VST2 and VST3 wrappers on Linux already destroy the processor under the message
    manager's lock; the LV2 wrapper builds and destroys it on the host's thread while its own
    message thread runs.

    A message thread that does not answer within a bound is blocked (often by the very thread
    that waits here) or busy elsewhere: either way none of the owner's callbacks is running, so
    the owner goes on without the hold rather than hang the host. */
class MessageThreadHold
{
public:
    static constexpr int answerBoundMs = 1000;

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
