#include "KvRegularFile.h"
#include "KvUtf8Name.h"
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <utility>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <sched.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{
    /** As many links as the kernel follows before it gives up with ELOOP. */
    constexpr int maxLinkHops = 40;
    /** Names tried for the temporary file before giving up; they only clash by chance. */
    constexpr int maxTemporaryNameTries = 100;

    /** A new file's mode as the program asks for it: the umask, or the folder's default ACL, takes from it. */
    constexpr mode_t newFileMode = 0666;
    /** A named temporary that will replace a file, until it takes that file's mode: another user
        could open it by its name, and read what only the old file's readers may. */
    constexpr mode_t ownerOnlyMode = 0600;

    /** The extended attribute that holds a file's access ACL. */
    constexpr const char* accessAclAttribute = "system.posix_acl_access";
    /** Attributes that only a privileged process, or the security module's policy, may set. */
    constexpr const char* privilegedAttributePrefixes[] = { "security.", "trusted." };
    /** Attributes that speak for the content they were set on, never for new content: a file
        capability (the kernel drops it on every write), IMA's hash of the file and EVM's
        signature over it. */
    constexpr const char* contentAttributes[] = { "security.capability", "security.ima", "security.evm" };
    /** Where the system lists attributes a copy leaves out (libattr's file, which cp reads). */
    constexpr const char* attributeCopyRules = "/etc/xattr.conf";
    constexpr size_t maxAttributeCopyRulesBytes = 1 << 16;

    /** read() that a signal does not cut short: the bytes read, 0 at the end, -1 with errno. */
    ssize_t readRetrying (int fd, void* into, size_t size) noexcept
    {
        for (;;)
            if (const auto n = ::read (fd, into, size); n >= 0 || errno != EINTR)
                return n;
    }

    /** A call that a signal cut short (EINTR: FUSE and network file systems wait in it) made
        again: its result, -1 with errno for any other failure. */
    template <typename Call>
    auto retrying (Call call) noexcept
    {
        for (;;)
            if (const auto result = call(); result >= 0 || errno != EINTR)
                return result;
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

    /** A name in a folder as the walk spells it: an empty folder is the working folder, where
        a relative path starts. */
    juce::String joined (const juce::String& folder, const juce::String& name)
    {
        if (folder.isEmpty())
            return name;

        return (folder.endsWithChar ('/') ? folder : folder + "/") + name;
    }

    /** The folder above one the walk spelled so: "a" for "a/b", "/" for "/a", ".." above the
        working folder. */
    juce::String folderAbove (const juce::String& folder)
    {
        if (folder.isEmpty() || folder == ".." || folder.endsWith ("/.."))
            return joined (folder, "..");
        if (! folder.containsChar ('/'))
            return {};

        const auto above = folder.upToLastOccurrenceOf ("/", false, false);
        return above.isEmpty() ? juce::String ("/") : above;
    }

    /** Longest part of the target's name kept in its temporary name, so that a leftover shows
        whose it was. The temporary name is a dot, this part, a dot and 8 hex digits: never more
        than 26 bytes, which every file system takes however long the target's own name is. */
    constexpr int maxNameBytesInTemporaryName = 16;
    constexpr size_t temporaryNameDigits = 8;

    /** Seeded apart for each process and moment: names from two writers only clash by chance. */
    juce::Random namesRandom()
    {
        return juce::Random (juce::Time::getHighResolutionTicks() ^ ((juce::int64) ::getpid() << 32));
    }

    /** What every temporary name of the target begins with: a dot, the target's name up to
        maxNameBytesInTemporaryName bytes, a dot. */
    juce::String temporaryNamePrefix (const juce::String& targetName)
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

        return "." + targetName.substring (0, characters) + ".";
    }

    /** A hidden name beside the target, of bounded length: a leftover after a crash stays out of
        sight and never takes the target's extension. */
    juce::String temporaryName (const juce::String& targetName, juce::Random& random)
    {
        return temporaryNamePrefix (targetName) + juce::String::toHexString (random.nextInt()).paddedLeft ('0', (int) temporaryNameDigits);
    }

    juce::Result invalidLinkTarget()
    {
        return juce::Result::fail ("A link on the way leads to a name that is not valid UTF-8");
    }

    /** A link of /proc that stands for what a process holds open (a descriptor, its working or
        root folder, its program): what it leads to has no name of its own, and one read as text
        names another file, or none ("name (deleted)"). */
    juce::Result heldOpenThroughProc (const juce::String& link)
    {
        return juce::Result::fail ("The path leads through " + link + ", a link of /proc to what a process holds open, not to a file by name");
    }

    /** ST_NOSYMFOLLOW of statfs(2)'s f_flags, which glibc 2.36 does not name. */
    constexpr decltype (statfs::f_flags) noSymlinkFollowMount = 0x2000;

    /** A folder anyone may write but only owners may remove from: a link planted there by
        another user is not followed (the kernel's rule with fs.protected_symlinks=1). */
    constexpr mode_t plantableFolderBits = S_ISVTX | S_IWOTH;

    /** /proc/<pid>/fd or /proc/<pid>/task/<tid>/fd of this process, where /dev/fd, /proc/self
        and /proc/thread-self lead. */
    bool isOwnDescriptorFolder (const juce::String& folder)
    {
        const auto own = "/proc/" + juce::String (::getpid()) + "/";
        if (folder == own + "fd")
            return true;

        const auto task = folder.fromFirstOccurrenceOf (own + "task/", false, false).upToLastOccurrenceOf ("/fd", false, false);
        return folder.startsWith (own + "task/") && folder.endsWith ("/fd") && task.isNotEmpty() && task.containsOnly ("0123456789");
    }

    /** The inode number of a proc file system's own folder. */
    constexpr ino_t procRootInode = 1;

    /** Whether the kernel takes the link of /proc for a magic one. /proc/self and the like are
        plain links to names. Where the kernel cannot say (no openat2: kernels before 5.6, or
        refused by seccomp) the links in /proc's own folder are taken for plain ones (self,
        thread-self, mounts, net: all name places in /proc) and every other for a magic one. */
    bool isMagicLink (int folder, const juce::String& name)
    {
        open_how how {};
        how.flags = O_PATH | O_CLOEXEC;
        how.resolve = RESOLVE_NO_MAGICLINKS;
        const auto fd = (int) retrying ([&] { return ::syscall (SYS_openat2, folder, name.toRawUTF8(), &how, sizeof (how)); });
        if (fd >= 0)
        {
            ::close (fd);
            return false;
        }

        if (errno != ENOSYS && errno != EPERM)
            return true;

        struct stat inFolder {};
        return retrying ([&] { return ::fstat (folder, &inFolder); }) != 0 || inFolder.st_ino != procRootInode;
    }

    /** Ok where the kernel follows the link (what lstat says of it, and of the file system it is
        on) from the folder, were fs.protected_symlinks set; else why not, naming the link. */
    juce::Result mayFollow (int folder, const juce::String& name, const struct stat& link, const struct statfs& mount,
                            const juce::String& linkPath)
    {
        if (mount.f_type == PROC_SUPER_MAGIC && isMagicLink (folder, name))
            return heldOpenThroughProc (linkPath);

        if ((mount.f_flags & noSymlinkFollowMount) != 0)
            return juce::Result::fail ("The link " + linkPath + " is on a file system mounted nosymfollow, which follows no link");

        struct stat inFolder {};
        if (retrying ([&] { return ::fstat (folder, &inFolder); }) != 0)
            return systemError (errno);

        if ((inFolder.st_mode & plantableFolderBits) == plantableFolderBits && link.st_uid != ::geteuid() && link.st_uid != inFolder.st_uid)
            return juce::Result::fail ("The link " + linkPath + " is in a sticky folder anyone may write, and belongs neither to this user nor to the folder's owner");

        return juce::Result::ok();
    }

    /** Folders whose sticky bit keeps others' files safe from removal where these may add files:
        world-writable ones (/tmp) and, as the kernel's fs.protected_regular=2 has it, those its
        group may write. */
    constexpr mode_t sharedFolderWriteBits = S_IWGRP | S_IWOTH;

    /** Ok where the regular file in the folder may be replaced, or opened where it stands, by this
        process as the kernel's fs.protected_regular=2 would let it, whatever this machine says:
        in a sticky folder others may write, only a file of this process's user or of the folder's
        owner. Another user may have made it there for this one to fill, and root's replace keeps
        its owner and mode. */
    juce::Result mayReplace (int folder, const struct stat& file, const juce::String& path)
    {
        if (! S_ISREG (file.st_mode) || file.st_uid == ::geteuid())
            return juce::Result::ok();

        struct stat inFolder {};
        if (retrying ([&] { return ::fstat (folder, &inFolder); }) != 0)
            return systemError (errno);

        if ((inFolder.st_mode & S_ISVTX) == 0 || (inFolder.st_mode & sharedFolderWriteBits) == 0 || file.st_uid == inFolder.st_uid)
            return juce::Result::ok();

        return juce::Result::fail ("The file " + path + " is in a sticky folder others may write, and belongs neither to this user nor to the folder's owner:"
                                   " only its owner may replace it");
    }

    /** A descriptor, closed when it goes. */
    class Descriptor
    {
    public:
        explicit Descriptor (int opened = -1) noexcept : fd (opened) {}
        Descriptor (Descriptor&& other) noexcept : fd (std::exchange (other.fd, -1)) {}
        Descriptor& operator= (Descriptor&& other) noexcept
        {
            if (this != &other)
            {
                reset();
                fd = std::exchange (other.fd, -1);
            }
            return *this;
        }
        ~Descriptor()    { reset(); }

        int get() const noexcept    { return fd; }
        int release() noexcept      { return std::exchange (fd, -1); }
        void reset() noexcept
        {
            if (fd >= 0)
                ::close (fd);
            fd = -1;
        }

    private:
        int fd;

        JUCE_DECLARE_NON_COPYABLE (Descriptor)
    };

    /** renameat2 (RENAME_NOREPLACE), where the file system cannot refuse to replace looked at
        just before instead. 0, or -1 with errno (EEXIST when something stands at the new name). */
    int renameNoReplace (int folder, const juce::String& from, const juce::String& to)
    {
        if (::renameat2 (folder, from.toRawUTF8(), folder, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS)
            return -1;

        struct stat info {};
        if (::fstatat (folder, to.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        {
            errno = EEXIST;
            return -1;
        }

        return ::renameat (folder, from.toRawUTF8(), folder, to.toRawUTF8());
    }

    /** A file's folder held open and the file's name in it, found by one walk of the path. Every
        call on the file and on the names beside it goes through the folder, so that a path as
        long as the system takes still takes a temporary name beside its file, and no folder on
        the way can be swapped for another once it was walked. Opened as a path only: a folder
        that may be written but not listed serves as well. */
    class Place
    {
    public:
        Place() = default;

        ~Place()
        {
            if (folder >= 0)
                ::close (folder);
        }

        /** Walks the path one name at a time, from "/" or, for a relative path, from the working
            folder (as the kernel does: no folder above it need be searchable, and its own path
            may be longer than the system takes), each name opened without following it, from the
            folder before: what was looked at is what is used. A symbolic link is followed only
            where the kernel would follow it, whatever fs.protected_symlinks says here, and its
            target is read here, so that one whose bytes JUCE would decode as another name is
            refused; with followLast false a link at the last name is left as it stands. Ends in
            the folder that holds the last name, kept open. */
        juce::Result walk (const juce::File& file, bool followLast = true)
        {
            const auto path = file.getFullPathName();
            if (path.isEmpty())
                return systemError (ENOENT);
            if (namesAFolder (path))
                return systemError (EISDIR);
            // As the kernel takes no longer path, though the walk would; a name left unfollowed is
            // reached through its folder, as a name beside a file is.
            if ((followLast ? path : path.upToLastOccurrenceOf ("/", false, false)).getNumBytesAsUTF8() >= PATH_MAX)
                return systemError (ENAMETOOLONG);

            Descriptor at;
            juce::String atPath;
            std::vector<juce::String> ahead;    // the names still to walk, the next one last

            auto restartAt = [&] (const char* folderName)
            {
                at = Descriptor (retrying ([&] { return ::openat (AT_FDCWD, folderName, O_PATH | O_DIRECTORY | O_CLOEXEC); }));
                atPath = std::strcmp (folderName, "/") == 0 ? "/" : "";
                return at.get() >= 0;
            };

            auto walkAlso = [&ahead] (const juce::String& text)
            {
                const auto names = juce::StringArray::fromTokens (text, "/", "");
                for (int i = names.size(); --i >= 0;)
                    ahead.push_back (names[i]);
            };

            auto enter = [&] (Descriptor&& folderReached, const juce::String& folderPathReached)
            {
                at = std::move (folderReached);
                atPath = folderPathReached;
                if (KvRegularFile::walkStepForTesting != nullptr)
                    KvRegularFile::walkStepForTesting (atPath);
            };

            if (! restartAt (path.startsWithChar ('/') ? "/" : "."))
                return systemError (errno);
            walkAlso (path);

            for (int hops = 0; ! ahead.empty();)
            {
                const auto next = ahead.back();
                ahead.pop_back();
                const bool last = ahead.empty();    // never "", "." or "..": refused above and at each link

                if (next.isEmpty() || next == ".")
                    continue;

                if (next == "..")
                {
                    Descriptor up (retrying ([&] { return ::openat (at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC); }));
                    if (up.get() < 0)
                        return systemError (errno);
                    enter (std::move (up), folderAbove (atPath));
                    continue;
                }

                struct stat info {};
                Descriptor entry (retrying ([&] { return ::openat (at.get(), next.toRawUTF8(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
                if (entry.get() < 0 || retrying ([&] { return ::fstat (entry.get(), &info); }) != 0)
                {
                    if (errno != ENOENT || ! last)
                        return systemError (errno);

                    name = next;
                    break;
                }

                if (! S_ISLNK (info.st_mode) || (last && ! followLast))
                {
                    if (last)
                    {
                        name = next;
                        exists = true;
                        old = info;
                        break;
                    }

                    if (! S_ISDIR (info.st_mode))
                        return systemError (ENOTDIR);

                    enter (std::move (entry), joined (atPath, next));
                    continue;
                }

                struct statfs mount {};
                if (retrying ([&] { return ::fstatfs (entry.get(), &mount); }) != 0)
                    return systemError (errno);

                if (last && mount.f_type == PROC_SUPER_MAGIC && isOwnDescriptorFolder (atPath))
                {
                    name = next;
                    descriptor = next.getIntValue();
                    break;
                }

                if (auto followed = mayFollow (at.get(), next, info, mount, joined (atPath, next)); followed.failed())
                    return followed;

                if (++hops > maxLinkHops)
                    return systemError (ELOOP);

                char target[PATH_MAX];
                const auto length = retrying ([&] { return ::readlinkat (entry.get(), "", target, sizeof (target)); });
                if (length < 0)
                    return systemError (errno);
                if ((size_t) length >= sizeof (target))
                    return systemError (ENAMETOOLONG);
                if (! KvUtf8Name::isValid (target, (size_t) length))
                    return invalidLinkTarget();

                // Taken from the link's own folder, as the kernel takes it: "../x" is beside that folder.
                const auto text = juce::String::fromUTF8 (target, (int) length);
                if (text.isEmpty())
                    return systemError (ENOENT);
                if (last && namesAFolder (text))
                    return systemError (EISDIR);
                if (text.startsWithChar ('/') && ! restartAt ("/"))
                    return systemError (errno);

                walkAlso (text);
            }

            if (name.isEmpty())
                return systemError (EISDIR);

            folderPath = atPath;
            folder = at.release();
            return juce::Result::ok();
        }

        /** Refuses a path to anything but a regular file or nothing in a folder, and one that
            leads to a descriptor of this process. */
        juce::Result open (const juce::File& file)
        {
            if (auto walked = walk (file); walked.failed())
                return walked;

            return refusal();
        }

        /** Once walked: why what the path ends at may not be replaced, else ok. */
        juce::Result refusal() const
        {
            if (descriptor >= 0)
                return heldOpenThroughProc (path());
            if (exists && ! S_ISREG (old.st_mode))
                return notRegular (old.st_mode);
            if (exists)
                return mayReplace (folder, old, path());

            return juce::Result::ok();
        }

        juce::String path() const    { return joined (folderPath, name); }

        /** lstat() of the file: false with errno when it fails. */
        bool status (struct stat& info) const
        {
            return retrying ([&] { return ::fstatat (folder, name.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW); }) == 0;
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
        juce::String folderPath, name;
        /** What stood at the name when the path was walked. */
        bool exists = false;
        struct stat old {};
        /** This process's descriptor that the last link is, which names no file to replace. */
        int descriptor = -1;

    private:
        JUCE_DECLARE_NON_COPYABLE (Place)
    };

    /** The kernel reads a name ending in "/", "." or ".." as a folder, never as a file to write. */
    juce::Result namesAFolderRefusal (const juce::String& path)
    {
        return juce::Result::fail ("The name ends in \"" + (path.endsWithChar ('/') ? juce::String ("/") : path.fromLastOccurrenceOf ("/", false, false))
                                   + "\": it names a folder, not a file");
    }

    /** What a walked place is, as findDestination() gives it. */
    juce::Result describe (const Place& place, KvRegularFile::Destination& destination)
    {
        destination = {};

        struct stat folder {};
        if (::fstat (place.folder, &folder) != 0)
            return systemError (errno);

        destination.path = place.path();
        destination.folderDevice = (juce::uint64) folder.st_dev;
        destination.folderInode = (juce::uint64) folder.st_ino;
        destination.descriptor = place.descriptor;
        destination.exists = place.exists;

        if (destination.exists)
        {
            destination.device = (juce::uint64) place.old.st_dev;
            destination.inode = (juce::uint64) place.old.st_ino;
        }

        return juce::Result::ok();
    }

    /** The old file at a place, held by a descriptor that opens nothing (O_PATH), and its extended
        attributes read through /proc; where there is no /proc, through the file opened for reading. */
    class OldFile
    {
    public:
        OldFile() = default;

        ~OldFile()
        {
            for (const int d : { fd, readable })
                if (d >= 0)
                    ::close (d);
        }

        /** False with errno when nothing can be opened at the name. */
        bool open (const Place& place)
        {
            fd = retrying ([&] { return ::openat (place.folder, place.name.toRawUTF8(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
            if (fd < 0 || ::fstat (fd, &info) != 0)
                return false;

            path = "/proc/self/fd/" + juce::String (fd);
            if (! S_ISREG (info.st_mode) || ::listxattr (path.toRawUTF8(), nullptr, 0) >= 0 || errno != ENOENT)
                return true;

            struct stat opened {};
            readable = retrying ([&] { return ::openat (place.folder, place.name.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
            if (readable >= 0 && (::fstat (readable, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino))
            {
                ::close (readable);
                readable = -1;
            }
            return true;
        }

        /** As listxattr() and getxattr(). */
        ssize_t list (char* names, size_t size) const
        {
            return readable >= 0 ? ::flistxattr (readable, names, size) : ::listxattr (path.toRawUTF8(), names, size);
        }

        ssize_t get (const char* name, void* value, size_t size) const
        {
            return readable >= 0 ? ::fgetxattr (readable, name, value, size) : ::getxattr (path.toRawUTF8(), name, value, size);
        }

        struct stat info {};

    private:
        int fd = -1, readable = -1;
        juce::String path;

        JUCE_DECLARE_NON_COPYABLE (OldFile)
    };

    /** fchmod(), where a file system that keeps no modes (FUSE vfat or exFAT: ENOSYS) fails only
        when the file does not have the mode already. */
    juce::Result setMode (int fd, mode_t mode)
    {
        if (::fchmod (fd, mode) == 0)
            return juce::Result::ok();

        const int error = errno;
        struct stat info {};
        if ((error == EPERM || error == ENOSYS || error == EOPNOTSUPP) && ::fstat (fd, &info) == 0 && (info.st_mode & 07777) == mode)
            return juce::Result::ok();

        return systemError (error);
    }

    /** The patterns that attributeCopyRules marks "skip", read once. Lines are "<pattern>
        <action>", '#' starts a comment, as libattr reads them; "permissions" marks what is
        copied with the permissions, as the ACL is here. */
    const std::vector<std::string>& skippedAttributePatterns()
    {
        static const auto patterns = []
        {
            std::vector<std::string> found;
            juce::MemoryBlock text;
            if (KvRegularFile::read (juce::File (attributeCopyRules), maxAttributeCopyRulesBytes, text).failed())
                return found;

            for (const auto& line : juce::StringArray::fromLines (text.toString()))
            {
                const auto words = juce::StringArray::fromTokens (line.upToFirstOccurrenceOf ("#", false, false), " \t\r", "");
                juce::StringArray given;
                for (const auto& w : words)
                    if (w.isNotEmpty())
                        given.add (w);

                if (given.size() >= 2 && given[1] == "skip")
                    found.push_back (given[0].toStdString());
            }
            return found;
        }();

        return patterns;
    }

    /** Not to be put on new content: see contentAttributes, and what the system's copy rules skip. */
    bool belongsToContent (const char* name)
    {
        for (const auto* attribute : contentAttributes)
            if (std::strcmp (name, attribute) == 0)
                return true;

        for (const auto& pattern : skippedAttributePatterns())
            if (::fnmatch (pattern.c_str(), name, 0) == 0)
                return true;

        return false;
    }

    bool isPrivilegedAttribute (const char* name)
    {
        for (const auto* prefix : privilegedAttributePrefixes)
            if (std::strncmp (name, prefix, std::strlen (prefix)) == 0)
                return true;

        return false;
    }

    /** The new file takes the old one's owner, group, mode, ACL and extended attributes, those
        that speak for the old content excepted, as far as this process may give them. Set-ID
        bits go only with the owner (and group) they were set for: root writing a user's
        set-user-ID file keeps it that user's, anyone else's copy is their own and plain; the
        kernel clears set-group-ID as the mode is set by one not in the group. Nobody gains an
        access the old file did not give: where its ACL (or another system.* attribute) cannot be
        copied only the owner keeps theirs. What could not be kept is said in note; the write
        still stands. Called once the content is written, as a write clears set-ID bits. */
    juce::Result takeOldFilesAttributes (int fd, const Place& place, juce::String& note)
    {
        OldFile old;
        if (! old.open (place))
            return errno == ENOENT ? juce::Result::ok() : systemError (errno);   // gone meanwhile: nothing to keep
        if (! S_ISREG (old.info.st_mode))
            return juce::Result::ok();   // refused as it is put in place

        struct stat made {};
        if (::fstat (fd, &made) != 0)
            return systemError (errno);

        // Before the mode: a change of owner clears the set-ID bits.
        const bool ownerKept = made.st_uid == old.info.st_uid || ::fchown (fd, old.info.st_uid, (gid_t) -1) == 0;
        const bool groupKept = made.st_gid == old.info.st_gid || ::fchown (fd, (uid_t) -1, old.info.st_gid) == 0;

        auto mode = old.info.st_mode & 07777;
        if (! ownerKept)
            mode &= ~(mode_t) (S_ISUID | S_ISGID);
        if (! groupKept)
            mode &= ~(mode_t) S_ISGID;

        juce::StringArray lost;
        bool narrowed = false;
        const auto lose = [&] (const juce::String& what, int error, bool decidesAccess)
        {
            lost.add (what + " (" + juce::String (std::strerror (error)) + ")");
            narrowed = narrowed || decidesAccess;
        };

        juce::HeapBlock<char> names (XATTR_LIST_MAX), value (XATTR_SIZE_MAX);

        // The ACL's mask is what st_mode shows as the group's bits: copied as the group's, it
        // would let the owning group do what only the mask allowed. The mode gives the owner's
        // and set-ID bits, the ACL the rest (the kernel sets the mode's other bits from it).
        if (const auto aclBytes = old.get (accessAclAttribute, value, XATTR_SIZE_MAX); aclBytes >= 0)
        {
            if (auto set = setMode (fd, mode & ~(mode_t) (S_IRWXG | S_IRWXO)); set.failed())
                return set;
            if (::fsetxattr (fd, accessAclAttribute, value, (size_t) aclBytes, 0) != 0)
                lose ("access control list", errno, true);
        }
        else if (errno == ENODATA || errno == EOPNOTSUPP)
        {
            // An ACL the new file took from its folder's default ACL would give what the old file did not.
            if (::fremovexattr (fd, accessAclAttribute) != 0 && errno != ENODATA && errno != EOPNOTSUPP)
                lose ("permissions", errno, true);
            else if (auto set = setMode (fd, mode); set.failed())
                return set;
        }
        else
        {
            lose ("access control list", errno, true);
        }

        auto listed = old.list (names, XATTR_LIST_MAX);
        if (listed < 0 && errno != EOPNOTSUPP)
            lose ("extended attributes", errno, true);

        for (ssize_t at = 0; at < listed; at += (ssize_t) std::strlen (names + at) + 1)
        {
            const char* name = names + at;
            if (std::strcmp (name, accessAclAttribute) == 0 || belongsToContent (name))
                continue;

            const auto bytes = old.get (name, value, XATTR_SIZE_MAX);
            if (bytes < 0 && errno == ENODATA)
                continue;   // removed meanwhile

            if (bytes >= 0 && ::fsetxattr (fd, name, value, (size_t) bytes, 0) == 0)
                continue;

            if (isPrivilegedAttribute (name) && (errno == EPERM || errno == EACCES || errno == EOPNOTSUPP))
                continue;   // as cp --preserve=all: only where this process may

            lose ("attribute " + juce::String::fromUTF8 (name), errno, std::strncmp (name, "system.", 7) == 0);
        }

        if (lost.isEmpty())
            return juce::Result::ok();

        note = "could not keep the old file's " + lost.joinIntoString (", ");
        if (narrowed)
        {
            if (auto set = setMode (fd, mode & S_IRWXU); set.failed())
                return set;

            note << "; the new file gives access to its owner alone";
        }

        return juce::Result::ok();
    }

    /** Above 0 while tests stand in for a file system that has neither unnamed files nor swaps. */
    std::atomic<int> plainFileSystem { 0 };

    /** Commits of any thread between their first and last step. */
    std::atomic<int> commitsInProgress { 0 };
    static_assert (std::atomic<int>::is_always_lock_free, "waitForCommits() runs in signal handlers");

    /** While one exists no asynchronous signal is handled on this thread (it stays pending until
        then) and waitForCommits() waits: a signal never ends the process between two steps of a
        commit. Signals that a fault raises are left alone. */
    class CommitWindow
    {
    public:
        CommitWindow() noexcept
        {
            sigset_t asynchronous;
            sigfillset (&asynchronous);
            for (const int fault : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT })
                sigdelset (&asynchronous, fault);

            ::pthread_sigmask (SIG_BLOCK, &asynchronous, &previous);
            ++commitsInProgress;
        }

        ~CommitWindow()
        {
            --commitsInProgress;
            ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
        }

    private:
        sigset_t previous;

        JUCE_DECLARE_NON_COPYABLE (CommitWindow)
    };

    /** Counts a commit's steps, each a change of a folder, and shows each to a test that stops
        the process there. */
    struct Steps
    {
        void operator()()
        {
            ++done;
            if (KvRegularFile::commitStepForTesting != nullptr)
                KvRegularFile::commitStepForTesting (done);
        }

        int done = 0;
    };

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

        /** Opened with the usual permissions (the umask applies), but a named one that will
            replace a file only for its owner: the old file's mode is given once it is written. */
        juce::Result create (const Place& target)
        {
            place = &target;

            if (plainFileSystem.load() == 0)
            {
                fd = retrying ([&] { return ::openat (target.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, newFileMode); });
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
                fd = retrying ([&] { return ::openat (target.folder, candidate.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                                      target.exists ? ownerOnlyMode : newFileMode); });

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
        int giveName (juce::Random& random, Steps& steps)
        {
            if (name.isNotEmpty())
                return 0;

            for (int attempt = 0; attempt < maxTemporaryNameTries; ++attempt)
            {
                const auto candidate = temporaryName (place->name, random);
                if (linkAs (candidate) == 0)
                {
                    name = candidate;
                    steps();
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

            if (renameNoReplace (place->folder, name, place->name) != 0)
                return -1;

            name.clear();
            return 0;
        }

        /** Swaps the named file with the one at the target's name, which then has the hidden
            name. 0, or -1 with errno (EINVAL where the file system cannot swap). */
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

        /** Removes the file's hidden name, where it still has one. */
        void removeName()
        {
            if (name.isNotEmpty())
                ::unlinkat (place->folder, name.toRawUTF8(), 0);

            name.clear();
        }

        int fd = -1;
        /** A name beside the target for the file; empty while the file has none, and once it is
            in place. */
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

    /** How a file was put in place, so that it can be undone until every other one is too. */
    struct Commit
    {
        enum class Way { none, created, replaced };

        /** The new file back out of place: what stood at the path before stands there again.
            When that fails, the old file stays under its hidden name rather than be lost. */
        void undo()
        {
            const auto& place = *file->place;

            if (way == Way::created)
                ::unlinkat (place.folder, place.name.toRawUTF8(), 0);
            else if (way == Way::replaced && ::renameat (place.folder, oldName.toRawUTF8(), place.folder, place.name.toRawUTF8()) == 0)
                oldName.clear();

            way = Way::none;
        }

        PendingFile* file = nullptr;
        Way way = Way::none;
        /** The hidden name the old file has once the new one is in its place. */
        juce::String oldName;
    };

    /** Renames the old file at the target's name to a free hidden name beside it. 0, or -1 with errno. */
    int renameAside (const Place& place, juce::String& hiddenName, juce::Random& random)
    {
        for (int attempt = 0; attempt < maxTemporaryNameTries; ++attempt)
        {
            const auto candidate = temporaryName (place.name, random);
            if (renameNoReplace (place.folder, place.name, candidate) == 0)
            {
                hiddenName = candidate;
                return 0;
            }

            if (errno != EEXIST)
                return -1;
        }

        errno = EEXIST;
        return -1;
    }

    /** Puts a finished file at its target's name. An old file there is swapped with it
        (RENAME_EXCHANGE), or where the file system cannot swap, renamed aside first; it keeps a
        hidden name until the caller removes it. With undoable false the new file is renamed
        straight over the old one instead. A new file is linked or renamed to a free name, never
        over one that came in between. */
    juce::Result putInPlace (PendingFile& file, Commit& commit, bool undoable, Steps& steps)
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
                    steps();
                    commit.way = Commit::Way::created;
                    return juce::Result::ok();
                }

                if (errno != EEXIST)
                    return systemError (errno);

                continue;
            }

            if (! S_ISREG (old.st_mode))
                return notRegular (old.st_mode);
            // Made there since the walk, maybe by another user for this process to fill.
            if (auto refused = mayReplace (place.folder, old, place.path()); refused.failed())
                return refused;

            const bool canSwap = plainFileSystem.load() == 0;

            if (! undoable || canSwap)
            {
                if (file.giveName (random, steps) != 0)
                    return systemError (errno);

                if (! undoable)
                {
                    if (file.renameOver() != 0)
                        return systemError (errno);

                    steps();
                    return juce::Result::ok();
                }

                if (file.exchange() == 0)
                {
                    steps();
                    commit.oldName = file.name;
                    file.name.clear();
                    commit.way = Commit::Way::replaced;
                    return juce::Result::ok();
                }
            }

            const int error = canSwap ? errno : EINVAL;
            if (error == ENOENT && ! place.status (old) && errno == ENOENT)
                continue;

            if (error != EINVAL && error != ENOSYS)
                return systemError (error);

            // No swap here: the old file is renamed aside, never copied, and the new one takes its name.
            if (renameAside (place, commit.oldName, random) != 0)
                return systemError (errno);

            steps();
            commit.way = Commit::Way::replaced;

            if (file.placeAsNew() != 0)
            {
                const int failure = errno;
                if (renameNoReplace (place.folder, commit.oldName, place.name) == 0)
                    commit.oldName.clear();

                commit.way = Commit::Way::none;
                return systemError (failure);
            }

            steps();
            return juce::Result::ok();
        }

        return systemError (EEXIST);
    }
}

juce::Result KvRegularFile::checkReplaceable (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return systemError (ENOENT);

    if (const auto path = file.getFullPathName(); namesAFolder (path))
        return namesAFolderRefusal (path);

    Place place;
    return place.open (file);
}

int KvRegularFile::openFolderOf (const juce::File& file, juce::Result& result)
{
    Place place;
    result = place.walk (file, false);
    return result.wasOk() ? std::exchange (place.folder, -1) : -1;
}

int KvRegularFile::openInFolder (int folder, const juce::File& file, int accessMode, juce::Result& result)
{
    const auto name = file.getFileName();
    const auto* n = name.toRawUTF8();
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

    const auto failed = [&result] (const juce::Result& why, int error)
    {
        result = why;
        errno = error;
        return -1;
    };

    // Something may come to or leave the name in between: looked at again, a few times.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // An existing file is never opened with O_CREAT, which would take whatever was put there
        // since it was looked at.
        const int made = retrying ([&] { return ::openat (folder, n, accessMode | O_CREAT | O_EXCL | flags, newFileMode); });
        if (made >= 0)
        {
            result = juce::Result::ok();
            return made;
        }
        if (errno != EEXIST)
            return failed (systemError (errno), errno);

        // Opening a FIFO or a device could block or have effects of its own: never opened.
        struct stat info {};
        if (retrying ([&] { return ::fstatat (folder, n, &info, AT_SYMLINK_NOFOLLOW); }) != 0)
        {
            if (errno == ENOENT)
                continue;
            return failed (systemError (errno), errno);
        }

        if (! S_ISREG (info.st_mode))
            return failed (notRegular (info.st_mode), S_ISDIR (info.st_mode) ? EISDIR : EINVAL);
        if (auto refused = mayReplace (folder, info, file.getFullPathName()); refused.failed())
            return failed (refused, EACCES);

        const int opened = retrying ([&] { return ::openat (folder, n, accessMode | flags); });
        if (opened < 0)
        {
            if (errno == ENOENT)
                continue;
            return failed (systemError (errno), errno);
        }

        // Another file may have taken the name since it was looked at.
        const auto refused = retrying ([&] { return ::fstat (opened, &info); }) != 0 ? systemError (errno)
                           : ! S_ISREG (info.st_mode) ? notRegular (info.st_mode)
                           : mayReplace (folder, info, file.getFullPathName());
        if (refused.failed())
        {
            ::close (opened);
            return failed (refused, EACCES);
        }

        result = juce::Result::ok();
        return opened;
    }

    return failed (systemError (EAGAIN), EAGAIN);
}

juce::Result KvRegularFile::findDestination (const juce::File& file, Destination& destination)
{
    destination = {};
    Place place;
    if (auto walked = place.walk (file); walked.failed())
        return walked;

    return describe (place, destination);
}

namespace
{
    /** The leftovers in a walked place's folder (see findLeftovers()), but the one named own. */
    juce::StringArray leftoversBeside (const Place& place, const juce::String& own)
    {
        if (place.folder < 0 || place.descriptor >= 0)
            return {};

        const auto prefix = temporaryNamePrefix (place.name);
        const auto prefixBytes = prefix.getNumBytesAsUTF8();
        const int listing = ::openat (place.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        auto* folder = listing >= 0 ? ::fdopendir (listing) : nullptr;
        if (folder == nullptr)
        {
            if (listing >= 0)
                ::close (listing);
            return {};
        }

        juce::StringArray found;
        while (const auto* entry = ::readdir (folder))
        {
            const char* name = entry->d_name;
            if (std::strlen (name) != prefixBytes + temporaryNameDigits || std::memcmp (name, prefix.toRawUTF8(), prefixBytes) != 0)
                continue;

            // As temporaryName() writes them: lowercase.
            if (std::strspn (name + prefixBytes, "0123456789abcdef") != temporaryNameDigits)
                continue;

            if (own.isNotEmpty() && own == juce::String::fromUTF8 (name))
                continue;

            struct stat info {};
            if (::fstatat (::dirfd (folder), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (info.st_mode))
                found.add (joined (place.folderPath, juce::String::fromUTF8 (name)));
        }

        ::closedir (folder);
        found.sort (false);
        return found;
    }
}

juce::StringArray KvRegularFile::findLeftovers (const juce::File& file)
{
    Place place;
    if (place.walk (file).failed())
        return {};

    return leftoversBeside (place, {});
}

void KvRegularFile::waitForCommits() noexcept
{
    while (commitsInProgress.load() > 0)
        ::sched_yield();
}

juce::Result KvRegularFile::replace (const juce::File& file, const void* data, size_t numBytes, juce::String* note)
{
    if (note != nullptr)
        note->clear();

    if (data == nullptr && numBytes > 0)
        return systemError (EINVAL);

    Place place;
    if (auto opened = place.open (file); opened.failed())
        return opened;

    PendingFile temp;
    if (auto created = temp.create (place); created.failed())
        return created;

    if (auto written = temp.writeAll (data, numBytes); written.failed())
        return written;

    juce::String lost;
    if (place.exists)
        if (auto taken = takeOldFilesAttributes (temp.fd, place, lost); taken.failed())
            return taken;

    if (auto finished = temp.finish (numBytes); finished.failed())
        return finished;

    // Alone, it needs no way back: renamed straight over the old file.
    {
        const CommitWindow window;
        Commit commit;
        Steps steps;
        if (auto moved = putInPlace (temp, commit, false, steps); moved.failed())
            return moved;
    }

    place.sync();
    if (note != nullptr)
        *note = lost;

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
    Place place;
    if (auto opened = place.open (file); opened.failed())
        return opened;
    if (! place.exists)
        return systemError (ENOENT);

    const auto* name = place.name.toRawUTF8();
    const CommitWindow window;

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
            kept = juce::File::createFileWithoutCheckingPath (joined (place.folderPath, candidate));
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
    : Staged (file, WalkOnly{})
{
    begin();
}

KvRegularFile::Staged::Staged (const juce::File& file, WalkOnly)
    : temporary (std::make_unique<Temporary>()), buffer (stagedBufferBytes)
{
    auto& place = temporary->place;

    if (const auto path = file.getFullPathName(); path.isNotEmpty() && namesAFolder (path))
        fail (namesAFolderRefusal (path));
    else if (auto walked = place.walk (file); walked.failed())
        fail (walked);
    else if (describe (place, destination).failed())
        destination = {};   // compared with nothing, as where the walk failed

    if (status.wasOk())
        if (auto refused = place.refusal(); refused.failed())
            fail (refused);
}

juce::Result KvRegularFile::Staged::begin()
{
    if (status.failed() || begun)
        return status;

    begun = true;
    if (auto created = temporary->file.create (temporary->place); created.failed())
        fail (created);

    return status;
}

juce::StringArray KvRegularFile::Staged::findLeftovers() const
{
    return leftoversBeside (temporary->place, temporary->file.name);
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

        if (status.wasOk() && temporary->place.exists)
            if (auto taken = takeOldFilesAttributes (temporary->file.fd, temporary->place, note); taken.failed())
                fail (taken);

        if (struct stat written {}; status.wasOk() && ::fstat (temporary->file.fd, &written) == 0)
        {
            writtenDevice = (juce::uint64) written.st_dev;
            writtenInode = (juce::uint64) written.st_ino;
        }

        if (status.wasOk())
            if (auto done = temporary->file.finish ((size_t) size); done.failed())
                fail (done);

        finished = status.wasOk();
    }

    return status;
}

juce::Result KvRegularFile::Staged::checkInPlace() const
{
    if (! finished || writtenInode == 0)
        return systemError (EINVAL);

    // Through the folder the write went into, not the path walked again: what is looked at is
    // the name the file was put at.
    struct stat found {};
    if (! temporary->place.status (found))
        return errno == ENOENT ? juce::Result::fail ("Nothing stands at its name any more") : systemError (errno);

    if ((juce::uint64) found.st_dev != writtenDevice || (juce::uint64) found.st_ino != writtenInode)
        return juce::Result::fail ("Another file stands at its name");

    if ((juce::int64) found.st_size != size)
        return juce::Result::fail ("The file at its name holds " + juce::String ((juce::int64) found.st_size) + " bytes, not the "
                                   + juce::String (size) + " written");

    return juce::Result::ok();
}

juce::Result KvRegularFile::commitTogether (const std::vector<Staged*>& files)
{
    for (auto* file : files)
        if (! file->finished)
            return file->status.failed() ? file->status : systemError (EINVAL);

    std::vector<Commit> commits (files.size());
    std::vector<int> oldFiles;
    {
        const CommitWindow window;
        Steps steps;

        for (size_t i = 0; i < files.size(); ++i)
        {
            if (auto placed = putInPlace (files[i]->temporary->file, commits[i], true, steps); placed.failed())
            {
                for (size_t j = i; j-- > 0;)
                    commits[j].undo();

                // No hidden name is left beside a target until the Staged files go.
                for (auto* file : files)
                    file->temporary->file.removeName();

                return files[i]->status = placed;
            }
        }

        // Each old file stays open while its name goes, so that no removal waits for its blocks
        // to be freed: that happens as they are closed, once every hidden name is gone.
        for (auto& commit : commits)
        {
            if (commit.oldName.isEmpty())
                continue;

            const auto& place = *commit.file->place;
            oldFiles.push_back (::openat (place.folder, commit.oldName.toRawUTF8(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            ::unlinkat (place.folder, commit.oldName.toRawUTF8(), 0);
            steps();
        }
    }

    for (const int fd : oldFiles)
        if (fd >= 0)
            ::close (fd);

    for (auto* file : files)
        file->temporary->place.sync();

    return juce::Result::ok();
}
