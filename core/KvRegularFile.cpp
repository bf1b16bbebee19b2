#include "KvRegularFile.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** As many links as the kernel follows before it gives up with ELOOP. */
    constexpr int maxLinkHops = 40;
    /** Names tried for the temporary file before giving up; they only clash by chance. */
    constexpr int maxTemporaryNameTries = 100;

    /** read() that a signal does not cut short: the bytes read, 0 at the end, -1 with errno. */
    ssize_t readRetrying (int fd, void* into, size_t size) noexcept
    {
        for (;;)
            if (const auto n = ::read (fd, into, size); n >= 0 || errno != EINTR)
                return n;
    }

    juce::Result systemError (int error)
    {
        return juce::Result::fail (juce::String (std::strerror (error)));
    }

    juce::Result notRegular (mode_t mode)
    {
        return S_ISDIR (mode) ? systemError (EISDIR) : juce::Result::fail ("Not a regular file");
    }

    juce::String folderOf (const juce::String& path)
    {
        const auto folder = path.upToLastOccurrenceOf ("/", false, false);
        return folder.isEmpty() ? juce::String ("/") : folder;
    }

    /** A new file opened for writing that is removed again unless it was renamed into place. */
    class PendingFile
    {
    public:
        ~PendingFile()
        {
            if (fd >= 0)
                ::close (fd);

            if (path.isNotEmpty())
                ::unlink (path.toRawUTF8());
        }

        /** A hidden name beside the target, so that a leftover after a crash stays out of sight and
            never takes the target's extension. Open with the usual permissions: the umask applies. */
        juce::Result create (const juce::String& targetPath)
        {
            const auto prefix = folderOf (targetPath) + "/." + targetPath.fromLastOccurrenceOf ("/", false, false) + ".";
            juce::Random random (juce::Time::getHighResolutionTicks() ^ ((juce::int64) ::getpid() << 32));

            for (int attempt = 0; attempt < maxTemporaryNameTries; ++attempt)
            {
                const auto candidate = prefix + juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8);
                fd = ::open (candidate.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);

                if (fd >= 0)
                {
                    path = candidate;
                    return juce::Result::ok();
                }

                if (errno != EEXIST)
                    return systemError (errno);
            }

            return systemError (EEXIST);
        }

        juce::Result writeAll (const void* data, size_t numBytes)
        {
            auto* bytes = static_cast<const char*> (data);
            size_t written = 0;

            while (written < numBytes)
            {
                const auto n = ::write (fd, bytes + written, numBytes - written);

                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return systemError (errno);
                if (n == 0)
                    return systemError (ENOSPC);

                written += (size_t) n;
            }

            return juce::Result::ok();
        }

        /** Synced to disk, closed, and as long as it should be: only then may it replace anything. */
        juce::Result finish (size_t expectedSize)
        {
            if (::fsync (fd) != 0)
                return systemError (errno);

            struct stat info {};
            if (::fstat (fd, &info) != 0)
                return systemError (errno);

            if ((juce::uint64) info.st_size != (juce::uint64) expectedSize)
                return juce::Result::fail ("Only " + juce::String ((juce::int64) info.st_size) + " of "
                                           + juce::String ((juce::uint64) expectedSize) + " bytes were written");

            const int result = ::close (fd);
            fd = -1;
            return result == 0 ? juce::Result::ok() : systemError (errno);
        }

        juce::Result moveTo (const juce::String& targetPath)
        {
            if (::rename (path.toRawUTF8(), targetPath.toRawUTF8()) != 0)
                return systemError (errno);

            path.clear();
            return juce::Result::ok();
        }

        int fd = -1;
        juce::String path;
    };

    /** Makes the rename itself durable; a failure here loses nothing that was there before. */
    void syncFolder (const juce::String& folder)
    {
        const int fd = ::open (folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
}

juce::Result KvRegularFile::followLinks (const juce::File& file, juce::String& finalPath)
{
    auto path = file.getFullPathName();
    if (path.isEmpty())
        return systemError (ENOENT);

    // Relative link targets are joined as text: folding "a/../b" by hand would differ from the
    // kernel's walk when a folder on the way is itself a link.
    for (int hops = 0;; ++hops)
    {
        struct stat info {};
        if (::lstat (path.toRawUTF8(), &info) != 0)
        {
            if (errno == ENOENT)
                break;

            return systemError (errno);
        }

        if (! S_ISLNK (info.st_mode))
            break;

        if (hops >= maxLinkHops)
            return systemError (ELOOP);

        char target[PATH_MAX];
        const auto length = ::readlink (path.toRawUTF8(), target, sizeof (target));
        if (length < 0)
            return systemError (errno);
        if ((size_t) length >= sizeof (target))
            return systemError (ENAMETOOLONG);

        const auto text = juce::String::fromUTF8 (target, (int) length);
        path = text.startsWithChar ('/') ? text : folderOf (path) + "/" + text;
    }

    finalPath = path;
    return juce::Result::ok();
}

juce::Result KvRegularFile::checkReplaceable (const juce::File& file)
{
    juce::String path;
    if (auto followed = followLinks (file, path); followed.failed())
        return followed;

    struct stat info {};
    if (::lstat (path.toRawUTF8(), &info) == 0)
        return S_ISREG (info.st_mode) ? juce::Result::ok() : notRegular (info.st_mode);

    if (errno != ENOENT)
        return systemError (errno);

    if (::stat (folderOf (path).toRawUTF8(), &info) != 0)
        return systemError (errno);

    return S_ISDIR (info.st_mode) ? juce::Result::ok() : systemError (ENOTDIR);
}

juce::Result KvRegularFile::replace (const juce::File& file, const void* data, size_t numBytes)
{
    if (data == nullptr && numBytes > 0)
        return systemError (EINVAL);

    juce::String path;
    if (auto followed = followLinks (file, path); followed.failed())
        return followed;

    struct stat old {};
    const bool replacing = ::lstat (path.toRawUTF8(), &old) == 0;

    if (replacing && ! S_ISREG (old.st_mode))
        return notRegular (old.st_mode);
    if (! replacing && errno != ENOENT)
        return systemError (errno);

    PendingFile temp;
    if (auto created = temp.create (path); created.failed())
        return created;

    if (replacing && ::fchmod (temp.fd, old.st_mode & 07777) != 0)
        return systemError (errno);

    if (auto written = temp.writeAll (data, numBytes); written.failed())
        return written;

    if (auto finished = temp.finish (numBytes); finished.failed())
        return finished;

    if (auto moved = temp.moveTo (path); moved.failed())
        return moved;

    syncFolder (folderOf (path));
    return juce::Result::ok();
}

juce::Result KvRegularFile::replace (const juce::File& file, const juce::MemoryBlock& data)
{
    return replace (file, data.getData(), data.getSize());
}

juce::Result KvRegularFile::replaceWithText (const juce::File& file, const juce::String& text)
{
    return replace (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::Result KvRegularFile::keepAside (const juce::File& file, const juce::String& suffix, juce::File& kept)
{
    juce::String path;
    if (auto followed = followLinks (file, path); followed.failed())
        return followed;

    struct stat info {};
    if (::lstat (path.toRawUTF8(), &info) != 0)
        return systemError (errno);
    if (! S_ISREG (info.st_mode))
        return notRegular (info.st_mode);

    for (int attempt = 1; attempt <= maxTemporaryNameTries; ++attempt)
    {
        const auto candidate = path + suffix + (attempt > 1 ? "-" + juce::String (attempt) : juce::String());

        // A plain rename would replace a file already there; where the file system cannot refuse
        // that itself, a second link to the file is made first (which fails on an existing name).
        int moved = ::renameat2 (AT_FDCWD, path.toRawUTF8(), AT_FDCWD, candidate.toRawUTF8(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS))
        {
            moved = ::link (path.toRawUTF8(), candidate.toRawUTF8());
            if (moved == 0 && ::unlink (path.toRawUTF8()) != 0)
            {
                const int error = errno;
                ::unlink (candidate.toRawUTF8());
                return systemError (error);
            }
        }

        if (moved == 0)
        {
            syncFolder (folderOf (path));
            kept = juce::File (candidate);
            return juce::Result::ok();
        }

        if (errno != EEXIST)
            return systemError (errno);
    }

    return systemError (EEXIST);
}

juce::Result KvRegularFile::read (const juce::File& file, size_t maxBytes, juce::MemoryBlock& content)
{
    content.reset();

    // Opening a FIFO for reading blocks until someone writes, and opening a device may have
    // effects of its own: only a regular file is opened, and checked again once it is open in
    // case the path changed in between.
    const auto path = file.getFullPathName();
    struct stat info {};
    if (path.isEmpty())
        return systemError (ENOENT);
    if (::stat (path.toRawUTF8(), &info) != 0)
        return systemError (errno);
    if (! S_ISREG (info.st_mode))
        return notRegular (info.st_mode);

    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return systemError (errno);

    struct FileCloser { int fd; ~FileCloser() { ::close (fd); } } closer { fd };

    if (::fstat (fd, &info) != 0)
        return systemError (errno);
    if (! S_ISREG (info.st_mode))
        return notRegular (info.st_mode);
    if ((juce::uint64) info.st_size > (juce::uint64) maxBytes)
        return systemError (EFBIG);

    // The size may change while we read (another process writing): the read stays bounded.
    juce::MemoryBlock buffer ((size_t) info.st_size + 1);
    size_t total = 0;

    for (;;)
    {
        if (total == buffer.getSize())
        {
            if (total > maxBytes)
                return systemError (EFBIG);

            buffer.setSize (juce::jmin (maxBytes + 1, total * 2));
        }

        const auto n = readRetrying (fd, static_cast<char*> (buffer.getData()) + total, buffer.getSize() - total);
        if (n < 0)
            return systemError (errno);
        if (n == 0)
            break;

        total += (size_t) n;
    }

    buffer.setSize (total);
    content.swapWith (buffer);
    return juce::Result::ok();
}

//==============================================================================
namespace
{
    /** Bytes gathered before one write to the temporary file. */
    constexpr size_t stagedBufferBytes = 1 << 16;

    /** The old file at a path, kept beside it under a hidden name while new files are renamed
        into place, so that it can be put back. */
    class KeptOldFile
    {
    public:
        ~KeptOldFile()
        {
            if (path.isNotEmpty())
                ::unlink (path.toRawUTF8());
        }

        /** A hard link where the file system has them; else a copy with the same permissions. */
        juce::Result keep (const juce::String& targetPath)
        {
            const auto prefix = folderOf (targetPath) + "/." + targetPath.fromLastOccurrenceOf ("/", false, false) + ".";
            juce::Random random (juce::Time::getHighResolutionTicks() ^ ((juce::int64) ::getpid() << 32));

            for (int attempt = 0; attempt < maxTemporaryNameTries; ++attempt)
            {
                const auto candidate = prefix + juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8);

                if (::link (targetPath.toRawUTF8(), candidate.toRawUTF8()) == 0)
                {
                    path = candidate;
                    return juce::Result::ok();
                }

                if (errno != EEXIST)
                    return copy (targetPath);
            }

            return systemError (EEXIST);
        }

        /** Puts the old file back at the path; when that fails, it stays where it is kept. */
        void restore (const juce::String& targetPath)
        {
            ::rename (path.toRawUTF8(), targetPath.toRawUTF8());
            path.clear();
        }

        juce::String path;

    private:
        juce::Result copy (const juce::String& targetPath)
        {
            const int in = ::open (targetPath.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (in < 0)
                return systemError (errno);

            struct FileCloser { int fd; ~FileCloser() { ::close (fd); } } closer { in };

            struct stat info {};
            if (::fstat (in, &info) != 0)
                return systemError (errno);
            if (! S_ISREG (info.st_mode))
                return notRegular (info.st_mode);

            PendingFile copyFile;
            if (auto created = copyFile.create (targetPath); created.failed())
                return created;
            if (::fchmod (copyFile.fd, info.st_mode & 07777) != 0)
                return systemError (errno);

            juce::HeapBlock<char> chunk (stagedBufferBytes);
            size_t total = 0;

            for (;;)
            {
                const auto n = readRetrying (in, chunk.get(), stagedBufferBytes);
                if (n < 0)
                    return systemError (errno);
                if (n == 0)
                    break;

                if (auto written = copyFile.writeAll (chunk.get(), (size_t) n); written.failed())
                    return written;
                total += (size_t) n;
            }

            if (auto finished = copyFile.finish (total); finished.failed())
                return finished;

            path = copyFile.path;
            copyFile.path.clear();
            return juce::Result::ok();
        }
    };
}

struct KvRegularFile::Staged::Temporary : PendingFile {};

KvRegularFile::Staged::Staged (const juce::File& file)
    : temporary (std::make_unique<Temporary>()), buffer (stagedBufferBytes)
{
    if (auto followed = followLinks (file, targetPath); followed.failed())
    {
        fail (followed);
        return;
    }

    struct stat old {};
    const bool replacing = ::lstat (targetPath.toRawUTF8(), &old) == 0;

    if (replacing && ! S_ISREG (old.st_mode))
        fail (notRegular (old.st_mode));
    else if (! replacing && errno != ENOENT)
        fail (systemError (errno));
    else if (auto created = temporary->create (targetPath); created.failed())
        fail (created);
    else if (replacing && ::fchmod (temporary->fd, old.st_mode & 07777) != 0)
        fail (systemError (errno));
}

KvRegularFile::Staged::~Staged() = default;

bool KvRegularFile::Staged::fail (const juce::Result& failure)
{
    if (status.wasOk())
        status = failure;

    return false;
}

bool KvRegularFile::Staged::writeBuffer()
{
    if (status.failed() || finished)
        return fail (systemError (EBADF));

    size_t done = 0;
    while (done < buffered)
    {
        const auto n = ::pwrite (temporary->fd, buffer.get() + done, buffered - done, (off_t) (bufferOffset + (juce::int64) done));

        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail (systemError (errno));
        if (n == 0)
            return fail (systemError (ENOSPC));

        done += (size_t) n;
    }

    bufferOffset += (juce::int64) buffered;
    size = juce::jmax (size, bufferOffset);
    buffered = 0;
    return true;
}

void KvRegularFile::Staged::flush()
{
    if (buffered > 0)
        writeBuffer();
}

juce::int64 KvRegularFile::Staged::getPosition()
{
    return bufferOffset + (juce::int64) buffered;
}

bool KvRegularFile::Staged::setPosition (juce::int64 newPosition)
{
    if (buffered > 0 && ! writeBuffer())
        return false;

    if (status.failed() || finished || newPosition < 0 || newPosition > size)
        return fail (status.failed() ? status : systemError (EINVAL));

    bufferOffset = newPosition;
    return true;
}

bool KvRegularFile::Staged::write (const void* data, size_t numBytes)
{
    if (status.failed() || finished)
        return fail (systemError (EBADF));

    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        if (buffered == stagedBufferBytes && ! writeBuffer())
            return false;

        const auto n = juce::jmin (numBytes, stagedBufferBytes - buffered);
        std::memcpy (buffer.get() + buffered, bytes, n);
        buffered += n;
        bytes += n;
        numBytes -= n;
    }

    return true;
}

juce::Result KvRegularFile::Staged::finish()
{
    if (status.wasOk() && ! finished)
    {
        if (buffered > 0)
            writeBuffer();

        if (status.wasOk())
            if (auto done = temporary->finish ((size_t) size); done.failed())
                fail (done);

        finished = status.wasOk();
    }

    return status;
}

juce::Result KvRegularFile::commitTogether (const std::vector<Staged*>& files)
{
    for (auto* file : files)
        if (! file->finished)
            return file->status.failed() ? file->status : systemError (EINVAL);

    std::vector<std::unique_ptr<KeptOldFile>> kept;

    for (auto* file : files)
    {
        struct stat old {};
        if (::lstat (file->targetPath.toRawUTF8(), &old) != 0)
        {
            if (errno != ENOENT)
                return file->status = systemError (errno);

            kept.push_back (nullptr);
            continue;
        }

        if (! S_ISREG (old.st_mode))
            return file->status = notRegular (old.st_mode);

        kept.push_back (std::make_unique<KeptOldFile>());
        if (auto keeping = kept.back()->keep (file->targetPath); keeping.failed())
            return file->status = keeping;
    }

    for (size_t i = 0; i < files.size(); ++i)
    {
        if (auto moved = files[i]->temporary->moveTo (files[i]->targetPath); moved.failed())
        {
            for (size_t j = i; j-- > 0;)
            {
                if (kept[j] != nullptr)
                    kept[j]->restore (files[j]->targetPath);
                else
                    ::unlink (files[j]->targetPath.toRawUTF8());
            }

            return files[i]->status = moved;
        }
    }

    for (auto* file : files)
        syncFolder (folderOf (file->targetPath));

    return juce::Result::ok();
}
