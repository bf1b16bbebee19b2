// What a run of the built kvzentra-host leaves in its folder when it ends any other way than by
// finishing: stopped by a signal, killed, or failed at its commit. Either what stood before, or
// every new output whole; never a temporary file of its own.

#include "ChildProcessSupport.h"
#include "SharedFolderSupport.h"
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
    using kvz::test::contentsOf;

    struct Ended
    {
        int exitCode = -1;      // -1: not exited
        int signal = 0;         // the signal that ended it
        bool timedOut = false;
    };

    /** kvzentra-host started in a folder, its standard output and error going to files outside
        it. As another user (uid > 0), with HOME and the XDG folders in home. */
    class HostProcess
    {
    public:
        HostProcess (const juce::File& folder, const juce::StringArray& arguments, const juce::File& standardOutput,
                     const juce::File& standardError, uid_t user = 0, const juce::File& home = {})
        {
            std::vector<std::string> strings { KVZ_HOST_COMMAND };
            for (auto& a : arguments)
                strings.push_back (a.toStdString());
            std::vector<char*> argv;
            for (auto& s : strings)
                argv.push_back (s.data());
            argv.push_back (nullptr);

            std::vector<std::string> environment;
            for (auto** e = environ; *e != nullptr; ++e)
                if (user == 0 || (std::strncmp (*e, "HOME=", 5) != 0 && std::strncmp (*e, "XDG_", 4) != 0))
                    environment.emplace_back (*e);
            if (user != 0)
                for (auto* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
                    environment.push_back (std::string (name) + "=" + home.getFullPathName().toStdString());
            std::vector<char*> envp;
            for (auto& e : environment)
                envp.push_back (e.data());
            envp.push_back (nullptr);

            // Nothing of an earlier run may be taken for this one's.
            standardOutput.deleteFile();
            standardError.deleteFile();

            const auto folderPath = folder.getFullPathName().toStdString();
            const auto outputPath = standardOutput.getFullPathName().toStdString();
            const auto errorPath = standardError.getFullPathName().toStdString();

            // Between fork and exec only async-signal-safe calls: the test process has other threads.
            const kvz::test::SignalsHeldForFork held;
            pid = ::fork();
            if (pid == 0)
            {
                // No core file: SIGQUIT's default would write one into the folder.
                const rlimit noCore { 0, 0 };
                const int out = ::open (outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                const int err = ::open (errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                if (out < 0 || err < 0 || ::dup2 (out, 1) < 0 || ::dup2 (err, 2) < 0 || ::chdir (folderPath.c_str()) != 0
                     || ::setrlimit (RLIMIT_CORE, &noCore) != 0)
                    ::_exit (126);
                if (user != 0 && (::setgroups (0, nullptr) != 0 || ::setgid (user) != 0 || ::setuid (user) != 0))
                    ::_exit (125);
                kvz::test::restoreDefaultSignals();
                ::execve (argv[0], argv.data(), envp.data());
                ::_exit (127);
            }
        }

        ~HostProcess()
        {
            if (pid > 0 && ! ended)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
        }

        /** Waits (bounded) until the condition holds or the process has ended; true if it holds. */
        bool waitUntil (const std::function<bool()>& condition)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
            while (std::chrono::steady_clock::now() < deadline)
            {
                if (condition())
                    return true;
                siginfo_t info {};
                if (::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
                    return false;
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            return false;
        }

        Ended wait()
        {
            Ended result;
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
            while (::waitpid (pid, &status, WNOHANG) == 0)
            {
                if (std::chrono::steady_clock::now() > deadline)
                {
                    ::kill (pid, SIGKILL);
                    ::waitpid (pid, &status, 0);
                    result.timedOut = true;
                    break;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }

            ended = true;
            result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            result.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
            return result;
        }

        pid_t pid = -1;

    private:
        bool ended = false;
    };

    class HostLeftover : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            root = juce::File::createTempFile ("kvz-host-leftover");
            folder = root.getChildFile ("songs");
            ASSERT_TRUE (folder.createDirectory());
        }

        void TearDown() override    { root.deleteRecursively(); }

        juce::File root, folder;
        juce::File standardOutput() const    { return root.getChildFile ("stdout.txt"); }
        juce::File standardError() const     { return root.getChildFile ("stderr.txt"); }
    };

    juce::String nameOf (int signalNumber)
    {
        return juce::String (sigabbrev_np (signalNumber) != nullptr ? sigabbrev_np (signalNumber) : "?") + " (" + juce::String (signalNumber) + ")";
    }
}

TEST_F (HostLeftover, ASignalAtAnyMomentLeavesTheFolderAsItWas)
{
    // Old outputs, and a day-long run that replaces them: whichever signal comes, at its start
    // or while the outputs grow, the folder holds what it held and nothing more. SIGKILL cannot
    // be handled: there the temporaries must have had no names to leave.
    ASSERT_TRUE (folder.getChildFile ("day.mid").replaceWithText ("old midi"));
    ASSERT_TRUE (folder.getChildFile ("day.txt").replaceWithText ("old list"));
    const auto before = contentsOf (folder);

    enum class Moment { atStart, whileWriting };
    struct Case { int signalNumber; Moment moment; };
    const Case cases[] = {
        { SIGQUIT, Moment::atStart }, { SIGUSR1, Moment::atStart }, { SIGALRM, Moment::atStart }, { SIGKILL, Moment::atStart },
        { SIGQUIT, Moment::whileWriting }, { SIGUSR1, Moment::whileWriting }, { SIGUSR2, Moment::whileWriting },
        { SIGALRM, Moment::whileWriting }, { SIGVTALRM, Moment::whileWriting }, { SIGPROF, Moment::whileWriting },
        { SIGXCPU, Moment::whileWriting }, { SIGRTMIN, Moment::whileWriting }, { SIGKILL, Moment::whileWriting },
    };

    for (const auto& c : cases)
    {
        const auto what = nameOf (c.signalNumber) + (c.moment == Moment::atStart ? " at the start" : " while writing");
        HostProcess host (folder, { "--quiet", "--tempo", "999", "--seconds", "86400", "--out", "day.mid" },
                          standardOutput(), standardError());
        ASSERT_GT (host.pid, 0);

        if (c.moment == Moment::whileWriting)
        {
            ASSERT_TRUE (host.waitUntil ([&] { return kvz::test::bytesOpenInFolder (host.pid, folder) > 0; })) << what;
        }

        ::kill (host.pid, c.signalNumber);
        const auto ended = host.wait();
        const auto errors = standardError().loadFileAsString();

        ASSERT_FALSE (ended.timedOut) << what;
        if (c.signalNumber == SIGKILL)
        {
            EXPECT_EQ (ended.signal, SIGKILL) << what;
        }
        else if (c.moment == Moment::whileWriting)
        {
            EXPECT_EQ (ended.exitCode, 128 + c.signalNumber) << what << ": " << errors;
            EXPECT_TRUE (errors.contains ("stopped by signal " + juce::String (c.signalNumber) + "; nothing was written")) << what << ": " << errors;
        }
        else
        {
            // Before the host's handler is in place the signal ends it as it ends any program.
            EXPECT_TRUE (ended.exitCode == 128 + c.signalNumber || ended.signal == c.signalNumber) << what << ": " << errors;
        }

        EXPECT_EQ (contentsOf (folder), before) << what;
    }
}

TEST_F (HostLeftover, ASignalWhileTheEventListStreamsSaysWhatReachedStandardOutput)
{
    // The event list on standard output cannot be taken back: the message says how much of it
    // went out, and no file is changed.
    ASSERT_TRUE (folder.getChildFile ("day.mid").replaceWithText ("old midi"));
    const auto before = contentsOf (folder);

    for (const int signalNumber : { SIGQUIT, SIGUSR1, SIGALRM, SIGKILL })
    {
        const auto what = nameOf (signalNumber);
        HostProcess host (folder, { "--quiet", "--tempo", "999", "--seconds", "86400", "--out", "day.mid", "--events", "-" },
                          standardOutput(), standardError());
        ASSERT_GT (host.pid, 0);
        ASSERT_TRUE (host.waitUntil ([&] { return standardOutput().getSize() > 100000; })) << what;

        ::kill (host.pid, signalNumber);
        const auto ended = host.wait();
        const auto errors = standardError().loadFileAsString();
        EXPECT_EQ (contentsOf (folder), before) << what;

        // The header, then one line per event.
        const auto list = standardOutput().loadFileAsString();
        const auto lines = list.length() - list.removeCharacters ("\n").length();
        const auto bytes = standardOutput().getSize();

        if (signalNumber == SIGKILL)
        {
            EXPECT_EQ (ended.signal, SIGKILL) << what;
            continue;
        }

        EXPECT_EQ (ended.exitCode, 128 + signalNumber) << what << ": " << errors;
        const auto expected = "stopped by signal " + juce::String (signalNumber) + "; no file was written; standard output received the event list cut short after "
                              + juce::String (lines - 1) + " whole events (" + juce::String (bytes) + " bytes)";
        EXPECT_TRUE (errors.contains (expected)) << what << ": " << errors << "\nexpected: " << expected;
        EXPECT_FALSE (errors.contains ("nothing was written")) << what;
    }
}

TEST_F (HostLeftover, AFailedRunInAStickyFolderLeavesNothingBesideAnotherUsersFile)
{
    // A shared /tmp-like folder holds another user's writable event list where this run writes
    // its own. Only that user may replace it: the run fails with the file unchanged, and it
    // leaves nothing, however often it is tried (each try once left a link to the file that
    // the runner could not remove).
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make one user's file and run the host as another";

    kvz::test::StickyFolder sticky;
    ASSERT_TRUE (sticky.made);
    const auto owner = kvz::test::StickyFolder::owner, runner = kvz::test::StickyFolder::otherUser;
    const auto& base = sticky.root;
    const auto& shared = sticky.shared;
    const auto home = base.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory());
    ASSERT_EQ (::chown (home.getFullPathName().toRawUTF8(), runner, runner), 0);

    const auto theirs = sticky.addOwnersFile ("song.txt", "their list");
    ASSERT_TRUE (theirs.existsAsFile());
    const auto before = contentsOf (shared);

    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        // The MIDI file is new and put in place first; the event list then fails, and the MIDI
        // file is taken back.
        HostProcess host (shared, { "--quiet", "--bars", "1", "--out", "song.mid" }, base.getChildFile ("stdout.txt"),
                          base.getChildFile ("stderr.txt"), runner, home);
        ASSERT_GT (host.pid, 0);
        const auto ended = host.wait();
        const auto errors = base.getChildFile ("stderr.txt").loadFileAsString();
        // (The build folder may be one that only its owner can enter.)
        if (ended.exitCode == 125 || ended.exitCode == 127)
            GTEST_SKIP() << "cannot run the built host as another user here (exit " << ended.exitCode << ")";

        EXPECT_EQ (ended.exitCode, 1) << attempt << ": " << errors;
        EXPECT_TRUE (errors.contains ("cannot write " + theirs.getFullPathName() + ": Operation not permitted")) << errors;
        EXPECT_EQ (contentsOf (shared), before) << attempt;

        struct stat info {};
        ASSERT_EQ (::stat (theirs.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_uid, owner);
        EXPECT_EQ (info.st_mode & 07777, (mode_t) 0666);
    }
}
