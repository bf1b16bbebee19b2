#include "KvRegularFile.h"
#include "KvUtf8Name.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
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

    /** Says what stands there: "Not a regular file" alone leaves a user guessing (a pipe behind
        /dev/stdout, a device, a socket). */
    juce::Result notRegular (mode_t mode)
    {
        if (S_ISDIR (mode))
            return systemError (EISDIR);

        const char* what = S_ISFIFO (mode) ? " (a pipe)"
                         : S_ISCHR (mode) || S_ISBLK (mode) ? " (a device)"
                         : S_ISSOCK (mode) ? " (a socket)"
                         : "";
        return juce::Result::fail (juce::String ("Not a regular file") + what);
    }

    /** The last part of the path is empty, "." or "..": whatever stands there is a folder. */
    bool namesAFolder (const juce::String& path)
    {
        const auto name = path.fromLastOccurrenceOf ("/", false, false);
        return name.isEmpty() || name == "." || name == "..";
    }

    juce::String folderOf (const juce::String& path)
    {
        const auto folder = path.upToLastOccurrenceOf ("/", false, false);
        return folder.isEmpty() ? juce::String ("/") : folder;
    }

    /** Longest part of the target's name kept in its temporary name, so that a leftover shows
        whose it was. The temporary name is a dot, this part, a dot and 8 hex digits: never more
        than 26 bytes, which every file system takes however long the target's own name is. */
    constexpr int maxNameBytesInTemporaryName = 16;

    /** Seeded apart for each process and moment: names from two writers only clash by chance. */
    juce::Random namesRandom()
    {
        return juce::Random (juce::Time::getHighResolutionTicks() ^ ((juce::int64) ::getpid() << 32));
    }

    /** A hidden name beside the target, of bounded length: a leftover after a crash stays out of
        sight and never takes the target's extension. */
    juce::String temporaryName (const juce::String& targetName, juce::Random& random)
    {
        // Whole characters only; a name from the file system may hold ones beyond Unicode.
        int characters = 0;
        size_t bytes = 0;
        for (auto p = targetName.getCharPointer(); ! p.isEmpty(); ++characters)
        {
            bytes += juce::CharPointer_UTF8::getBytesRequiredFor (p.getAndAdvance());
            if (bytes > (size_t) maxNameBytesInTemporaryName)
                break;
        }

        return "." + targetName.substring (0, characters) + "." + juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8);
    }

    /** A file's folder held open and the file's name in it. Every call on the file and on the
        names beside it goes through the folder, so that a path as long as the system takes still
        takes a temporary name beside its file. Opened as a path only: a folder that may be
        written but not listed serves as well. */
    class Place
    {
    public:
        Place() = default;
        ~Place()    { close(); }

        juce::Result open (const juce::String& filePath)
        {
            close();
            name = filePath.fromLastOccurrenceOf ("/", false, false);
            folder = ::open (folderOf (filePath).toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            return folder >= 0 ? juce::Result::ok() : systemError (errno);
        }

        /** lstat() of the file: false with errno when it fails. */
        bool status (struct stat& info) const
        {
            return ::fstatat (folder, name.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        }

        /** Makes renames in the folder durable; a failure here loses nothing that was there before. */
        void sync() const
        {
            const int fd = ::openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0)
            {
                ::fsync (fd);
                ::close (fd);
            }
        }

        int folder = -1;
        juce::String name;

    private:
        void close()
        {
            if (folder >= 0)
                ::close (folder);
            folder = -1;
        }

        JUCE_DECLARE_NON_COPYABLE (Place)
    };

    /** Above 0 while tests stand in for a file system that has neither unnamed files nor swaps. */
    std::atomic<int> plainFileSystem { 0 };

    /** A new file for a target's content, in the target's folder. Where the file system has them
        it is an unnamed file (O_TMPFILE): no crash or kill can leave it behind, and it gets a
        name only as it is put in place. Elsewhere it has a hidden name from the start, removed
        again unless it was put in place. The Place must outlive it. */
    class PendingFile
    {
    public:
        ~PendingFile()
        {
            if (fd >= 0)
                ::close (fd);

            removeName();
        }

        /** Opened with the usual permissions: the umask applies. */
        juce::Result create (const Place& target)
        {
            place = &target;

            if (plainFileSystem.load() == 0)
            {
                fd = ::openat (target.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
                if (fd >= 0)
                {
                    // Linked into place through /proc: without it the file could never be named.
                    struct stat info {};
                    if (::stat (procPath().toRawUTF8(), &info) == 0)
                        return juce::Result::ok();

                    ::close (fd);
                    fd = -1;
                }
                else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                {
                    return systemError (errno);
                }
            }

            unnamed = false;
            auto random = namesRandom();

            for (int attempt = 0; attempt < maxTemporaryNameTries; ++attempt)
            {
                const auto candidate = temporaryName (target.name, random);
                fd = ::openat (target.folder, candidate.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);

                if (fd >= 0)
                {
                    name = candidate;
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

        /** Synced to disk and as long as it should be: only then may it replace anything. A named
            file is closed too (network file systems may report a failed write only then); an
            unnamed one stays open, as closing it would remove it. */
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

            if (unnamed)
                return juce::Result::ok();

            const int result = ::close (fd);
            fd = -1;
            return result == 0 ? juce::Result::ok() : systemError (errno);
        }

        /** Gives an unnamed file a hidden name beside the target; a named one has it already.
            0, or -1 with errno. */
        int giveName (juce::Random& random)
        {
            if (name.isNotEmpty())
                return 0;

            for (int attempt = 0; attempt < maxTemporaryNameTries; ++attempt)
            {
                const auto candidate = temporaryName (place->name, random);
                if (linkAs (candidate) == 0)
                {
                    name = candidate;
                    return 0;
                }

                if (errno != EEXIST)
                    return -1;
            }

            errno = EEXIST;
            return -1;
        }

        /** Puts the file at the target's name where nothing stands: 0, or -1 with errno (EEXIST
            when something does). */
        int placeAsNew()
        {
            if (unnamed && name.isEmpty())
                return linkAs (place->name);

            if (::renameat2 (place->folder, name.toRawUTF8(), place->folder, place->name.toRawUTF8(), RENAME_NOREPLACE) != 0)
            {
                if (errno != EINVAL && errno != ENOSYS)
                    return -1;

                // A file system that cannot refuse to replace: looked at just before.
                struct stat info {};
                if (place->status (info))
                {
                    errno = EEXIST;
                    return -1;
                }

                if (::renameat (place->folder, name.toRawUTF8(), place->folder, place->name.toRawUTF8()) != 0)
                    return -1;
            }

            name.clear();
            return 0;
        }

        /** Swaps the named file with the one at the target's name, which then has the hidden
            name: done again, it undoes itself. 0, or -1 with errno (EINVAL where the file
            system cannot swap). */
        int exchange()
        {
            return ::renameat2 (place->folder, name.toRawUTF8(), place->folder, place->name.toRawUTF8(), RENAME_EXCHANGE);
        }

        /** Renames the named file over the target. 0, or -1 with errno. */
        int renameOver()
        {
            if (::renameat (place->folder, name.toRawUTF8(), place->folder, place->name.toRawUTF8()) != 0)
                return -1;

            name.clear();
            return 0;
        }

        /** Removes whatever has the hidden name: the file, or after exchange() the old file. */
        void removeName()
        {
            if (name.isNotEmpty())
                ::unlinkat (place->folder, name.toRawUTF8(), 0);

            name.clear();
        }

        int fd = -1;
        /** A name beside the target for the file (or for the old file, once swapped); empty
            while the file has none, and once it is in place. */
        juce::String name;
        const Place* place = nullptr;

    private:
        juce::String procPath() const    { return "/proc/self/fd/" + juce::String (fd); }

        int linkAs (const juce::String& newName) const
        {
            return ::linkat (AT_FDCWD, procPath().toRawUTF8(), place->folder, newName.toRawUTF8(), AT_SYMLINK_FOLLOW);
        }

        bool unnamed = true;
    };
}

//==============================================================================
namespace
{
    /** Bytes gathered before one write to the temporary file. */
    constexpr size_t stagedBufferBytes = 1 << 16;

    /** The old file at a path, kept beside it under a hidden name while new files are renamed
        into place, so that it can be put back. The Place must outlive it. */
    class KeptOldFile
    {
    public:
        ~KeptOldFile()
        {
            if (name.isNotEmpty())
                ::unlinkat (place->folder, name.toRawUTF8(), 0);
        }

        /** A hard link where the file system has them; else a copy with the same permissions.
            In a sticky folder (/tmp) a link to another user's file would be that user's, and this
            process could not remove it again: a copy is kept there too. */
        juce::Result keep (const Place& target, const struct stat& old)
        {
            place = &target;

            struct stat folder {};
            if (::fstat (target.folder, &folder) != 0)
                return systemError (errno);
            if ((folder.st_mode & S_ISVTX) != 0 && old.st_uid != ::geteuid() && folder.st_uid != ::geteuid())
                return copy();

            auto random = namesRandom();

            for (int attempt = 0; attempt < maxTemporaryNameTries; ++attempt)
            {
                const auto candidate = temporaryName (target.name, random);

                if (::linkat (target.folder, target.name.toRawUTF8(), target.folder, candidate.toRawUTF8(), 0) == 0)
                {
                    name = candidate;
                    return juce::Result::ok();
                }

                if (errno != EEXIST)
                    return copy();
            }

            return systemError (EEXIST);
        }

        /** Puts the old file back at the path; when that fails, it stays where it is kept. */
        void restore()
        {
            ::renameat (place->folder, name.toRawUTF8(), place->folder, place->name.toRawUTF8());
            name.clear();
        }

    private:
        juce::Result copy()
        {
            const int in = ::openat (place->folder, place->name.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
            if (in < 0)
                return systemError (errno);

            struct FileCloser { int fd; ~FileCloser() { ::close (fd); } } closer { in };

            struct stat info {};
            if (::fstat (in, &info) != 0)
                return systemError (errno);
            if (! S_ISREG (info.st_mode))
                return notRegular (info.st_mode);

            PendingFile copyFile;
            if (auto created = copyFile.create (*place); created.failed())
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

            auto random = namesRandom();
            if (copyFile.giveName (random) != 0)
                return systemError (errno);

            name = copyFile.name;
            copyFile.name.clear();
            return juce::Result::ok();
        }

        juce::String name;
        const Place* place = nullptr;
    };

    /** How a file was put in place, so that it can be undone until every other one is too. */
    struct Commit
    {
        enum class Way { none, created, swapped, keptOld };

        /** The new file back out of place: what stood at the path before stands there again. */
        void undo()
        {
            if (way == Way::created)
                ::unlinkat (file->place->folder, file->place->name.toRawUTF8(), 0);
            else if (way == Way::swapped && file->exchange() != 0)
                file->name.clear();   // the old file stays under the hidden name rather than be removed
            else if (way == Way::keptOld)
                kept->restore();

            way = Way::none;
        }

        /** The old file, kept for undo(), is let go. */
        void complete()
        {
            if (way == Way::swapped)
                file->removeName();

            kept.reset();
            way = Way::none;
        }

        PendingFile* file = nullptr;
        Way way = Way::none;
        std::unique_ptr<KeptOldFile> kept;
    };

    /** Puts a finished file at its target's name. An old file there is swapped with it (it then
        has the hidden name until complete()), or, undoable false, renamed over. Where the file
        system cannot swap, the old file is kept beside it as a hard link or copy instead. A new
        file is linked or renamed to a free name, never over one that came in between. */
    juce::Result putInPlace (PendingFile& file, Commit& commit, bool undoable)
    {
        commit.file = &file;
        const auto& place = *file.place;
        auto random = namesRandom();

        // Something may come to or leave the path in between: looked at again, a few times.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            struct stat old {};
            if (! place.status (old))
            {
                if (errno != ENOENT)
                    return systemError (errno);

                if (file.placeAsNew() == 0)
                {
                    commit.way = Commit::Way::created;
                    return juce::Result::ok();
                }

                if (errno != EEXIST)
                    return systemError (errno);

                continue;
            }

            if (! S_ISREG (old.st_mode))
                return notRegular (old.st_mode);

            if (file.giveName (random) != 0)
                return systemError (errno);

            if (! undoable)
                return file.renameOver() == 0 ? juce::Result::ok() : systemError (errno);

            const bool canSwap = plainFileSystem.load() == 0;
            if (canSwap && file.exchange() == 0)
            {
                commit.way = Commit::Way::swapped;
                return juce::Result::ok();
            }

            const int error = canSwap ? errno : EINVAL;
            if (error == ENOENT && ! place.status (old) && errno == ENOENT)
                continue;

            if (error != EINVAL && error != ENOSYS)
                return systemError (error);

            commit.kept = std::make_unique<KeptOldFile>();
            if (auto keeping = commit.kept->keep (place, old); keeping.failed())
                return keeping;

            if (file.renameOver() != 0)
                return systemError (errno);

            commit.way = Commit::Way::keptOld;
            return juce::Result::ok();
        }

        return systemError (EEXIST);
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

        // Decoded as JUCE decodes, an overlong "." or "/" in the target would name another file.
        if (! KvUtf8Name::isValid (target, (size_t) length))
            return juce::Result::fail ("A link on the way leads to a name that is not valid UTF-8");

        const auto text = juce::String::fromUTF8 (target, (int) length);
        path = text.startsWithChar ('/') ? text : folderOf (path) + "/" + text;
    }

    finalPath = path;
    return juce::Result::ok();
}

juce::Result KvRegularFile::checkReplaceable (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return systemError (ENOENT);

    // The kernel reads a name ending in "/", "." or ".." as a folder, never as a file to write.
    if (const auto path = file.getFullPathName(); namesAFolder (path))
        return juce::Result::fail ("The name ends in \"" + (path.endsWithChar ('/') ? juce::String ("/") : path.fromLastOccurrenceOf ("/", false, false))
                                   + "\": it names a folder, not a file");

    // What the kernel finds, links followed as it follows them: a link of /proc such as
    // /dev/stdout leads to a pipe or a device whose "name" names nothing.
    struct stat found {};
    if (::stat (file.getFullPathName().toRawUTF8(), &found) == 0 && ! S_ISREG (found.st_mode))
        return notRegular (found.st_mode);

    // Where the links lead, those to folders on the way checked as the last one is.
    Destination destination;
    if (auto resolved = findDestination (file, destination); resolved.failed())
        return resolved;

    struct stat info {};
    if (::lstat (destination.path.toRawUTF8(), &info) == 0)
        return S_ISREG (info.st_mode) ? juce::Result::ok() : notRegular (info.st_mode);

    if (errno != ENOENT)
        return systemError (errno);

    if (::stat (folderOf (destination.path).toRawUTF8(), &info) != 0)
        return systemError (errno);

    return S_ISDIR (info.st_mode) ? juce::Result::ok() : systemError (ENOTDIR);
}

juce::Result KvRegularFile::findDestination (const juce::File& file, Destination& destination)
{
    destination = {};
    juce::String path;
    if (auto followed = followLinks (file, path); followed.failed())
        return followed;

    const auto name = path.fromLastOccurrenceOf ("/", false, false);
    const bool nameIsAFolder = namesAFolder (path);
    const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath ((nameIsAFolder ? path : folderOf (path)).toRawUTF8(), nullptr),
                                                                 &std::free);
    if (resolved == nullptr)
        return systemError (errno);

    // A link on the way, which the kernel followed, may lead to a name JUCE would decode as another.
    if (! KvUtf8Name::isValid (resolved.get()))
        return juce::Result::fail ("A link on the way leads to a name that is not valid UTF-8");

    const auto folder = juce::String::fromUTF8 (resolved.get());
    destination.path = nameIsAFolder ? folder : folder.trimCharactersAtEnd ("/") + "/" + name;

    struct stat info {};
    if (::lstat (path.toRawUTF8(), &info) == 0)
    {
        destination.exists = true;
        destination.device = (juce::uint64) info.st_dev;
        destination.inode = (juce::uint64) info.st_ino;
    }
    else if (errno != ENOENT)
    {
        return systemError (errno);
    }

    return juce::Result::ok();
}

juce::StringArray KvRegularFile::findLeftovers (const juce::File&)
{
    return {};
}

void KvRegularFile::waitForCommits() noexcept
{
}

juce::Result KvRegularFile::replace (const juce::File& file, const void* data, size_t numBytes)
{
    if (data == nullptr && numBytes > 0)
        return systemError (EINVAL);

    juce::String path;
    if (auto followed = followLinks (file, path); followed.failed())
        return followed;

    Place place;
    if (auto opened = place.open (path); opened.failed())
        return opened;

    struct stat old {};
    const bool replacing = place.status (old);

    if (replacing && ! S_ISREG (old.st_mode))
        return notRegular (old.st_mode);
    if (! replacing && errno != ENOENT)
        return systemError (errno);

    PendingFile temp;
    if (auto created = temp.create (place); created.failed())
        return created;

    if (replacing && ::fchmod (temp.fd, old.st_mode & 07777) != 0)
        return systemError (errno);

    if (auto written = temp.writeAll (data, numBytes); written.failed())
        return written;

    if (auto finished = temp.finish (numBytes); finished.failed())
        return finished;

    // Alone, it needs no way back: renamed straight over the old file.
    Commit commit;
    if (auto moved = putInPlace (temp, commit, false); moved.failed())
        return moved;

    commit.complete();
    place.sync();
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

    Place place;
    if (auto opened = place.open (path); opened.failed())
        return opened;

    struct stat info {};
    if (! place.status (info))
        return systemError (errno);
    if (! S_ISREG (info.st_mode))
        return notRegular (info.st_mode);

    const auto* name = place.name.toRawUTF8();

    for (int attempt = 1; attempt <= maxTemporaryNameTries; ++attempt)
    {
        const auto candidate = place.name + suffix + (attempt > 1 ? "-" + juce::String (attempt) : juce::String());
        const auto* newName = candidate.toRawUTF8();

        // A plain rename would replace a file already there; where the file system cannot refuse
        // that itself, a second link to the file is made first (which fails on an existing name).
        int moved = ::renameat2 (place.folder, name, place.folder, newName, RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS))
        {
            moved = ::linkat (place.folder, name, place.folder, newName, 0);
            if (moved == 0 && ::unlinkat (place.folder, name, 0) != 0)
            {
                const int error = errno;
                ::unlinkat (place.folder, newName, 0);
                return systemError (error);
            }
        }

        if (moved == 0)
        {
            place.sync();
            kept = juce::File (folderOf (path) + "/" + candidate);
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

KvRegularFile::PlainFileSystemForTesting::PlainFileSystemForTesting()     { ++plainFileSystem; }
KvRegularFile::PlainFileSystemForTesting::~PlainFileSystemForTesting()    { --plainFileSystem; }

struct KvRegularFile::Staged::Temporary
{
    // Declared first: the file beside the target goes before its folder is let go.
    Place place;
    PendingFile file;
};

KvRegularFile::Staged::Staged (const juce::File& file)
    : temporary (std::make_unique<Temporary>()), buffer (stagedBufferBytes)
{
    if (auto followed = followLinks (file, targetPath); followed.failed())
    {
        fail (followed);
        return;
    }

    if (auto opened = temporary->place.open (targetPath); opened.failed())
    {
        fail (opened);
        return;
    }

    struct stat old {};
    const bool replacing = temporary->place.status (old);

    if (replacing && ! S_ISREG (old.st_mode))
        fail (notRegular (old.st_mode));
    else if (! replacing && errno != ENOENT)
        fail (systemError (errno));
    else if (auto created = temporary->file.create (temporary->place); created.failed())
        fail (created);
    else if (replacing && ::fchmod (temporary->file.fd, old.st_mode & 07777) != 0)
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
        const auto n = ::pwrite (temporary->file.fd, buffer.get() + done, buffered - done, (off_t) (bufferOffset + (juce::int64) done));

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
            if (auto done = temporary->file.finish ((size_t) size); done.failed())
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

    std::vector<Commit> commits (files.size());

    for (size_t i = 0; i < files.size(); ++i)
    {
        if (auto placed = putInPlace (files[i]->temporary->file, commits[i], true); placed.failed())
        {
            for (size_t j = i; j-- > 0;)
                commits[j].undo();

            // No hidden name is left beside a target until the Staged files go.
            for (auto* file : files)
                file->temporary->file.removeName();

            return files[i]->status = placed;
        }
    }

    for (auto& commit : commits)
        commit.complete();

    for (auto* file : files)
        file->temporary->place.sync();

    return juce::Result::ok();
}
