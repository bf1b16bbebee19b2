#include "MessageThreadHold.h"
#include <thread>

MessageThreadHold::MessageThreadHold()
{
    hold();
}

MessageThreadHold::~MessageThreadHold()
{
    release();
}

void MessageThreadHold::hold()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (lock != nullptr || mm == nullptr || mm->currentThreadHasLockedMessageManager())
        return;

    // The lock's own wait has no bound: a watchdog ends it.
    auto candidate = std::make_unique<juce::MessageManager::Lock>();
    juce::WaitableEvent answered (true);
    std::thread watchdog ([&candidate, &answered]
    {
        if (! answered.wait (answerBoundMs))
            candidate->abort();
    });

    const bool held = candidate->tryEnter();
    answered.signal();
    watchdog.join();

    if (held)
        lock = std::move (candidate);
}

void MessageThreadHold::release()
{
    if (lock != nullptr)
        lock->exit();

    lock.reset();
}
