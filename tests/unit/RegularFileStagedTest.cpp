// Outputs written piece by piece into temporary files and put in place together: all of them
// or none, whatever fails on the way.

#include "ChildProcessSupport.h"
#include "SharedFolderSupport.h"
#include "files/KvRegularFile.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
    using kvz::test::contentsOf;

    struct Folder
    {
        Folder()
        {
            const auto base = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getParentDirectory();
            root = base.getNonexistentChildFile ("staged-file", {}, false);
            root.createDirectory();
        }

        ~Folder() { root.deleteRecursively (false); }

        juce::File add (const juce::String& name, const juce::String& content, mode_t mode = 0644) const
        {
            auto f = root.getChildFile (name);
            EXPECT_TRUE (f.replaceWithText (content));
            ::chmod (f.getFullPathName().toRawUTF8(), mode);
            return f;
        }

        juce::String contents() const    { return contentsOf (root); }

        /** The hidden temporary files being written for a name. */
        juce::Array<juce::File> temporariesOf (const juce::String& name) const
        {
            return root.findChildFiles (juce::File::findFiles, false, "." + name + ".*", juce::File::FollowSymlinks::no);
        }

        juce::File root;
    };

    mode_t modeOf (const juce::File& f)
    {
        struct stat info {};
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    /** How a forked child running the body ended (waitpid's status), or -1 when it could not be
        started or did not end within a generous bound (it is killed then). */
    int statusOfChild (const std::function<void()>& body)
    {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            body();
            ::_exit (0);
        }
        if (pid < 0)
            return -1;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
        int status = 0;
        while (::waitpid (pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return status;
    }

    /** The folder's entries with their contents, the random part of a hidden name shown as "*". */
    juce::String contentsWithHiddenNames (const juce::File& folder)
    {
        juce::StringArray entries;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        {
            auto name = f.getFileName();
            const auto digits = name.getLastCharacters (8);
            if (name.startsWithChar ('.') && name.length() > 10 && name.dropLastCharacters (8).endsWithChar ('.')
                 && digits.containsOnly ("0123456789abcdef"))
                name = name.dropLastCharacters (8) + "*";
            entries.add (name + "=" + f.loadFileAsString());
        }
        entries.sort (false);
        return entries.joinIntoString (", ");
    }

    /** The three outputs a host run replaces, in the order they are put in place. */
    constexpr const char* outputNames[] = { "a.mid", "b.txt", "c.state" };

    /** Three old outputs, and a child that replaces them together and calls the hook between
        the commit's steps; with waitAfter, it then waits for a signal to end it. */
    int commitThreeInAChild (const Folder& folder, bool plainFileSystem, void (*hook) (int),
                             const std::function<void()>& before = {}, bool waitAfter = false)
    {
        return statusOfChild ([&]
        {
            std::optional<KvRegularFile::PlainFileSystemForTesting> plain;
            if (plainFileSystem)
                plain.emplace();

            std::vector<std::unique_ptr<KvRegularFile::Staged>> staged;
            std::vector<KvRegularFile::Staged*> files;
            for (auto* name : outputNames)
            {
                staged.push_back (std::make_unique<KvRegularFile::Staged> (folder.root.getChildFile (name)));
                *staged.back() << "new " << name;
                if (staged.back()->finish().failed())
                    ::_exit (3);
                files.push_back (staged.back().get());
            }

            if (before)
                before();

            KvRegularFile::commitStepForTesting = hook;
            if (KvRegularFile::commitTogether (files).failed())
                ::_exit (4);

            while (waitAfter)
                ::pause();
        });
    }

    int stopAtStep = 0, stopSignal = 0;

    void raiseAtTheChosenStep (int stepsDone)
    {
        if (stepsDone == stopAtStep)
            ::raise (stopSignal);
    }

    std::atomic<bool> handlerEntered { false };

    void endOnceNoCommitIsHalfDone (int)
    {
        handlerEntered = true;
        KvRegularFile::waitForCommits();
        ::_exit (7);
    }

    /** The signal goes to the process: the committing thread holds it off, so another thread
        takes it, and the commit goes on only once that thread's handler runs. */
    void signalAnotherThreadAtTheChosenStep (int stepsDone)
    {
        if (stepsDone != stopAtStep)
            return;

        ::kill (::getpid(), SIGUSR1);
        for (int waited = 0; waited < 60000 && ! handlerEntered; ++waited)
            ::usleep (1000);
    }
}

TEST (RegularFileStaged, OutputsArePutInPlaceAllOrNone)
{
    // An old file, a new one and another old one: the third fails at its rename, after the first
    // two were put in place. What stood before must stand again, and nothing else. Both ways of
    // keeping a temporary: unnamed, and named where the file system has no unnamed files.
    enum class Breakage { none, temporaryRemoved, folderInTheWay };
    struct Case { bool named; Breakage breakage; };
    const Case cases[] = { { false, Breakage::none }, { false, Breakage::folderInTheWay },
                           { true, Breakage::none }, { true, Breakage::temporaryRemoved }, { true, Breakage::folderInTheWay } };

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.named ? "named, " : "unnamed, ") + juce::String ((int) c.breakage);
        std::optional<KvRegularFile::PlainFileSystemForTesting> named;
        if (c.named)
            named.emplace();

        Folder folder;
        const auto a = folder.add ("a.mid", "old a", 0640);
        const auto n = folder.root.getChildFile ("n.txt");
        const auto b = folder.add ("b.state", "old b");

        std::vector<std::unique_ptr<KvRegularFile::Staged>> staged;
        for (const auto& [file, text] : { std::pair { a, "new a" }, { n, "new n" }, { b, "new b" } })
        {
            staged.push_back (std::make_unique<KvRegularFile::Staged> (file));
            *staged.back() << text;
            ASSERT_TRUE (staged.back()->finish().wasOk()) << what;
        }

        // Nothing has changed yet; named temporaries are the only entries beside the targets.
        for (auto* name : { "a.mid", "n.txt", "b.state" })
            EXPECT_EQ (folder.temporariesOf (name).size(), c.named ? 1 : 0) << what << ": " << name;
        if (! c.named)
        {
            EXPECT_EQ (folder.contents(), "a.mid=old a, b.state=old b") << what;
        }

        if (c.breakage == Breakage::temporaryRemoved)
        {
            for (auto& t : folder.temporariesOf ("b.state"))
                t.deleteFile();
        }
        else if (c.breakage == Breakage::folderInTheWay)
        {
            ASSERT_TRUE (b.deleteFile());
            ASSERT_TRUE (b.getChildFile ("inside").createDirectory());
        }

        const auto result = KvRegularFile::commitTogether ({ staged[0].get(), staged[1].get(), staged[2].get() });

        // Checked before the Staged files go: a failed commit leaves nothing for them to remove.
        switch (c.breakage)
        {
            case Breakage::none:
                EXPECT_TRUE (result.wasOk()) << what << ": " << result.getErrorMessage();
                EXPECT_EQ (folder.contents(), "a.mid=new a, b.state=new b, n.txt=new n") << what;
                EXPECT_EQ (modeOf (a), (mode_t) 0640) << what;
                break;

            case Breakage::temporaryRemoved:
                EXPECT_EQ (result.getErrorMessage(), "No such file or directory") << what;
                EXPECT_EQ (folder.contents(), "a.mid=old a, b.state=old b") << what;
                EXPECT_EQ (modeOf (a), (mode_t) 0640) << what;
                break;

            case Breakage::folderInTheWay:
                EXPECT_EQ (result.getErrorMessage(), "Is a directory") << what;
                EXPECT_EQ (folder.contents(), "a.mid=old a, b.state/") << what;
                break;
        }

        staged.clear();
        EXPECT_EQ (folder.contents().contains ("=new"), c.breakage == Breakage::none) << what;
    }
}

TEST (RegularFileStaged, AnUnnamedTemporaryIsNamedOnlyOnceItIsInPlace)
{
    // A process killed while it writes (SIGKILL, a power cut) must leave no entry beside the
    // target: where the file system has unnamed files, none appears until the commit.
    Folder folder;
    const int probe = ::open (folder.root.getFullPathName().toRawUTF8(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0)
        GTEST_SKIP() << "this file system has no unnamed files (" << std::strerror (errno) << ")";
    ::close (probe);

    const auto old = folder.add ("a.mid", "old a", 0600);
    const auto fresh = folder.root.getChildFile ("b.txt");
    {
        KvRegularFile::Staged replacing (old), creating (fresh);
        const juce::String line ("0123456789abcdef\n");
        for (int i = 0; i < 20000; ++i)
            replacing << line;
        creating << "new b";
        EXPECT_EQ (folder.contents(), "a.mid=old a");
        ASSERT_TRUE (replacing.finish().wasOk());
        ASSERT_TRUE (creating.finish().wasOk());
        EXPECT_EQ (folder.contents(), "a.mid=old a") << "finished, not committed";
        ASSERT_TRUE (KvRegularFile::commitTogether ({ &replacing, &creating }).wasOk());
        EXPECT_EQ (old.getSize(), 20000 * 17);
        EXPECT_EQ (modeOf (old), (mode_t) 0600) << "the old file's permissions";
        EXPECT_EQ (fresh.loadFileAsString(), "new b");
    }
    EXPECT_EQ (folder.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2);
    EXPECT_EQ (folder.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2) << folder.contents().substring (0, 200);

    // Replaced alone, too, and nothing is named until then.
    {
        KvRegularFile::Staged dropped (fresh);
        dropped << "never";
        ASSERT_TRUE (dropped.finish().wasOk());
        EXPECT_EQ (folder.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
    }
    EXPECT_EQ (fresh.loadFileAsString(), "new b") << "a Staged never committed changes nothing";
    EXPECT_TRUE (KvRegularFile::replaceWithText (fresh, "newer b").wasOk());
    EXPECT_EQ (fresh.loadFileAsString(), "newer b");
    EXPECT_EQ (folder.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

TEST (RegularFileStaged, WritesOfAnySizeAndGoingBackToFillInALength)
{
    Folder folder;
    const auto target = folder.add ("big.bin", "old");

    juce::MemoryOutputStream expected;
    {
        KvRegularFile::Staged staged (target);
        staged.writeIntBigEndian (0);
        expected.writeIntBigEndian (0);
        juce::Random random (3);
        for (int piece = 0; piece < 200; ++piece)
        {
            juce::MemoryBlock bytes ((size_t) random.nextInt (3000));
            random.fillBitsRandomly (bytes.getData(), bytes.getSize());
            staged.write (bytes.getData(), bytes.getSize());
            expected.write (bytes.getData(), bytes.getSize());
        }

        const auto end = staged.getPosition();
        ASSERT_TRUE (staged.setPosition (0));
        staged.writeIntBigEndian ((int) end);
        ASSERT_TRUE (staged.setPosition (end));
        expected.setPosition (0);
        expected.writeIntBigEndian ((int) end);
        expected.setPosition (end);

        ASSERT_TRUE (staged.finish().wasOk());
        ASSERT_TRUE (KvRegularFile::commitTogether ({ &staged }).wasOk());
    }

    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_GT (written.getSize(), (size_t) 1 << 17) << "more than one buffer";
    EXPECT_TRUE (written == expected.getMemoryBlock());
    EXPECT_FALSE (folder.contents().contains (",")) << folder.contents();

    // Only within what was written; a failure sticks and nothing is put in place.
    KvRegularFile::Staged staged (target);
    staged << "abc";
    EXPECT_FALSE (staged.setPosition (4));
    EXPECT_FALSE (staged.write ("x", 1));
    EXPECT_EQ (staged.finish().getErrorMessage(), "Invalid argument");
    EXPECT_TRUE (KvRegularFile::commitTogether ({ &staged }).failed());
    juce::MemoryBlock after;
    ASSERT_TRUE (target.loadFileAsData (after));
    EXPECT_TRUE (after == expected.getMemoryBlock());
}

TEST (RegularFileStaged, AFileSizeLimitFailsTheWriteAndLeavesNothing)
{
    Folder folder;
    const auto old = folder.add ("a.mid", "old a");
    const auto fresh = folder.root.getChildFile ("b.txt");

    const auto outcome = kvz::test::runInChild ([&]
    {
        KvRegularFile::Staged small (old), large (fresh);
        small << "new a";
        const juce::String line ("0123456789abcdef\n");
        for (int i = 0; i < 1000; ++i)
            large << line;

        const auto smallDone = small.finish(), largeDone = large.finish();
        const auto committed = KvRegularFile::commitTogether ({ &small, &large });
        return smallDone.getErrorMessage() + "|" + largeDone.getErrorMessage() + "|" + committed.getErrorMessage();
    }, 4096);

    EXPECT_EQ (outcome, "|File too large|File too large");
    EXPECT_EQ (folder.contents(), "a.mid=old a");
}

TEST (RegularFileStaged, AFailedCommitInAStickyFolderLeavesNothingBesideAnotherUsersFile)
{
    // A /tmp-like folder: anyone may add files, only a file's owner may remove or replace it.
    // Another user's writable file at the path is not replaced, so the commit fails; nothing
    // made on the way may stay (a hard link of that file made there would be its owner's, and
    // could never be removed by the writer).
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make one user's file and write beside it as another";

    kvz::test::StickyFolder sticky;
    ASSERT_TRUE (sticky.made);
    const auto owner = kvz::test::StickyFolder::owner, writer = kvz::test::StickyFolder::otherUser;
    const auto& shared = sticky.shared;
    const auto theirs = sticky.addOwnersFile ("theirs.mid", "theirs");
    ASSERT_TRUE (theirs.existsAsFile());
    const auto mine = shared.getChildFile ("mine.txt");

    const auto outcome = kvz::test::runInChild ([&]
    {
        if (::setgroups (0, nullptr) != 0 || ::setgid (writer) != 0 || ::setuid (writer) != 0)
            return "cannot become another user: " + juce::String (std::strerror (errno));

        juce::StringArray results;
        for (const bool named : { false, true })
        {
            std::optional<KvRegularFile::PlainFileSystemForTesting> forced;
            if (named)
                forced.emplace();

            results.add (KvRegularFile::replaceWithText (theirs, "mine").getErrorMessage());

            // A new file put in place first, then undone.
            KvRegularFile::Staged fresh (mine), replacing (theirs);
            fresh << "mine";
            replacing << "mine";
            fresh.finish();
            replacing.finish();
            results.add (KvRegularFile::commitTogether ({ &fresh, &replacing }).getErrorMessage());
        }

        return results.joinIntoString ("|");
    });

    if (outcome.startsWith ("cannot become"))
        GTEST_SKIP() << outcome;

    const auto refused = "The file " + theirs.getFullPathName() + " is in a sticky folder others may write, and belongs neither to this user nor to the folder's owner:"
                         " only its owner may replace it";
    EXPECT_EQ (outcome, refused + "|" + refused + "|" + refused + "|" + refused);
    EXPECT_EQ (contentsOf (shared), "theirs.mid=theirs");
    struct stat info {};
    EXPECT_EQ (::stat (theirs.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_uid, owner);
}

TEST (RegularFileStaged, AKillAtEachStepOfACommitLeavesWhatTheReadmeSays)
{
    // Three old outputs replaced together, the process killed (SIGKILL, which nothing can hold
    // off) after each step of the commit. The outputs are new up to the one being put in place
    // and old after it; a hidden name beside an output holds its new content just before the
    // swap and its old content after, until the old ones are removed at the end. Where the file
    // system cannot swap, the temporaries are named from the start and the output being put in
    // place is missing between the rename of the old file aside and that of the new one.
    // findLeftovers() names every hidden name left.
    // Each output: what stands at its name ("-": nothing), then "+" and what each hidden name holds.
    struct Case { bool plain; int step; const char* outputs[3]; };
    const Case cases[] = {
        { false, 1,  { "old +new", "old",      "old" } },
        { false, 2,  { "new +old", "old",      "old" } },
        { false, 3,  { "new +old", "old +new", "old" } },
        { false, 4,  { "new +old", "new +old", "old" } },
        { false, 5,  { "new +old", "new +old", "old +new" } },
        { false, 6,  { "new +old", "new +old", "new +old" } },
        { false, 7,  { "new",      "new +old", "new +old" } },
        { false, 8,  { "new",      "new",      "new +old" } },
        { false, 9,  { "new",      "new",      "new" } },
        { false, 10, { "new",      "new",      "new" } },     // no tenth step: the commit ends
        { true,  1,  { "- +new +old", "old +new",    "old +new" } },
        { true,  2,  { "new +old",    "old +new",    "old +new" } },
        { true,  3,  { "new +old",    "- +new +old", "old +new" } },
        { true,  4,  { "new +old",    "new +old",    "old +new" } },
        { true,  5,  { "new +old",    "new +old",    "- +new +old" } },
        { true,  6,  { "new +old",    "new +old",    "new +old" } },
        { true,  7,  { "new",         "new +old",    "new +old" } },
        { true,  9,  { "new",         "new",         "new" } },
        { true,  10, { "new",         "new",         "new" } },
    };

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.plain ? "without swaps or unnamed files" : "with both") + ", step " + juce::String (c.step);
        Folder folder;
        for (auto* name : outputNames)
            folder.add (name, juce::String ("old ") + name);

        stopAtStep = c.step;
        stopSignal = SIGKILL;
        const int status = commitThreeInAChild (folder, c.plain, raiseAtTheChosenStep);
        if (c.step <= 9)
        {
            EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL) << what << ": status " << status;
        }
        else
        {
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << what << ": status " << status;
        }

        juce::StringArray expected;
        for (int i = 0; i < 3; ++i)
        {
            const juce::String name (outputNames[i]);
            auto parts = juce::StringArray::fromTokens (c.outputs[i], " ", "");
            if (parts[0] != "-")
                expected.add (name + "=" + parts[0] + " " + name);

            juce::StringArray hidden;
            for (int p = 1; p < parts.size(); ++p)
            {
                expected.add ("." + name + ".*=" + parts[p].substring (1) + " " + name);
                hidden.add (parts[p].substring (1) + " " + name);
            }

            juce::StringArray found;
            for (const auto& path : KvRegularFile::findLeftovers (folder.root.getChildFile (name)))
            {
                EXPECT_TRUE (path.startsWith (folder.root.getFullPathName() + "/." + name + ".")) << what << ": " << path;
                found.add (juce::File (path).loadFileAsString());
            }
            hidden.sort (false);
            found.sort (false);
            EXPECT_EQ (found, hidden) << what << ": the leftovers of " << name;
        }

        expected.sort (false);
        EXPECT_EQ (contentsWithHiddenNames (folder.root), expected.joinIntoString (", ")) << what;
        if (HasFailure())
            return;
    }
}

TEST (RegularFileStaged, ASignalInsideACommitEndsTheProcessOnlyOnceTheCommitIsDone)
{
    // SIGTERM at any step, to the committing thread: held off until every output is in place
    // and every hidden name gone, then it ends the process as usual. A handler on another thread
    // that ends the process waits for the commit first (waitForCommits()).
    const juce::String allNew ("a.mid=new a.mid, b.txt=new b.txt, c.state=new c.state");

    for (const bool plain : { false, true })
        for (const int step : { 1, 2, 5, 8, 9 })
        {
            const auto what = juce::String (plain ? "without swaps, " : "") + "step " + juce::String (step);
            {
                Folder folder;
                for (auto* name : outputNames)
                    folder.add (name, juce::String ("old ") + name);

                stopAtStep = step;
                stopSignal = SIGTERM;
                const int status = commitThreeInAChild (folder, plain, raiseAtTheChosenStep, []
                {
                    // As a program starts: SIGTERM ends it, whatever the test process was started with.
                    std::signal (SIGTERM, SIG_DFL);
                    sigset_t term;
                    sigemptyset (&term);
                    sigaddset (&term, SIGTERM);
                    ::pthread_sigmask (SIG_UNBLOCK, &term, nullptr);
                });
                EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGTERM) << what << ": status " << status;
                EXPECT_EQ (contentsWithHiddenNames (folder.root), allNew) << what;
            }
            {
                Folder folder;
                for (auto* name : outputNames)
                    folder.add (name, juce::String ("old ") + name);

                stopAtStep = step;
                const int status = commitThreeInAChild (folder, plain, signalAnotherThreadAtTheChosenStep, []
                {
                    struct sigaction action {};
                    action.sa_handler = endOnceNoCommitIsHalfDone;
                    sigemptyset (&action.sa_mask);
                    ::sigaction (SIGUSR1, &action, nullptr);
                    sigset_t usr1;
                    sigemptyset (&usr1);
                    sigaddset (&usr1, SIGUSR1);
                    ::pthread_sigmask (SIG_UNBLOCK, &usr1, nullptr);
                    std::thread ([] { for (;;) ::pause(); }).detach();
                }, true);
                EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 7) << what << " (another thread): status " << status;
                EXPECT_EQ (contentsWithHiddenNames (folder.root), allNew) << what << " (another thread)";
            }

            // A commit that lets the signal through on its own thread never ends: once is enough.
            if (HasFailure())
                return;
        }
}
