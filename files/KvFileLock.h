#pragma once

#include <juce_core/juce_core.h>

/** An advisory lock (flock) on a lock file, held for the object's lifetime, so that processes
    sharing a file can read, change and write it back one at a time. Two objects exclude each
    other within one process too.

    The lock file is made or opened in the folder that KvRegularFile's walk reaches (a link on
    the way is followed only where that walk follows it), never through a link at its own name,
    and another user's lock file in a shared sticky folder is not opened (see
    KvRegularFile::openInFolder).

    The lock file is opened for writing where it can be: where flock is carried out with fcntl
    locks (NFS homes) an exclusive lock needs a descriptor open for writing.

    A lock file removed or replaced by another program (a clean-up, a sync tool) while it was
    being locked is not held: the lock is taken on the file found at the path once the flock is
    granted, so that a writer who made a new lock file there and this object never both hold it.
    Once held, isStillAtItsPath() tells whether that is still so.

    The wait is bounded: a lock held by a process that hangs must not hang its callers. Without
    the lock (timed out, or something other than a regular file stands at the lock's path, which
    is then never opened) getResult() says why, and the caller decides whether to go on. */
class KvFileLock
{
public:
    KvFileLock (const juce::File& lockFile, int maxWaitMilliseconds);
    ~KvFileLock();

    bool isLocked() const noexcept                  { return fd >= 0; }
    /** Another holder kept the lock for the whole wait; any other failure means that no one can
        take this lock at all (no lock file can stand at the path, or the system has no locks). */
    bool timedOut() const noexcept                  { return waitRanOut; }
    const juce::Result& getResult() const noexcept  { return result; }

    /** Locked, and the locked file is still the one at the lock's path (not removed or replaced
        since): anyone else who takes the lock now waits for this one. */
    bool isStillAtItsPath() const;

private:
    /** Opens the lock file in its folder (made when missing); -1 with result set when it cannot. */
    int openAtPath();
    bool isAtPath (int descriptor) const;

    juce::File file;
    int folder = -1;
    int fd = -1;
    bool waitRanOut = false;
    juce::Result result { juce::Result::ok() };

    JUCE_DECLARE_NON_COPYABLE (KvFileLock)
};
