#include "MessageThreadHold.h"
#include <atomic>
#include <thread>

namespace
{
    // Once per process: the cause is the host's message thread, not one instance, and a host that
    // keeps it waiting does so for every instance it builds and destroys.
    std::atomic<bool> gaveUpReported { false };

    void reportGivingUp()
    {
        if (! gaveUpReported.exchange (true))
            juce::Logger::writeToLog ("KV-ZENTRA_free: the message thread did not answer within "
                                      + juce::String (MessageThreadHold::answerBoundMs)
                                      + " ms; instances are built and destroyed without holding it"
                                        " (said once)");
    }
}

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
    else
        reportGivingUp();
}

void MessageThreadHold::release()
{
    if (lock != nullptr)
        lock->exit();

    lock.reset();
}
