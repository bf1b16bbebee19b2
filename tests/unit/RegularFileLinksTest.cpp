// The file writer follows a symbolic link only where the kernel would: none on a nosymfollow
// mount, none planted by another user in a shared sticky folder, none of /proc's links to what
// a process holds open (also where the kernel has no openat2 to tell them); and no folder on
// the way can be swapped once the walk passed it.

#include "LinkFixtures.h"
#include "files/KvRegularFile.h"
#include "editor/KvPresetFile.h"
#include <gtest/gtest.h>
#include <cstddef>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

using namespace kvz::test;

namespace
{
    /** Every way of writing a path, each reporting "ok" or its failure; none is a write of the
        path's file when the first is refused. */
    juce::StringArray writeEveryWay (const juce::File& file, const juce::String& content)
    {
        KvRegularFile::Destination destination;
        const auto found = KvRegularFile::findDestination (file, destination);

        KvRegularFile::Staged staged (file);
        staged << content;
        staged.finish();
        const auto committed = staged.getStatus().wasOk() ? KvRegularFile::commitTogether ({ &staged }) : staged.getStatus();

        const juce::Result results[] = { KvRegularFile::checkReplaceable (file), found, committed,
                                         KvRegularFile::replaceWithText (file, content) };
        juce::StringArray outcomes;
        for (const auto& result : results)
            outcomes.add (result.wasOk() ? juce::String ("ok") : result.getErrorMessage());
        return outcomes;
    }

    /** What every way reports when the walk refuses the path for the reason given. */
    juce::StringArray refusedEveryWay (const juce::String& reason)
    {
        return { reason, reason, reason, reason };
    }

    juce::String heldOpenReason (const juce::String& link)
    {
        return "The path leads through " + link + ", a link of /proc to what a process holds open, not to a file by name";
    }
}

TEST (RegularFileLinks, ALinkOnANosymfollowMountIsNotFollowed)
{
    // As the shell's ">" is refused there ("Too many levels of symbolic links"): the link itself
    // is on the mount. A link elsewhere that leads onto the mount is followed as usual, and the
    // same link on a mount without the option is followed, so the option is what refuses it.
    LinkScratch scratch;
    const auto mountPoint = scratch.folder ("mount");
    const auto outside = scratch.file ("outside.mid", "outside");
    scratch.link ("onto-mount.mid", mountPoint.getChildFile ("inside.mid").getFullPathName());

    for (const bool nosymfollow : { true, false })
    {
        const auto outcome = runInChild ([&]() -> juce::String
        {
            if (const auto why = mountPrivateTmpfs (mountPoint, nosymfollow ? MS_NOSYMFOLLOW : 0); why.isNotEmpty())
                return why;

            const auto link = mountPoint.getChildFile ("link.mid");
            const auto folderLink = mountPoint.getChildFile ("folder");
            if (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) != 0
                 || ::symlink (scratch.root.getFullPathName().toRawUTF8(), folderLink.getFullPathName().toRawUTF8()) != 0
                 || ! mountPoint.getChildFile ("inside.mid").replaceWithText ("inside"))
                return "cannot plant the links";

            juce::StringArray lines;
            lines.add ("link: " + writeEveryWay (link, "through the link").joinIntoString (" | "));
            lines.add ("folder: " + writeEveryWay (folderLink.getChildFile ("outside.mid"), "through the folder").joinIntoString (" | "));
            lines.add ("outside: " + outside.loadFileAsString());
            lines.add ("onto: " + writeEveryWay (scratch.root.getChildFile ("onto-mount.mid"), "onto the mount").joinIntoString (" | "));
            lines.add ("inside: " + mountPoint.getChildFile ("inside.mid").loadFileAsString());
            lines.add ("mount: " + listing (mountPoint));
            return lines.joinIntoString ("\n");
        });

        if (outcome.startsWith ("cannot mount"))
            GTEST_SKIP() << outcome;

        const auto link = mountPoint.getChildFile ("link.mid").getFullPathName();
        const auto folderLink = mountPoint.getChildFile ("folder").getFullPathName();
        const juce::String everyWayOk ("ok | ok | ok | ok");
        auto refused = [] (const juce::String& theLink)
        {
            return refusedEveryWay ("The link " + theLink + " is on a file system mounted nosymfollow, which follows no link").joinIntoString (" | ");
        };
        juce::StringArray expected;
        expected.add ("link: " + (nosymfollow ? refused (link) : everyWayOk));
        expected.add ("folder: " + (nosymfollow ? refused (folderLink) : everyWayOk));
        expected.add (nosymfollow ? "outside: outside" : "outside: through the folder");
        expected.add ("onto: " + everyWayOk);
        expected.add ("inside: onto the mount");
        expected.add ("mount: folder inside.mid link.mid");

        EXPECT_EQ (outcome, expected.joinIntoString ("\n")) << (nosymfollow ? "nosymfollow" : "plain tmpfs");
        ASSERT_TRUE (outside.replaceWithText ("outside"));
    }
}

TEST (RegularFileLinks, ALinkPlantedInASharedStickyFolderIsFollowedOnlyForItsOwnerOrTheFoldersOwner)
{
    // The kernel's rule with fs.protected_symlinks=1, applied whatever this machine says: root
    // writing song.mid into a shared sticky folder where another user planted song.mid -> a
    // root-only file must not replace that file. The user's own links, the folder owner's, and
    // links in folders that are not both sticky and world-writable are followed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to plant links that belong to other users (lchown)";

    constexpr uid_t someone = 4321, another = 4322;
    LinkScratch scratch;
    ::chmod (scratch.root.getFullPathName().toRawUTF8(), 0755);
    const auto secretFolder = scratch.folder ("private", 0700);
    const auto secret = scratch.file ("private/secret.conf", "secret", 0600);

    struct Case { const char* what; mode_t folderMode; uid_t folderOwner, linkOwner; bool toFolder, followed; };
    const Case cases[] = {
        { "another user's link in root's sticky shared folder",     01777, 0,       someone, false, false },
        { "another user's link to a folder there",                  01777, 0,       someone, true,  false },
        { "a third user's link in a user's sticky shared folder",   01777, someone, another, false, false },
        { "the follower's own link there",                          01777, 0,       0,       false, true },
        { "the folder owner's link there",                          01777, someone, someone, false, true },
        { "the folder owner's link to a folder there",              01777, someone, someone, true,  true },
        { "another user's link in a sticky folder only root writes", 01755, 0,      someone, false, true },
        { "another user's link in a shared folder that is not sticky", 0777, 0,     someone, false, true },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        const auto folderName = "shared" + juce::String (++n);
        const auto shared = scratch.folder (folderName, c.folderMode, c.folderOwner);
        const auto link = scratch.link (folderName + (c.toFolder ? "/dir" : "/song.mid"),
                                        c.toFolder ? "../private" : "../private/secret.conf", c.linkOwner);
        const auto path = c.toFolder ? link.getChildFile ("secret.conf") : link;

        const auto outcomes = writeEveryWay (path, "written");
        if (c.followed)
        {
            EXPECT_EQ (outcomes.joinIntoString (" | "), "ok | ok | ok | ok") << c.what;
            EXPECT_EQ (secret.loadFileAsString(), "written") << c.what;
        }
        else
        {
            const auto reason = "The link " + link.getFullPathName()
                              + " is in a sticky folder anyone may write, and belongs neither to this user nor to the folder's owner";
            EXPECT_EQ (outcomes, refusedEveryWay (reason)) << c.what;
            EXPECT_EQ (secret.loadFileAsString(), "secret") << c.what;

            juce::File kept;
            EXPECT_EQ (KvRegularFile::keepAside (path, ".old", kept).getErrorMessage(), reason) << c.what;

            // The plug-in saving a preset there.
            EXPECT_EQ (KvPresetFile::write (juce::XmlElement ("KVZENTRAFREE"), path).getErrorMessage(), reason) << c.what;
            EXPECT_EQ (secret.loadFileAsString(), "secret") << c.what;
        }

        EXPECT_EQ (listing (shared), link.getFileName()) << c.what << ": nothing beside the link";
        EXPECT_EQ (listing (secretFolder), "secret.conf") << c.what;
        ASSERT_TRUE (secret.replaceWithText ("secret"));
    }
}

namespace
{
    /** What the walk hook does: once the walk enters the folder, it is renamed aside and a link
        to another folder takes its name. */
    struct FolderSwap
    {
        juce::File folder, movedTo, linkTarget;
        bool done = false;

        void swap()
        {
            done = folder.moveFileTo (movedTo) && linkTarget.createSymbolicLink (folder, false);
        }
    };

    FolderSwap* folderSwap = nullptr;

    void swapWhenEntered (const juce::String& folderReached)
    {
        if (folderSwap != nullptr && ! folderSwap->done && folderReached == folderSwap->folder.getFullPathName())
            folderSwap->swap();
    }

    struct ScopedWalkHook
    {
        explicit ScopedWalkHook (FolderSwap& swap)
        {
            folderSwap = &swap;
            KvRegularFile::walkStepForTesting = swapWhenEntered;
        }

        ~ScopedWalkHook()
        {
            KvRegularFile::walkStepForTesting = nullptr;
            folderSwap = nullptr;
        }
    };
}

TEST (RegularFileLinks, AFolderSwappedForALinkAfterTheWalkPassedItDoesNotRedirectTheWrite)
{
    // a/b/x.mid is written; once the walk has opened "a" (or "b", the file's own folder), or
    // between the walk and the commit, that folder is renamed aside and a link to "elsewhere"
    // takes its name. The file lands in the folder walked, now under its new name; elsewhere
    // stays as it was.
    struct Case { const char* what; const char* swapped; bool duringTheWalk; };
    const Case cases[] = {
        { "a folder on the way, during the walk",          "a",   true },
        { "the file's own folder, during the walk",        "a/b", true },
        { "a folder on the way, before the commit",        "a",   false },
        { "the file's own folder, before the commit",      "a/b", false },
    };

    for (const auto& c : cases)
    {
        LinkScratch scratch;
        scratch.folder ("a");
        scratch.folder ("a/b");
        scratch.file ("a/b/x.mid", "old");
        scratch.folder ("elsewhere");
        scratch.folder ("elsewhere/b");
        const auto decoy = scratch.file ("elsewhere/b/x.mid", "elsewhere");
        scratch.file ("elsewhere/x.mid", "elsewhere");

        const auto target = scratch.root.getChildFile ("a/b/x.mid");
        const auto swappedFolder = scratch.root.getChildFile (c.swapped);
        FolderSwap swap { swappedFolder, swappedFolder.getSiblingFile ("moved"),
                          scratch.root.getChildFile (juce::String (c.swapped) == "a" ? "elsewhere" : "elsewhere/b") };

        juce::Result written = juce::Result::ok();
        if (c.duringTheWalk)
        {
            const ScopedWalkHook hook (swap);
            written = KvRegularFile::replaceWithText (target, "new");
        }
        else
        {
            KvRegularFile::Staged staged (target);
            staged << "new";
            swap.swap();
            written = staged.finish();
            if (written.wasOk())
                written = KvRegularFile::commitTogether ({ &staged });
        }

        ASSERT_TRUE (swap.done) << c.what << ": the folder was not swapped";
        EXPECT_TRUE (written.wasOk()) << c.what << ": " << written.getErrorMessage();
        const auto walked = juce::String (c.swapped) == "a" ? scratch.root.getChildFile ("moved/b/x.mid") : scratch.root.getChildFile ("a/moved/x.mid");
        EXPECT_EQ (walked.loadFileAsString(), "new") << c.what;
        EXPECT_EQ (decoy.loadFileAsString(), "elsewhere") << c.what;
        EXPECT_EQ (scratch.root.getChildFile ("elsewhere/x.mid").loadFileAsString(), "elsewhere") << c.what;
        EXPECT_EQ (listing (scratch.root.getChildFile ("elsewhere/b")), "x.mid") << c.what;
    }
}

TEST (RegularFileLinks, ProcsLinksToWhatAnotherProcessHoldsOpenAreNeverReadAsNames)
{
    // Another process writes into a log (its standard output) from its working folder. Read as
    // text, /proc/<pid>/fd/1 names the log, and once the log is deleted "log (deleted)": each
    // would be written. Its descriptors, working folder, root and program are refused, and so is
    // a link of the user's own to one of them, naming the link of /proc.
    LinkScratch scratch;
    const auto folder = scratch.folder ("work");
    const auto log = scratch.file ("work/log", "header");
    const ProcessHoldingFile other (log, folder);
    ASSERT_TRUE (other.ready) << "the process holding the log: " << other.problem;
    scratch.link ("to-fd", other.proc ("fd/1"));

    const std::pair<juce::String, juce::String> cases[] = {     // the path, the link of /proc named
        { other.proc ("fd/1"),                                   other.proc ("fd/1") },
        { other.proc ("fd/1/x.mid"),                             other.proc ("fd/1") },
        { other.proc ("cwd/x.mid"),                              other.proc ("cwd") },
        { other.proc ("cwd/log"),                                other.proc ("cwd") },
        { other.proc ("root") + log.getFullPathName(),           other.proc ("root") },
        { other.proc ("exe"),                                    other.proc ("exe") },
        { scratch.root.getChildFile ("to-fd").getFullPathName(), other.proc ("fd/1") },
    };

    for (int deleted = 0; deleted < 2; ++deleted)
    {
        if (deleted == 1)
        {
            ASSERT_TRUE (log.deleteFile());
        }

        for (const auto& [path, link] : cases)
        {
            const juce::File file (path);
            EXPECT_EQ (writeEveryWay (file, "replaced"), refusedEveryWay (heldOpenReason (link))) << path << (deleted ? " (log deleted)" : "");

            juce::File kept;
            EXPECT_EQ (KvRegularFile::keepAside (file, ".old", kept).getErrorMessage(), heldOpenReason (link)) << path;
        }

        EXPECT_EQ (listing (folder), deleted ? "sleep" : "log sleep");
        EXPECT_TRUE (other.program.hasIdenticalContentTo (juce::File ("/bin/sleep")));
        if (deleted == 0)
        {
            EXPECT_EQ (log.loadFileAsString(), "header");
        }
    }

    // This process's own working folder, in a child working in a folder of the test's.
    const auto own = scratch.folder ("own");
    const auto ownOutcome = runInChild ([&]() -> juce::String
    {
        if (::chdir (own.getFullPathName().toRawUTF8()) != 0)
            return "cannot change the working folder";

        const auto expected = refusedEveryWay (heldOpenReason ("/proc/" + juce::String (::getpid()) + "/cwd"));
        const auto outcomes = writeEveryWay (juce::File ("/proc/self/cwd/x.mid"), "replaced");
        return outcomes == expected ? juce::String ("refused") : outcomes.joinIntoString (" | ");
    });

    EXPECT_EQ (ownOutcome, "refused");
    EXPECT_EQ (listing (own), "");
}

namespace
{
    /** In a forked child: from here on openat2 fails with ENOSYS, as on kernels before 5.6 or
        under a seccomp filter that does not know it. False where that cannot be arranged. */
    bool withoutOpenat2()
    {
        sock_filter filter[] = {
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, (unsigned) offsetof (seccomp_data, nr)),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, (unsigned) SYS_openat2, 0, 1),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (unsigned) ENOSYS),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program { (unsigned short) (sizeof (filter) / sizeof (filter[0])), filter };
        return ::prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
    }
}

TEST (RegularFileLinks, WithoutOpenat2ProcsLinksAreToldApartAsWithIt)
{
    // Without openat2 every link of /proc was taken for one to what a process holds open, also
    // /proc/self: /dev/stdout was refused as a path "through /proc/self", not found as this
    // process's own descriptor (which the host answers with exit code 2).
    LinkScratch scratch;
    const auto folder = scratch.folder ("work");
    const auto log = scratch.file ("work/log", "header");
    const ProcessHoldingFile other (log, folder);
    ASSERT_TRUE (other.ready) << "the process holding the log: " << other.problem;

    const auto outcome = runInChild ([&]() -> juce::String
    {
        if (! withoutOpenat2())
            return "no seccomp here";

        juce::StringArray seen;
        for (const auto* path : { "/dev/stdout", "/dev/fd/2", "/proc/self/fd/1", "/proc/thread-self/fd/1" })
        {
            KvRegularFile::Destination destination;
            const auto found = KvRegularFile::findDestination (juce::File (path), destination);
            seen.add (juce::String (path) + ": " + (found.wasOk() ? "descriptor " + juce::String (destination.descriptor) : found.getErrorMessage()));
        }

        for (const auto& link : { other.proc ("fd/1"), other.proc ("cwd") })
            seen.add (KvRegularFile::checkReplaceable (juce::File (link + "/x.mid")).getErrorMessage() == heldOpenReason (link) ? "refused" : link);

        return seen.joinIntoString ("\n");
    });

    if (outcome == "no seccomp here")
        GTEST_SKIP() << "system calls cannot be made to fail here (seccomp)";

    EXPECT_EQ (outcome, "/dev/stdout: descriptor 1\n/dev/fd/2: descriptor 2\n/proc/self/fd/1: descriptor 1\n/proc/thread-self/fd/1: descriptor 1\nrefused\nrefused");
    EXPECT_EQ (log.loadFileAsString(), "header");
}
