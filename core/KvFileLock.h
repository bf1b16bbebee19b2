#pragma once

#include <juce_core/juce_core.h>

/** An advisory lock (flock) on a lock file, held for the object's lifetime, so that processes
    sharing a file can read, change and write it back one at a time. Two objects exclude each
    other within one process too.

    The wait is bounded: a lock held by a process that hangs must not hang its callers. Without
    the lock (timed out, or something other than a regular file stands at the lock's path, which
    is then never opened) getResult() says why, and the caller decides whether to go on. */
class KvFileLock
{
public:
    KvFileLock (const juce::File& lockFile, int maxWaitMilliseconds);
    ~KvFileLock();

    bool isLocked() const noexcept                  { return fd >= 0; }
    const juce::Result& getResult() const noexcept  { return result; }

private:
    int fd = -1;
    juce::Result result { juce::Result::ok() };

    JUCE_DECLARE_NON_COPYABLE (KvFileLock)
};
