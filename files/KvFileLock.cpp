#include "KvFileLock.h"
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
    const auto path = lockFile.getFullPathName();

    if (path.isEmpty())
    {
        result = systemError (ENOENT);
        return;
    }

    // Reached through its folder: a settings file whose path is as long as the system takes
    // still has its lock beside it, though the lock's own path is longer.
    const auto folderPath = path.upToLastOccurrenceOf ("/", false, false);
    name = path.fromLastOccurrenceOf ("/", false, false).toStdString();
    folder = ::open (folderPath.isEmpty() ? "/" : folderPath.toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
    {
        result = systemError (errno);
        return;
    }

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
    // Opening a FIFO or a device could block or have effects of its own: a lock file is a regular
    // file or nothing yet. A link at the path is refused by the open itself.
    struct stat info {};
    if (::fstatat (folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && ! S_ISREG (info.st_mode))
    {
        result = juce::Result::fail ("Not a regular file");
        return -1;
    }

    // A lock file that only its owner may write (made by another account) still locks locally
    // through a descriptor open for reading.
    constexpr int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int opened = ::openat (folder, name.c_str(), O_RDWR | flags, 0666);
    if (opened < 0 && (errno == EACCES || errno == EROFS))
        opened = ::openat (folder, name.c_str(), O_RDONLY | flags, 0666);

    if (opened < 0)
    {
        result = systemError (errno);
        return -1;
    }

    if (::fstat (opened, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (opened);
        result = juce::Result::fail ("Not a regular file");
        return -1;
    }

    return opened;
}

bool KvFileLock::isAtPath (int descriptor) const
{
    struct stat held {}, atPath {};
    return ::fstat (descriptor, &held) == 0
        && held.st_nlink > 0
        && ::fstatat (folder, name.c_str(), &atPath, AT_SYMLINK_NOFOLLOW) == 0
        && held.st_dev == atPath.st_dev
        && held.st_ino == atPath.st_ino;
}

bool KvFileLock::isStillAtItsPath() const
{
    return fd >= 0 && isAtPath (fd);
}
