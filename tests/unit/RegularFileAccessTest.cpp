// Who may use a replaced file: the old file's ACL and extended attributes go to the new one (not
// those of the old content: a file capability), set-ID bits only where the writer may set them,
// nobody gains an access the old file did not give (also where they cannot be copied), a named
// temporary is closed to others while it is written, and a file system that keeps no modes
// fails a write only where the new file's mode is not the one asked for.

#include "ChildProcessSupport.h"
#include "SharedFolderSupport.h"
#include "files/KvRegularFile.h"
#include <gtest/gtest.h>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{
    /** The user given an ACL entry: one that exists on every Debian system. */
    constexpr const char* otherUser = "nobody";
    constexpr const char* commentAttribute = "user.comment";

    /** Runs a program to its end; its output when it succeeded, else nothing and why in output. */
    bool run (const juce::StringArray& arguments, juce::String& output)
    {
        juce::ChildProcess process;
        if (! process.start (arguments))
        {
            output = arguments[0] + " cannot be started";
            return false;
        }

        output = process.readAllProcessOutput();
        if (! process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
        {
            output = arguments.joinIntoString (" ") + " failed: " + output.trim();
            return false;
        }

        return true;
    }

    /** The file's ACL as getfacl shows it, its name left out: "user::rw-\nuser:nobody:rw-\n...". */
    juce::String aclOf (const juce::File& f)
    {
        juce::String output;
        return run ({ "getfacl", "--omit-header", "--absolute-names", f.getFullPathName() }, output) ? output.trim() : "(" + output + ")";
    }

    bool setAcl (const juce::String& entries, const juce::File& f, bool folderDefault = false)
    {
        juce::String output;
        juce::StringArray arguments { "setfacl" };
        if (folderDefault)
            arguments.add ("-d");
        arguments.addArray ({ "-m", entries, f.getFullPathName() });
        return run (arguments, output);
    }

    juce::String attributeOf (const juce::File& f, const char* name)
    {
        char value[256];
        const auto n = ::getxattr (f.getFullPathName().toRawUTF8(), name, value, sizeof (value));
        return n < 0 ? "(" + juce::String (std::strerror (errno)) + ")" : juce::String::fromUTF8 (value, (int) n);
    }

    bool setAttribute (const juce::File& f, const char* name, const juce::String& value)
    {
        return ::setxattr (f.getFullPathName().toRawUTF8(), name, value.toRawUTF8(), value.getNumBytesAsUTF8(), 0) == 0;
    }

    mode_t modeOf (const juce::File& f)
    {
        struct stat info {};
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    /** Whether a mode set on a file in the folder is the one the file then has (not on exFAT). */
    bool keepsModes (const juce::File& folder)
    {
        const auto probe = folder.getChildFile ("mode-probe");
        const bool kept = probe.replaceWithText ("probe") && ::chmod (probe.getFullPathName().toRawUTF8(), 0604) == 0 && modeOf (probe) == 0604;
        probe.deleteFile();
        return kept;
    }

    juce::String octal (mode_t mode)
    {
        return juce::String::formatted ("%04o", (unsigned) mode);
    }

    /** A folder below the sandbox on a file system that keeps user.* attributes and POSIX ACLs:
        in the sandbox where its own does (tmpfs may not), else on a small ext4 image mounted
        there (root only). Why there is none, when there is none. */
    class AccessFolder
    {
    public:
        AccessFolder()
        {
            const auto base = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getParentDirectory();
            root = base.getNonexistentChildFile ("access", {}, false);
            folder = root.getChildFile ("files");
            if (! folder.createDirectory())
            {
                why = "cannot make " + folder.getFullPathName();
                return;
            }

            const auto lacking = whatIsLacking();
            if (lacking.isEmpty())
                return;

            if (::geteuid() != 0)
            {
                why = "the sandbox's file system lacks " + lacking + ", and a file system that has them can be mounted by root only";
                return;
            }

            juce::String output;
            const auto image = root.getChildFile ("ext4.img");
            if (! image.create() || ::truncate (image.getFullPathName().toRawUTF8(), (off_t) 16 << 20) != 0)
                why = "the sandbox's file system lacks " + lacking + ", and an image for another cannot be made there ("
                      + juce::String (std::strerror (errno)) + ")";
            else if (! run ({ "mkfs.ext4", "-q", "-F", image.getFullPathName() }, output))
                why = output + " (e2fsprogs)";
            else if (! run ({ "mount", "-o", "loop", image.getFullPathName(), folder.getFullPathName() }, output))
                why = "the sandbox's file system lacks " + lacking + ", and ext4 cannot be mounted: " + output;
            else if (mounted = true; whatIsLacking().isNotEmpty())
                why = "ext4 here lacks " + whatIsLacking();
        }

        ~AccessFolder()
        {
            juce::String output;
            if (mounted && ! run ({ "umount", folder.getFullPathName() }, output))
                run ({ "umount", "-l", folder.getFullPathName() }, output);
            root.deleteRecursively();
        }

        bool usable() const    { return why.isEmpty(); }

        /** A file of the content and mode, with an ACL entry that lets the other user read and
            write it (so its mask is rw-, its owning group's entry r--) and a user.* attribute. */
        juce::File addWithAcl (const juce::String& name, const juce::String& content) const
        {
            const auto f = folder.getChildFile (name);
            EXPECT_TRUE (f.replaceWithText (content));
            EXPECT_EQ (::chmod (f.getFullPathName().toRawUTF8(), 0640), 0);
            EXPECT_TRUE (setAcl (juce::String ("u:") + otherUser + ":rw", f));
            EXPECT_TRUE (setAttribute (f, commentAttribute, "hello"));
            EXPECT_TRUE (aclOf (f).contains ("group::r--\nmask::rw-")) << aclOf (f);
            return f;
        }

        juce::File root, folder;
        juce::String why;

    private:
        juce::String whatIsLacking() const
        {
            const auto probe = folder.getChildFile ("probe");
            probe.replaceWithText ("probe");
            juce::StringArray lacking;
            if (! setAttribute (probe, commentAttribute, "probe"))
                lacking.add ("user.* attributes");
            if (! setAcl (juce::String ("u:") + otherUser + ":r", probe))
                lacking.add ("POSIX ACLs");
            probe.deleteFile();
            return lacking.joinIntoString (" and ");
        }

        bool mounted = false;
    };

    /** The ways a file is replaced: alone or staged, each with an unnamed temporary (where the
        file system has them) and with a named one. */
    struct Writer
    {
        const char* name;
        bool staged, named;
    };

    constexpr Writer writers[] = {
        { "replace", false, false },
        { "Staged", true, false },
        { "replace, named temporary", false, true },
        { "Staged, named temporary", true, true },
    };

    /** Replaces the file's content as the writer does; "ok" or why not, the note after " | ". */
    juce::String write (const Writer& writer, const juce::File& f, const juce::String& content)
    {
        std::optional<KvRegularFile::PlainFileSystemForTesting> plain;
        if (writer.named)
            plain.emplace();

        juce::String note;
        auto result = juce::Result::ok();
        if (writer.staged)
        {
            KvRegularFile::Staged staged (f);
            staged << content;
            result = staged.finish();
            if (result.wasOk())
                result = KvRegularFile::commitTogether ({ &staged });
            note = staged.getNote();
        }
        else
        {
            result = KvRegularFile::replace (f, content.toRawUTF8(), content.getNumBytesAsUTF8(), &note);
        }

        return (result.wasOk() ? juce::String ("ok") : result.getErrorMessage()) + (note.isEmpty() ? juce::String() : " | " + note);
    }

    /** From here on in this (forked) process, the system call fails with the error without
        being made, as on a file system that does not do it. False where it cannot be arranged. */
    bool failSystemCall (long number, int error)
    {
        sock_filter filter[] = {
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, (unsigned) offsetof (seccomp_data, nr)),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, (unsigned) number, 0, 1),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ((unsigned) error & SECCOMP_RET_DATA)),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program { (unsigned short) (sizeof (filter) / sizeof (filter[0])), filter };
        return ::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
    }

    /** Sets the process's umask for the life of the object. */
    struct ScopedUmask
    {
        explicit ScopedUmask (mode_t mask) : previous (::umask (mask)) {}
        ~ScopedUmask() { ::umask (previous); }
        mode_t previous;
    };
}

TEST (RegularFileAccess, EveryWriterKeepsTheAclAndTheAttributes)
{
    AccessFolder access;
    if (! access.usable())
        GTEST_SKIP() << access.why;

    for (const auto& writer : writers)
    {
        const auto f = access.addWithAcl ("song.mid", "old");
        const auto before = aclOf (f);

        EXPECT_EQ (write (writer, f, "new"), "ok") << writer.name;
        EXPECT_EQ (f.loadFileAsString(), "new") << writer.name;
        EXPECT_EQ (aclOf (f), before) << writer.name;
        EXPECT_TRUE (aclOf (f).contains ("\ngroup::r--\n")) << writer.name << ": the owning group gains write\n" << aclOf (f);
        EXPECT_EQ (attributeOf (f, commentAttribute), "hello") << writer.name;
        EXPECT_EQ (KvRegularFile::findLeftovers (f), juce::StringArray()) << writer.name;
        f.deleteFile();
    }
}

TEST (RegularFileAccess, AFolderDefaultAclGivesNothingTheOldFileDidNot)
{
    // The old file has no ACL, its folder a default one that lets another user write: a new
    // file there would take that entry, a replaced one must not.
    AccessFolder access;
    if (! access.usable())
        GTEST_SKIP() << access.why;

    const auto f = access.folder.getChildFile ("song.txt");
    ASSERT_TRUE (setAcl (juce::String ("u:") + otherUser + ":rw", access.folder, true));

    for (const auto& writer : writers)
    {
        ASSERT_TRUE (f.replaceWithText ("old"));
        ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), 0640), 0);
        ASSERT_TRUE (::removexattr (f.getFullPathName().toRawUTF8(), "system.posix_acl_access") == 0 || errno == ENODATA);
        const auto before = aclOf (f);
        ASSERT_FALSE (before.contains (otherUser)) << before;

        EXPECT_EQ (write (writer, f, "new"), "ok") << writer.name;
        EXPECT_EQ (f.loadFileAsString(), "new") << writer.name;
        EXPECT_EQ (aclOf (f), before) << writer.name;
        EXPECT_EQ (modeOf (f), (mode_t) 0640) << writer.name;
        f.deleteFile();
    }
}

TEST (RegularFileAccess, WhatCannotBeCopiedLeavesOnlyTheOwnerInAndIsSaid)
{
    // Where no attribute can be set (the file system's room for them full), the write stands,
    // the note names what was lost, and the new file is the owner's alone: with the mask taken
    // for the group's bits, the owning group would gain write and the other user lose read.
    AccessFolder access;
    if (! access.usable())
        GTEST_SKIP() << access.why;

    for (const auto& writer : writers)
    {
        const auto f = access.addWithAcl ("song.mid", "old");

        const auto outcome = kvz::test::runInChild ([&]
        {
            if (! failSystemCall (SYS_fsetxattr, ENOSPC))
                return juce::String ("no seccomp here");
            return write (writer, f, "new");
        });

        if (outcome == "no seccomp here")
            GTEST_SKIP() << "system calls cannot be made to fail here (seccomp)";

        EXPECT_TRUE (outcome.startsWith ("ok | could not keep the old file's access control list (No space left on device)")) << writer.name << ": " << outcome;
        EXPECT_TRUE (outcome.contains (juce::String ("attribute ") + commentAttribute + " (No space left on device)")) << writer.name << ": " << outcome;
        EXPECT_TRUE (outcome.contains ("the new file gives access to its owner alone")) << writer.name << ": " << outcome;
        EXPECT_EQ (f.loadFileAsString(), "new") << writer.name;
        EXPECT_EQ (modeOf (f), (mode_t) 0600) << writer.name;
        EXPECT_FALSE (aclOf (f).contains (otherUser)) << writer.name << ": " << aclOf (f);
        EXPECT_EQ (KvRegularFile::findLeftovers (f), juce::StringArray()) << writer.name;
        f.deleteFile();
    }
}

namespace
{
    /** Runs the built kvzentra-host to its end (bounded), its standard error into a file; with a
        system call number, that call fails with the error throughout the run. Its exit code, -1
        when it did not exit. */
    int runHost (const juce::StringArray& arguments, const juce::File& errors, long failing = -1, int error = 0)
    {
        std::vector<std::string> strings { KVZ_HOST_COMMAND };
        for (const auto& a : arguments)
            strings.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& a : strings)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        const auto errorsPath = errors.getFullPathName().toStdString();

        pid_t pid = -1;
        {
            // Between fork and exec only async-signal-safe calls: the test process has other threads.
            const kvz::test::SignalsHeldForFork held;
            pid = ::fork();
            if (pid == 0)
            {
                const int err = ::open (errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
                const int out = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);
                if (err < 0 || out < 0 || ::dup2 (out, 1) < 0 || ::dup2 (err, 2) < 0)
                    ::_exit (126);
                kvz::test::restoreDefaultSignals();
                if (failing >= 0 && ! failSystemCall (failing, error))
                    ::_exit (125);
                ::execv (argv[0], argv.data());
                ::_exit (127);
            }
        }

        return kvz::test::exitCodeWithin (pid, std::chrono::seconds (120));
    }
}

TEST (RegularFileAccess, ThroughTheHostOutputsKeepTheirAclAndAttributes)
{
    AccessFolder access;
    if (! access.usable())
        GTEST_SKIP() << access.why;

    const auto errors = access.root.getChildFile ("stderr.txt");
    const auto midi = access.addWithAcl ("day.mid", "old midi");
    const auto events = access.addWithAcl ("day.txt", "old events");
    const auto midiAcl = aclOf (midi), eventsAcl = aclOf (events);

    ASSERT_EQ (runHost ({ "--quiet", "--bars", "1", "--out", midi.getFullPathName() }, errors), 0) << errors.loadFileAsString();
    EXPECT_TRUE (midi.loadFileAsString().startsWith ("MThd"));
    EXPECT_GT (events.getSize(), 100);
    EXPECT_EQ (aclOf (midi), midiAcl);
    EXPECT_EQ (aclOf (events), eventsAcl);
    EXPECT_EQ (attributeOf (midi, commentAttribute), "hello");
    EXPECT_EQ (attributeOf (events, commentAttribute), "hello");
    EXPECT_EQ (errors.loadFileAsString(), juce::String());
}

TEST (RegularFileAccess, TheHostSaysWhatItsOutputsCouldNotKeep)
{
    // No attribute can be set in the run: it still writes its outputs, each its owner's alone,
    // and says for each what it lost, even when asked to be quiet.
    AccessFolder access;
    if (! access.usable())
        GTEST_SKIP() << access.why;

    const auto errors = access.root.getChildFile ("stderr.txt");
    const auto midi = access.addWithAcl ("day.mid", "old midi");
    const auto events = access.addWithAcl ("day.txt", "old events");

    const int exitCode = runHost ({ "--quiet", "--bars", "1", "--out", midi.getFullPathName() }, errors, SYS_fsetxattr, ENOSPC);
    if (exitCode == 125)
        GTEST_SKIP() << "system calls cannot be made to fail here (seccomp)";

    const auto said = errors.loadFileAsString();
    EXPECT_EQ (exitCode, 0) << said;
    EXPECT_TRUE (midi.loadFileAsString().startsWith ("MThd"));
    for (const auto& f : { midi, events })
    {
        EXPECT_TRUE (said.contains ("kvzentra-host: wrote " + f.getFullPathName() + ", but could not keep the old file's access control list")) << said;
        EXPECT_EQ (modeOf (f), (mode_t) 0600) << f.getFileName();
        EXPECT_FALSE (aclOf (f).contains (otherUser)) << aclOf (f);
    }
}

namespace
{
    /** What a test stopping a commit between its steps sees, and where. */
    struct TemporaryWatch
    {
        static inline juce::File folder;
        static inline mode_t allowed = 0;
        static inline juce::StringArray seen;

        /** Every hidden file in the folder whose mode lets in anyone the old file did not. */
        static void look (int step)
        {
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".*", juce::File::FollowSymlinks::no))
                if ((modeOf (f) & 0777 & ~allowed) != 0)
                    seen.add ("step " + juce::String (step) + ": " + f.getFileName() + " " + octal (modeOf (f)));
        }
    };
}

TEST (RegularFileAccess, ANamedTemporaryIsNeverOpenToOthersWhileItIsWritten)
{
    // Without unnamed files the new content has a name from the start: another user could open
    // it there, and keep it open, before it takes the old file's mode.
    const KvRegularFile::PlainFileSystemForTesting plain;
    const ScopedUmask mask (022);
    const auto base = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getParentDirectory();
    const auto folder = base.getChildFile ("named-temporary");
    ASSERT_TRUE (folder.createDirectory());
    if (! keepsModes (folder))
        GTEST_SKIP() << "the sandbox's file system keeps no modes";
    const auto f = folder.getChildFile ("secret.txt");

    TemporaryWatch::folder = folder;
    struct Watching
    {
        Watching()     { KvRegularFile::commitStepForTesting = TemporaryWatch::look; }
        ~Watching()    { KvRegularFile::commitStepForTesting = nullptr; }
    } watching;

    for (const mode_t oldMode : { 0600u, 0640u, 0604u, 0644u })
    {
        for (const bool staged : { false, true })
        {
            const auto what = octal (oldMode) + (staged ? " staged" : " alone");
            ASSERT_TRUE (f.replaceWithText ("old"));
            ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), oldMode), 0);
            TemporaryWatch::allowed = oldMode;
            TemporaryWatch::seen.clear();

            if (staged)
            {
                KvRegularFile::Staged writer (f);
                TemporaryWatch::look (0);
                ASSERT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 1) << what << ": the named temporary";
                writer << "new secret";
                writer.flush();
                TemporaryWatch::look (0);
                ASSERT_TRUE (writer.finish().wasOk()) << what;
                TemporaryWatch::look (0);
                ASSERT_TRUE (KvRegularFile::commitTogether ({ &writer }).wasOk()) << what;
            }
            else
            {
                ASSERT_TRUE (KvRegularFile::replaceWithText (f, "new secret").wasOk()) << what;
            }

            EXPECT_EQ (TemporaryWatch::seen, juce::StringArray()) << what;
            EXPECT_EQ (modeOf (f), oldMode) << what;
            EXPECT_EQ (f.loadFileAsString(), "new secret") << what;
        }
    }

    folder.deleteRecursively();
}

TEST (RegularFileAccess, AModeThatCannotBeSetFailsOnlyWhereTheFileLacksIt)
{
    // As on a FUSE vfat or exFAT, where fchmod() is not implemented: the new file already has the
    // old file's mode (0644 under umask 022 unnamed; 0600 named, where it replaces a file) or the
    // write fails, as it would otherwise let in more than the old file did.
    const auto base = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getParentDirectory();
    const auto folder = base.getChildFile ("no-modes");
    ASSERT_TRUE (folder.createDirectory());
    if (! keepsModes (folder))
        GTEST_SKIP() << "the sandbox's file system keeps no modes: what fchmod() could not do cannot be told from what it did";
    const auto f = folder.getChildFile ("song.mid");

    struct Case
    {
        bool named;
        mode_t oldMode;     // 0: no old file
        const char* expected;
    };
    const Case cases[] = {
        { false, 0644, "ok" },
        { false, 0600, "Function not implemented" },
        { false, 0, "ok" },
        { true, 0600, "ok" },
        { true, 0644, "Function not implemented" },
        { true, 0, "ok" },
    };

    for (const auto& c : cases)
    {
        for (const bool staged : { false, true })
        {
            const Writer writer { "", staged, c.named };
            const auto what = juce::String (c.named ? "named " : "unnamed ") + octal (c.oldMode) + (staged ? " staged" : " alone");
            f.deleteFile();
            if (c.oldMode != 0)
            {
                ASSERT_TRUE (f.replaceWithText ("old"));
                ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), c.oldMode), 0);
            }

            const auto outcome = kvz::test::runInChild ([&]
            {
                ::umask (022);
                if (! failSystemCall (SYS_fchmod, ENOSYS))
                    return juce::String ("no seccomp here");
                return write (writer, f, "new");
            });

            if (outcome == "no seccomp here")
                GTEST_SKIP() << "system calls cannot be made to fail here (seccomp)";

            EXPECT_EQ (outcome, c.expected) << what;
            EXPECT_EQ (f.loadFileAsString(), juce::String (outcome == "ok" ? "new" : "old")) << what;
            if (c.oldMode != 0)
            {
                EXPECT_EQ (modeOf (f), c.oldMode) << what;
            }
            EXPECT_EQ (KvRegularFile::findLeftovers (f), juce::StringArray()) << what;
        }
    }

    folder.deleteRecursively();
}

TEST (RegularFileAccess, AttributesOfTheOldContentAreNotPutOnTheNewOne)
{
    // A program replaced while it had cap_net_raw=ep kept it on the new content; cp -a, install
    // and the kernel on a write in place leave none. What /etc/xattr.conf marks "skip" is left
    // out as cp leaves it out. The ACL and an ordinary user.* attribute stay.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a file a capability (CAP_SETFCAP)";
    AccessFolder access;
    if (! access.usable())
        GTEST_SKIP() << access.why;

    juce::String output;
    const auto probe = access.folder.getChildFile ("probe");
    ASSERT_TRUE (probe.replaceWithText ("probe"));
    if (! run ({ "setcap", "cap_net_raw+ep", probe.getFullPathName() }, output))
        GTEST_SKIP() << "cannot give a file a capability here: " << output << " (setcap is in libcap2-bin)";
    probe.deleteFile();

    // Debian's /etc/xattr.conf skips "user.Beagle.*"; elsewhere the name may be kept.
    const auto rules = juce::File ("/etc/xattr.conf").loadFileAsString();
    bool beagleSkipped = false;
    for (const auto& line : juce::StringArray::fromLines (rules))
        beagleSkipped = beagleSkipped || (line.trimStart().startsWith ("user.Beagle.*") && line.upToFirstOccurrenceOf ("#", false, false).contains ("skip"));
    constexpr const char* indexAttribute = "user.Beagle.hash";

    auto give = [&] (const juce::File& f)
    {
        EXPECT_TRUE (run ({ "setcap", "cap_net_raw+ep", f.getFullPathName() }, output)) << output;
        EXPECT_TRUE (setAttribute (f, indexAttribute, "old index"));
        EXPECT_FALSE (attributeOf (f, "security.capability").startsWith ("(")) << "no capability was given";
    };

    auto expectOnlyTheirsGone = [&] (const juce::File& f, const juce::String& acl, const juce::String& what)
    {
        EXPECT_EQ (attributeOf (f, "security.capability"), "(" + juce::String (std::strerror (ENODATA)) + ")") << what;
        EXPECT_TRUE (run ({ "getcap", f.getFullPathName() }, output)) << output;
        EXPECT_FALSE (output.contains ("cap_net_raw")) << what << ": " << output;
        if (beagleSkipped)
        {
            EXPECT_EQ (attributeOf (f, indexAttribute), "(" + juce::String (std::strerror (ENODATA)) + ")") << what;
        }
        EXPECT_EQ (attributeOf (f, commentAttribute), "hello") << what;
        EXPECT_EQ (aclOf (f), acl) << what;
    };

    for (const auto& writer : writers)
    {
        const auto f = access.addWithAcl ("tool", "old");
        give (f);
        const auto acl = aclOf (f);

        EXPECT_EQ (write (writer, f, "new"), "ok") << writer.name;
        EXPECT_EQ (f.loadFileAsString(), "new") << writer.name;
        expectOnlyTheirsGone (f, acl, writer.name);
        f.deleteFile();
    }

    // Through the built host.
    const auto errors = access.root.getChildFile ("stderr.txt");
    const auto midi = access.addWithAcl ("day.mid", "old midi");
    give (midi);
    const auto acl = aclOf (midi);
    ASSERT_EQ (runHost ({ "--quiet", "--bars", "1", "--out", midi.getFullPathName() }, errors), 0) << errors.loadFileAsString();
    EXPECT_TRUE (midi.loadFileAsString().startsWith ("MThd"));
    expectOnlyTheirsGone (midi, acl, "kvzentra-host");
}

TEST (RegularFileAccess, SetIdBitsSurviveOnlyWhereTheWriterMaySetThem)
{
    // The user 4321, in no group but its own, replaces its own files; root replaces one of them.
    // Set-group-ID stays where the writer belongs to the group (or is root): the kernel clears
    // it on chmod by anyone else, also where a set-group-ID folder keeps the group.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make files of another user and group";

    constexpr uid_t user = 4321;
    constexpr gid_t otherGroup = 4322;
    kvz::test::StickyFolder scratch;
    ASSERT_TRUE (scratch.made);

    struct Case { const char* what; bool byRoot; gid_t fileGroup; gid_t folderGroup; mode_t folderMode; mode_t mode; const char* after; };
    const Case cases[] = {
        { "own group",                                       false, user,       user,       0755,  02755, "4321:4321 2755" },
        { "own file, set-user-ID",                           false, user,       user,       0755,  04755, "4321:4321 4755" },
        { "a group it is not in, kept by a setgid folder",   false, otherGroup, otherGroup, 02775, 02755, "4321:4322 0755" },
        { "a group it is not in, which it cannot give",      false, otherGroup, user,       0755,  02755, "4321:4321 0755" },
        { "root writing the user's file",                    true,  otherGroup, user,       0755,  06755, "4321:4322 6755" },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        const auto folder = scratch.root.getChildFile ("f" + juce::String (++n));
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), user, c.folderGroup), 0);
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), c.folderMode), 0);
        const auto f = folder.getChildFile ("tool");
        ASSERT_TRUE (f.replaceWithText ("old"));
        ASSERT_EQ (::chown (f.getFullPathName().toRawUTF8(), user, c.fileGroup), 0);
        ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), c.mode), 0);

        const auto outcome = kvz::test::runInChild ([&]
        {
            if (! c.byRoot && (::setgroups (0, nullptr) != 0 || ::setgid (user) != 0 || ::setuid (user) != 0))
                return "cannot become another user: " + juce::String (std::strerror (errno));

            const auto written = KvRegularFile::replaceWithText (f, "new");
            struct stat info {};
            if (written.failed() || ::stat (f.getFullPathName().toRawUTF8(), &info) != 0)
                return written.getErrorMessage();
            return juce::String ((int) info.st_uid) + ":" + juce::String ((int) info.st_gid) + " " + octal (info.st_mode & 07777);
        });

        if (outcome.startsWith ("cannot become"))
            GTEST_SKIP() << outcome;
        EXPECT_EQ (outcome, c.after) << c.what;
        EXPECT_EQ (f.loadFileAsString(), "new") << c.what;
    }
}
