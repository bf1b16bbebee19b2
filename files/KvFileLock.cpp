#include "KvFileLock.h"
#include "KvRegularFile.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** Polling steps while another process holds the lock: short at first, as writes are short. */
    constexpr int firstPollMilliseconds = 1, longestPollMilliseconds = 8;

    juce::Result systemError (int error)
    {
        return juce::Result::fail (juce::String (std::strerror (error)));
    }
}

KvFileLock::KvFileLock (const juce::File& lockFile, int maxWaitMilliseconds)
{
    // Reached through the walk that the settings file is written through, so that the lock is
    // made in no folder that walk refuses; and through its folder, so that a settings file whose
    // path is as long as the system takes still has its lock beside it.
    file = lockFile;
    folder = KvRegularFile::openFolderOf (lockFile, result);
    if (folder < 0)
        return;

    // Polled rather than blocking in flock(), which no timeout can end.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, maxWaitMilliseconds);
    int pause = firstPollMilliseconds;
    bool reopenedAfterTheWait = false;

    for (;;)
    {
        const int opened = openAtPath();
        if (opened < 0)
            return;

        int error = 0;
        for (;;)
        {
            if (::flock (opened, LOCK_EX | LOCK_NB) == 0)
                break;

            error = errno;
            if (error == EINTR)
                continue;

            if (error != EWOULDBLOCK || juce::Time::getMillisecondCounterHiRes() >= deadline)
                break;

            error = 0;
            juce::Thread::sleep (pause);
            pause = juce::jmin (pause * 2, longestPollMilliseconds);
        }

        if (error == 0 && isAtPath (opened))
        {
            fd = opened;
            return;
        }

        ::close (opened);

        // Locked, but removed or replaced since it was opened: whoever opens the path now locks
        // another file. The one at the path is tried, within the same wait (once after it).
        if (error == 0 && (juce::Time::getMillisecondCounterHiRes() < deadline || ! reopenedAfterTheWait))
        {
            reopenedAfterTheWait = juce::Time::getMillisecondCounterHiRes() >= deadline;
            continue;
        }

        waitRanOut = error == 0 || error == EWOULDBLOCK;
        result = waitRanOut ? juce::Result::fail ("Timed out waiting for " + lockFile.getFileName())
                            : systemError (error);
        return;
    }
}

KvFileLock::~KvFileLock()
{
    // Closing the only descriptor of the open file releases the lock.
    if (fd >= 0)
        ::close (fd);

    if (folder >= 0)
        ::close (folder);
}

int KvFileLock::openAtPath()
{
    // A lock file that only its owner may write (made by another account) still locks locally
    // through a descriptor open for reading.
    int opened = KvRegularFile::openInFolder (folder, file, O_RDWR, result);
    if (opened < 0 && (errno == EACCES || errno == EROFS))
        opened = KvRegularFile::openInFolder (folder, file, O_RDONLY, result);

    return opened;
}

bool KvFileLock::isAtPath (int descriptor) const
{
    struct stat held {}, atPath {};
    return ::fstat (descriptor, &held) == 0
        && held.st_nlink > 0
        && ::fstatat (folder, file.getFileName().toRawUTF8(), &atPath, AT_SYMLINK_NOFOLLOW) == 0
        && held.st_dev == atPath.st_dev
        && held.st_ino == atPath.st_ino;
}

bool KvFileLock::isStillAtItsPath() const
{
    return fd >= 0 && isAtPath (fd);
}
