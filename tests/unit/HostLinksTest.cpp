// The built kvzentra-host writes through a link only where the kernel would follow it: a link
// on a nosymfollow mount, one planted by another user in a shared sticky folder, and /proc's
// links to what another process holds open are refused with exit code 1, nothing written.

#include "HostRunSupport.h"
#include "LinkFixtures.h"
#include <gtest/gtest.h>
#include <cstddef>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

using namespace kvz::test;

namespace
{
    /** Exit code of a child that could not make openat2 fail. */
    constexpr int noSeccompExitCode = 125;

    /** kvzentra-host run in the folder, its standard output discarded and its errors read from a
        file in logs; killed when it does not end within a generous bound. Without openat2 it runs
        as on a kernel before 5.6, where that call fails with ENOSYS (a seccomp filter does it). */
    HostRun runHost (const juce::File& folder, const juce::File& logs, const juce::StringArray& arguments, bool withOpenat2 = true)
    {
        sock_filter filter[] = {
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, (unsigned) offsetof (seccomp_data, nr)),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, (unsigned) SYS_openat2, 0, 1),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ((unsigned) ENOSYS & SECCOMP_RET_DATA)),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program { (unsigned short) (sizeof (filter) / sizeof (filter[0])), filter };
        open_how how {};
        how.flags = O_PATH;

        auto start = quietHostStart (folder, logs, arguments);
        if (! withOpenat2)
            start.beforeExec = [&]
            {
                if (::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0
                     || ::syscall (SYS_openat2, AT_FDCWD, "/", &how, sizeof (how)) >= 0 || errno != ENOSYS)
                    ::_exit (noSeccompExitCode);
            };
        return runForErrors (std::move (start));
    }

    bool isMidiFile (const juce::File& f)
    {
        return f.loadFileAsString().startsWith ("MThd");
    }
}

TEST (HostLinks, AnOutputThroughALinkOnANosymfollowMountIsRefused)
{
    // "kvzentra-host --out thelink" where the shell's "> thelink" is refused: exit 1, the link
    // named, the file outside the mount unchanged, nothing written on the mount. On a mount
    // without the option the same run writes through the link.
    LinkScratch scratch;
    const auto mountPoint = scratch.folder ("mount");
    const auto logs = scratch.folder ("logs");
    const auto outside = scratch.file ("outside.mid", "outside");

    for (const bool nosymfollow : { true, false })
    {
        const auto outcome = runInChild ([&]() -> juce::String
        {
            if (const auto why = mountPrivateTmpfs (mountPoint, nosymfollow ? MS_NOSYMFOLLOW : 0); why.isNotEmpty())
                return why;
            if (! outside.createSymbolicLink (mountPoint.getChildFile ("thelink"), false))
                return "cannot plant the link";

            const auto run = runHost (mountPoint, logs, { "--out", "thelink" });
            const auto named = juce::String ("cannot write thelink: The link thelink is on a file system mounted nosymfollow");
            return "exit " + juce::String (run.exitCode) + (run.errors.contains (named) ? ", link named" : "")
                 + "; outside " + (isMidiFile (outside) ? juce::String ("MIDI") : outside.loadFileAsString())
                 + "; mount: " + listing (mountPoint);
        });

        if (outcome.startsWith ("cannot mount"))
            GTEST_SKIP() << outcome;

        EXPECT_EQ (outcome, nosymfollow ? "exit 1, link named; outside outside; mount: thelink"
                                        : "exit 0; outside MIDI; mount: thelink thelink.txt")
            << (nosymfollow ? "nosymfollow: " : "plain tmpfs: ") << logs.getChildFile ("stderr.txt").loadFileAsString();
        ASSERT_TRUE (outside.replaceWithText ("outside"));
    }
}

TEST (HostLinks, RootWritingIntoASharedStickyFolderDoesNotFollowAnotherUsersLink)
{
    // Another user planted song.mid -> a root-only file in a 1777 folder; root runs
    // "--out <folder>/song.mid": refused as Debian's kernels refuse the shell there, the root-only
    // file unchanged, no event list beside the link. Root's own link there is followed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to plant a link that belongs to another user (lchown)";

    LinkScratch scratch;
    ::chmod (scratch.root.getFullPathName().toRawUTF8(), 0755);
    const auto shared = scratch.folder ("shared", 01777);
    const auto logs = scratch.folder ("logs");
    scratch.folder ("private", 0700);
    const auto secret = scratch.file ("private/secret.conf", "secret", 0600);

    for (const uid_t linkOwner : { (uid_t) 4321, (uid_t) 0 })
    {
        const auto link = scratch.link ("shared/song.mid", "../private/secret.conf", linkOwner);
        const auto run = runHost (logs, logs, { "--out", link.getFullPathName() });

        if (linkOwner != 0)
        {
            EXPECT_EQ (run.exitCode, 1) << run.errors;
            EXPECT_TRUE (run.errors.contains ("cannot write " + link.getFullPathName() + ": The link " + link.getFullPathName()
                                              + " is in a sticky folder anyone may write")) << run.errors;
            EXPECT_EQ (secret.loadFileAsString(), "secret");
            EXPECT_EQ (listing (shared), "song.mid");
        }
        else
        {
            EXPECT_EQ (run.exitCode, 0) << run.errors;
            EXPECT_TRUE (isMidiFile (secret));
            EXPECT_EQ (listing (shared), "song.mid song.txt");
        }

        ASSERT_TRUE (link.deleteFile());
        shared.getChildFile ("song.txt").deleteFile();
    }
}

TEST (HostLinks, AnOutputThroughAnotherProcesssDescriptorOrFolderIsRefused)
{
    // Another process's standard output is a log: "--out /proc/<pid>/fd/1" once replaced the log
    // with a MIDI file, and once the log was deleted wrote a new file named "log (deleted)";
    // "--out /proc/<pid>/cwd/x.mid" wrote into its working folder. Each is refused: exit 1, the
    // link of /proc named, nothing written.
    LinkScratch scratch;
    const auto folder = scratch.folder ("work");
    const auto logs = scratch.folder ("logs");
    const auto log = scratch.file ("work/log", "header");
    const ProcessHoldingFile other (log, folder);
    ASSERT_TRUE (other.ready) << "the process holding the log: " << other.problem;

    const std::pair<juce::String, juce::String> cases[] = {     // --out, the link of /proc named
        { other.proc ("fd/1"),      other.proc ("fd/1") },
        { other.proc ("cwd/x.mid"), other.proc ("cwd") },
    };

    for (int deleted = 0; deleted < 2; ++deleted)
    {
        if (deleted == 1)
        {
            ASSERT_TRUE (log.deleteFile());
        }

        for (const auto& [out, link] : cases)
        {
            const auto what = out + (deleted ? " (the log deleted)" : "");
            const auto run = runHost (logs, logs, { "--out", out });
            EXPECT_EQ (run.exitCode, 1) << what << ": " << run.errors;
            EXPECT_TRUE (run.errors.contains ("cannot write " + out + ": The path leads through " + link
                                              + ", a link of /proc to what a process holds open")) << what << ": " << run.errors;
            EXPECT_EQ (listing (folder), deleted ? "sleep" : "log sleep") << what;
            EXPECT_EQ (listing (logs), "stderr.txt") << what;
            if (deleted == 0)
            {
                EXPECT_EQ (log.loadFileAsString(), "header") << what;
            }
        }
    }
}

TEST (HostLinks, WithoutOpenat2TheLinksOfProcAreTakenAsTheKernelTakesThem)
{
    // Before Linux 5.6, or under a seccomp filter, the kernel cannot be asked which links of /proc
    // stand for what a process holds open. /proc/self is still a plain link: "--out /dev/stdout"
    // names the host's own standard output (exit 2, pointing to --events -), as with openat2,
    // and another process's descriptor or working folder is still refused (exit 1).
    LinkScratch scratch;
    const auto folder = scratch.folder ("work");
    const auto logs = scratch.folder ("logs");
    const auto log = scratch.file ("work/log", "header");
    const ProcessHoldingFile other (log, folder);
    ASSERT_TRUE (other.ready) << "the process holding the log: " << other.problem;

    struct Case { juce::String out; int exitCode; juce::String message; };
    const Case cases[] = {
        { "/dev/stdout",              2, "--out /dev/stdout names this process's own standard output, not a file; to send the event list to standard output use --events -" },
        { "/dev/fd/2",                2, "--out /dev/fd/2 names this process's own standard error" },
        { "/proc/self/fd/1",          2, "--out /proc/self/fd/1 names this process's own standard output" },
        { other.proc ("fd/1"),        1, "The path leads through " + other.proc ("fd/1") + ", a link of /proc to what a process holds open" },
        { other.proc ("cwd/x.mid"),   1, "The path leads through " + other.proc ("cwd") + ", a link of /proc to what a process holds open" },
        { "/proc/self/cwd/x.mid",     1, "/cwd, a link of /proc to what a process holds open" },
    };

    for (const bool withOpenat2 : { true, false })
        for (const auto& c : cases)
        {
            const auto what = c.out + (withOpenat2 ? "" : " without openat2");
            const auto run = runHost (folder, logs, { "--out", c.out }, withOpenat2);
            if (run.exitCode == noSeccompExitCode)
                GTEST_SKIP() << "openat2 cannot be made to fail here (no seccomp)";

            EXPECT_EQ (run.exitCode, c.exitCode) << what << ": " << run.errors;
            EXPECT_TRUE (run.errors.contains (c.message)) << what << ": " << run.errors;
            EXPECT_EQ (listing (folder), "log sleep") << what;
            EXPECT_EQ (log.loadFileAsString(), "header") << what;
            EXPECT_EQ (listing (logs), "stderr.txt") << what;
        }
}
