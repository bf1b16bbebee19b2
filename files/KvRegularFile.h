#pragma once

#include "KvUtf8Name.h"
#include <juce_core/juce_core.h>

/** Files that are only ever regular files: read without opening anything else that stands at
    the path, and replaced whole through a temporary file whose every write is checked.

    JUCE's own writers (FileOutputStream, File::replaceWithData, XmlElement::writeTo) take a
    short write as success, so a full disk left a truncated file in place of a good one. A failed
    Result here carries the system's reason ("No space left on device", "File too large", ...). */
class KvRegularFile
{
public:
    /** Reads a whole regular file of at most maxBytes into content (left empty on failure); a
        symbolic link is followed to it. A folder, a FIFO or a device at the path is never opened. */
    static juce::Result read (const juce::File& file, size_t maxBytes, juce::MemoryBlock& content);

    /** Ok when replace() may write to the path: it ends (through symbolic links) at a regular
        file, or at nothing in an existing folder. A path ending in "/", "." or ".." names a
        folder and is refused; what is not a regular file is named in the reason (a folder, a
        pipe, a device, a socket).
        Links are followed only where the kernel follows them, whatever this machine's
        fs.protected_symlinks says: none on a file system mounted nosymfollow, and in a sticky
        folder that anyone may write only one that belongs to this process's user or to the
        folder's owner. A refused link is named in the reason. The path is walked one name at a
        time from descriptors, a relative one from the working folder, and the folder it ends in
        is the one written, even if a folder on the way is renamed or replaced by a link
        meanwhile. In a sticky folder that others may write (its group or anyone), a file that
        belongs neither to this process's user nor to the folder's owner is refused, for root
        too: the kernel's rule with fs.protected_regular=2, whatever this machine says.
        A link of /proc that stands for what a process holds open (/dev/stdout, /dev/fd/N,
        /proc/<pid>/fd/N, /proc/<pid>/cwd, root or exe, of this process or another) is never
        read as a name: the path is refused. A link on the way, to the file or to a folder,
        whose target is not valid UTF-8 is refused. The same checks hold for replace(),
        keepAside() and Staged. */
    static juce::Result checkReplaceable (const juce::File& file);

    /** Where replace() and Staged write for a path: the file a symbolic link at the path leads
        to, in its folder with ".", ".." and links resolved. Two destinations whose paths are
        equal under Unicode's simple case folding (KvUtf8Name::equalUnderCaseFolding), that name
        one existing file (hard links), or whose names are so equal in one folder, are one file:
        written twice, one write is lost. Paths that differ only in letter case are one file on
        every file system and in every locale: exFAT, vfat and case-folding folders fold letter
        case beyond ASCII too, a folder's name as well as the file's, and which folders do cannot
        be told reliably (FUSE drivers give each spelling an inode number of its own).
        Fails where checkReplaceable() refuses a link on the way, or the path names a folder;
        a path to one of this process's own descriptors is found, with descriptor set. */
    struct Destination
    {
        juce::String path;
        bool exists = false;
        juce::uint64 device = 0, inode = 0;
        /** The folder the name is in. */
        juce::uint64 folderDevice = 0, folderInode = 0;
        /** This process's descriptor N when the path leads through one of its own descriptors
            (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N),
            else -1. */
        int descriptor = -1;

        bool isSameFileAs (const Destination& other) const
        {
            const auto folded = [] (const juce::String& a, const juce::String& b)
            {
                return KvUtf8Name::equalUnderCaseFolding (a.toRawUTF8(), a.getNumBytesAsUTF8(), b.toRawUTF8(), b.getNumBytesAsUTF8());
            };

            return folded (path, other.path)
                || (exists && other.exists && device == other.device && inode == other.inode)
                || (folderInode != 0 && folderDevice == other.folderDevice && folderInode == other.folderInode
                     && folded (path.fromLastOccurrenceOf ("/", false, false), other.path.fromLastOccurrenceOf ("/", false, false)));
        }
    };

    static juce::Result findDestination (const juce::File& file, Destination& destination);

    /** For a file made or opened beside another (the settings lock): the folder that holds the
        path's last name, reached by the walk of checkReplaceable(), the last name itself not
        followed, and opened as a path only (O_PATH). The caller closes it; -1 with the reason
        in result. */
    static int openFolderOf (const juce::File& file, juce::Result& result);

    /** Opens the file with the path's last name in a folder from openFolderOf(), with the
        access mode given (O_RDWR, O_WRONLY or O_RDONLY) and without blocking, or makes it
        there (0666 less the umask) where nothing stands. Anything but a regular file is never
        opened (a link neither), and another user's file in a shared sticky folder is refused as
        replace() refuses it (errno EACCES). The descriptor, or -1 with errno and the reason in
        result; the path is named in messages only. */
    static int openInFolder (int folder, const juce::File& file, int accessMode, juce::Result& result);

    /** Full paths of the regular files beside the file (where its links lead, in that folder)
        whose names have the form this class gives the target's temporary and old files (a dot,
        the first 16 bytes of the name in whole characters, a dot, 8 lowercase hex digits): what
        a process killed inside a commit, or while writing on a file system without unnamed
        files, left there, or what one is writing right now; or a file someone else named so.
        Sorted; empty when there are none or the folder cannot be read. */
    static juce::StringArray findLeftovers (const juce::File& file);

    /** Returns once no commit of this process stands between two of its steps. Async-signal-safe:
        a handler that ends the process calls it first. A commit holds asynchronous signals off on
        its own thread until its last step, so such a handler runs on another thread (and waits
        here) or after the commit; one raised by a fault (SIGSEGV, SIGABRT, ...) must not wait. */
    static void waitForCommits() noexcept;

    /** Called between two steps of a commit with the number of steps done, for tests that stop
        a process there; null otherwise. */
    static inline void (*commitStepForTesting) (int stepsDone) = nullptr;

    /** Called with a folder's path as the walk of a path has opened it, for tests that change
        the path there; null otherwise. */
    static inline void (*walkStepForTesting) (const juce::String& folderReached) = nullptr;

    /** Writes the bytes into a new temporary file in the file's folder, checks that every byte
        was written and synced to disk and that the size matches, then puts it in place. The
        temporary file has no name (O_TMPFILE) until it is linked and renamed into place, so a
        process killed at any other moment leaves nothing behind; only where the file system has
        no unnamed files (EOPNOTSUPP, or no /proc to link them through) does it get a hidden name
        from the start. Hidden names are short (at most 26 bytes) and reached through the open
        folder, so any name and path the file system takes for the file takes them too.
        A symbolic link is written through: the file it leads to is replaced in its own folder
        and the link stays. A replaced file keeps its permissions, its access control list and
        its extended attributes (security.* and trusted.* ones where this process may set them;
        never those that speak for the old content: a file capability, IMA's and EVM's, and what
        /etc/xattr.conf marks "skip"), and its owner and group where this process may give them (root);
        a set-user-ID or set-group-ID bit is dropped where the owner (or group) it was set for
        cannot be kept. Where something of that cannot be copied, the write still stands and note
        (when given) says what was lost; where it is the ACL, only the owner keeps access to the
        new file, so that nobody gains an access the old file did not give. A file system that
        keeps no modes (FUSE vfat, exFAT) is no failure where the new file has the mode already.
        A new file gets the usual permissions (0666 less the umask, or as the folder's default
        ACL says). A named temporary that replaces a file is readable by its owner alone until
        it is written. Anything but a regular file at the path is refused. On failure the old
        file is left as it was, nothing is left beside it and note is empty. */
    static juce::Result replace (const juce::File& file, const void* data, size_t numBytes, juce::String* note = nullptr);
    static juce::Result replace (const juce::File& file, const juce::MemoryBlock& data);
    /** The text as UTF-8, without a byte-order mark. */
    static juce::Result replaceWithText (const juce::File& file, const juce::String& text);

    /** Renames the regular file the path ends at (through symbolic links) to its own name
        followed by the suffix, in its own folder, never replacing anything: when that name is
        taken, "-2", "-3", ... follow the suffix. The bytes and permissions stay as they were;
        a link at the path is left dangling. kept names the file's new place. No signal is
        handled in between its steps. */
    static juce::Result keepAside (const juce::File& file, const juce::String& suffix, juce::File& kept);

    /** A replacement written piece by piece, for output too large to hold in memory: the bytes
        go into a new temporary file in the file's folder (the folder of the file a link leads
        to, which must be a regular file or nothing), unnamed where the file system allows, and
        nothing at the path changes until commitTogether() puts it in place. It takes the old
        file's permissions, ACL, extended attributes, owner and group as replace() does, as it
        is finished; what could not be kept is in getNote(). Destroyed uncommitted, it leaves
        nothing. The first failure is kept (getStatus()): later writes do nothing and report it
        again. */
    class Staged : public juce::OutputStream
    {
    public:
        explicit Staged (const juce::File& file);

        /** Asks for a Staged that only walks the path for now (with the checks of
            checkReplaceable()), so that what is found there can be looked at before anything is
            made in the folder; begin() makes the temporary file. */
        struct WalkOnly {};
        Staged (const juce::File& file, WalkOnly);
        ~Staged() override;

        /** Makes the temporary file of a Staged made WalkOnly (nothing where it has one, or has
            failed); the status says whether it could. */
        juce::Result begin();

        juce::Result getStatus() const    { return status; }
        /** What findDestination() finds for the path, from the one walk this Staged made and
            writes through: found also where the path is refused (its descriptor set where it leads
            through one of this process's own); empty where the walk failed. */
        const Destination& getDestination() const    { return destination; }
        /** As findLeftovers (file), in the folder this Staged holds; its own temporary is none. */
        juce::StringArray findLeftovers() const;
        /** Once finished: what of the old file's permissions and attributes the new one could not
            take (see replace()), empty when it took them all. */
        juce::String getNote() const      { return note; }
        /** Once committed: ok when the name, looked up again in the folder this Staged walked to,
            leads to the file it wrote (the same device and inode, of the size written); else why
            not. Two names that no check could tell to be one file (a bind mount, a FUSE view, a
            case-folding folder) each took the file in turn: the one put in place later holds it. */
        juce::Result checkInPlace() const;

        void flush() override;
        juce::int64 getPosition() override;
        /** Within what was written so far, e.g. to fill in a length written as a placeholder. */
        bool setPosition (juce::int64 newPosition) override;
        bool write (const void* data, size_t numBytes) override;

        /** Writes what is buffered, syncs the file to disk, checks its size and closes it. */
        juce::Result finish();

    private:
        friend class KvRegularFile;
        struct Temporary;

        bool fail (const juce::Result& failure);
        bool writeBuffer();

        std::unique_ptr<Temporary> temporary;
        Destination destination;
        juce::Result status { juce::Result::ok() };
        juce::String note;
        juce::HeapBlock<char> buffer;
        size_t buffered = 0;
        juce::int64 bufferOffset = 0, size = 0;
        bool finished = false, begun = false;
        /** The file written, as fstat() found it when it was finished. */
        juce::uint64 writtenDevice = 0, writtenInode = 0;

        JUCE_DECLARE_NON_COPYABLE (Staged)
    };

    /** Puts finished Staged files in place together, all or none, in the order given. Each new
        file in turn is linked beside its target under a hidden name and swapped with the old file
        (RENAME_EXCHANGE), which then has the hidden name; a file that did not exist is linked
        straight to its name. Where the file system cannot swap, the old file is renamed to a
        hidden name instead (never copied) and the new one renamed to its name. When one fails,
        those already made are undone (each old file renamed back, a new name removed), that
        Staged's status says why, nothing is left beside the targets, and the failure is
        returned. Once all are in place the old files' hidden names are removed, each file held
        open meanwhile so that no removal waits for its blocks to be freed. No signal is handled
        on this thread from the first step to the last (see waitForCommits()). Only SIGKILL, a
        power cut or a failure while undoing can stop it in between: see findLeftovers(). */
    static juce::Result commitTogether (const std::vector<Staged*>& files);

    /** While one exists, files are written as on a file system that has neither unnamed files
        nor RENAME_EXCHANGE (network file systems among them): temporaries are named from the
        start, and old files are kept aside for an undo. For tests of that way. */
    struct PlainFileSystemForTesting
    {
        PlainFileSystemForTesting();
        ~PlainFileSystemForTesting();
        JUCE_DECLARE_NON_COPYABLE (PlainFileSystemForTesting)
    };
};
