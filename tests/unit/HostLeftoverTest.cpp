// What a run of the built kvzentra-host leaves in its folder when it ends any other way than by
// finishing: stopped by a signal, killed, or failed at its commit. Either what stood before, or
// every new output whole; never a temporary file of its own. And how a signal ends it: by the
// signal itself, as a shell expects, unless it was ignored when the run started.

#include "ChildProcessSupport.h"
#include "HostRunSupport.h"
#include "SharedFolderSupport.h"
#include "StateTestHelpers.h"
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    using kvz::test::contentsOf;

    struct Ended
    {
        int exitCode = -1;      // -1: not exited
        int signal = 0;         // the signal that ended it
        bool timedOut = false;
    };

    /** How a program is started, beyond its arguments. */
    struct Start
    {
        std::string program = KVZ_HOST_COMMAND;
        std::vector<int> ignored;       // signals ignored when it starts, as nohup leaves SIGHUP
        int standardOutput = -1;        // a descriptor given as its standard output instead of the file
        bool ownGroup = false;          // a process group of its own, as a shell's foreground job has
        bool traced = false;            // stopped at its start for the test to trace (PTRACE_TRACEME)
    };

    /** kvzentra-host (or the program of start) started in a folder, its standard output and error
        going to files outside it. As another user (uid > 0), with HOME and the XDG folders in home. */
    class HostProcess
    {
    public:
        HostProcess (const juce::File& folder, const juce::StringArray& arguments, const juce::File& standardOutput,
                     const juce::File& standardError, uid_t user = 0, const juce::File& home = {}, const Start& start = {})
        {
            std::vector<std::string> strings { start.program };
            for (auto& a : arguments)
                strings.push_back (a.toStdString());
            auto argv = kvz::test::execArray (strings);
            auto environment = kvz::test::environmentFor (user, home);
            auto envp = kvz::test::execArray (environment);

            // Nothing of an earlier run may be taken for this one's.
            standardOutput.deleteFile();
            standardError.deleteFile();

            const auto folderPath = folder.getFullPathName().toStdString();
            const auto outputPath = standardOutput.getFullPathName().toStdString();
            const auto errorPath = standardError.getFullPathName().toStdString();

            ownGroup = start.ownGroup;

            // Between fork and exec only async-signal-safe calls: the test process has other threads.
            const kvz::test::SignalsHeldForFork held;
            pid = ::fork();
            if (pid == 0)
            {
                // No core file: SIGQUIT's default would write one into the folder.
                const rlimit noCore { 0, 0 };
                const int out = start.standardOutput >= 0 ? start.standardOutput : ::open (outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                const int err = ::open (errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                if (out < 0 || err < 0 || ::dup2 (out, 1) < 0 || ::dup2 (err, 2) < 0 || ::chdir (folderPath.c_str()) != 0
                     || ::setrlimit (RLIMIT_CORE, &noCore) != 0)
                    ::_exit (126);
                if (user != 0 && (::setgroups (0, nullptr) != 0 || ::setgid (user) != 0 || ::setuid (user) != 0))
                    ::_exit (125);
                if (start.ownGroup && ::setpgid (0, 0) != 0)
                    ::_exit (124);
                kvz::test::restoreDefaultSignals();
                for (const int s : start.ignored)
                    ::signal (s, SIG_IGN);
                if (start.traced && ::ptrace (PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                    ::_exit (123);
                ::execve (argv[0], argv.data(), envp.data());
                ::_exit (127);
            }
        }

        ~HostProcess()
        {
            if (pid > 0 && ! ended)
            {
                ::kill (ownGroup ? -pid : pid, SIGKILL);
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

        Ended wait (std::chrono::seconds bound = std::chrono::seconds (120))
        {
            Ended result;
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + bound;
            while (::waitpid (pid, &status, WNOHANG) == 0)
            {
                if (std::chrono::steady_clock::now() > deadline)
                {
                    ::kill (ownGroup ? -pid : pid, SIGKILL);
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
        bool ownGroup = false;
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

    /** A process whose parent is the one given (the run a shell started), or -1 while there is none. */
    pid_t childOf (pid_t parent)
    {
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
        {
            const auto stat = entry.getChildFile ("stat").loadFileAsString();
            // "pid (name) state ppid ...": the name may hold spaces and parentheses.
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
            if (fields.size() > 2 && fields[2].getIntValue() == parent)
                return (pid_t) entry.getFileName().getIntValue();
        }
        return -1;
    }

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
    const auto oldFiles = kvz::test::filesIn (folder);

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

        // While writing: once its own temporaries are open. The walk holds the old outputs open
        // before that, when a signal still comes at the start.
        if (c.moment == Moment::whileWriting)
        {
            ASSERT_TRUE (host.waitUntil ([&] { return kvz::test::writesOwnFileInFolder (host.pid, folder, oldFiles); }))
                << what << ": " << kvz::test::describeDescriptorsInFolder (host.pid, folder, oldFiles) << "; "
                << standardError().loadFileAsString();
        }

        ::kill (host.pid, c.signalNumber);
        const auto ended = host.wait();
        const auto errors = standardError().loadFileAsString();

        // Whatever it cleared up first, the host ends by the signal itself, as its parent expects.
        ASSERT_FALSE (ended.timedOut) << what;
        EXPECT_EQ (ended.signal, c.signalNumber) << what << ": exit code " << ended.exitCode << ": " << errors;
        if (c.signalNumber != SIGKILL && c.moment == Moment::whileWriting)
        {
            EXPECT_TRUE (errors.contains ("stopped by signal " + juce::String (c.signalNumber) + "; nothing was written")) << what << ": " << errors;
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

        EXPECT_EQ (ended.signal, signalNumber) << what << ": exit code " << ended.exitCode << ": " << errors;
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
        // The MIDI file would be new; the event list is refused before the run, so neither is
        // written.
        HostProcess host (shared, { "--quiet", "--bars", "1", "--out", "song.mid" }, base.getChildFile ("stdout.txt"),
                          base.getChildFile ("stderr.txt"), runner, home);
        ASSERT_GT (host.pid, 0);
        const auto ended = host.wait();
        const auto errors = base.getChildFile ("stderr.txt").loadFileAsString();
        // (The build folder may be one that only its owner can enter.)
        if (ended.exitCode == 125 || ended.exitCode == 127)
            GTEST_SKIP() << "cannot run the built host as another user here (exit " << ended.exitCode << ")";

        EXPECT_EQ (ended.exitCode, 1) << attempt << ": " << errors;
        EXPECT_TRUE (errors.contains ("cannot write song.txt: The file song.txt is in a sticky folder others may write, and belongs neither to this user"
                                      " nor to the folder's owner")) << errors;
        EXPECT_EQ (contentsOf (shared), before) << attempt;

        struct stat info {};
        ASSERT_EQ (::stat (theirs.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_uid, owner);
        EXPECT_EQ (info.st_mode & 07777, (mode_t) 0666);
    }
}

TEST_F (HostLeftover, ASignalIgnoredWhenTheHostStartedStaysIgnored)
{
    // nohup leaves SIGHUP ignored, a script's background job SIGINT and SIGQUIT: the run goes on
    // through them and writes what an undisturbed run writes.
    const juce::StringArray arguments { "--quiet", "--tempo", "999", "--seconds", "7200", "--out", "day.mid" };
    {
        HostProcess undisturbed (folder, arguments, standardOutput(), standardError());
        const auto ended = undisturbed.wait();
        ASSERT_EQ (ended.exitCode, 0) << standardError().loadFileAsString();
    }
    juce::MemoryBlock expectedMidi, expectedList;
    ASSERT_TRUE (folder.getChildFile ("day.mid").loadFileAsData (expectedMidi));
    ASSERT_TRUE (folder.getChildFile ("day.txt").loadFileAsData (expectedList));
    ASSERT_GT (expectedList.getSize(), 100000u);

    struct Case { const char* what; std::vector<int> ignored; };
    const Case cases[] = {
        { "under nohup", { SIGHUP } },
        { "as a script's background job", { SIGINT, SIGQUIT } },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (folder.getChildFile ("day.mid").replaceWithText ("old midi"));
        ASSERT_TRUE (folder.getChildFile ("day.txt").replaceWithText ("old list"));
        const auto oldFiles = kvz::test::filesIn (folder);

        Start start;
        start.ignored = c.ignored;
        HostProcess host (folder, arguments, standardOutput(), standardError(), 0, {}, start);
        ASSERT_GT (host.pid, 0);
        ASSERT_TRUE (host.waitUntil ([&] { return kvz::test::writesOwnFileInFolder (host.pid, folder, oldFiles); }))
            << c.what << ": " << kvz::test::describeDescriptorsInFolder (host.pid, folder, oldFiles) << "; "
            << standardError().loadFileAsString();

        for (const int signalNumber : c.ignored)
            ::kill (host.pid, signalNumber);

        const auto ended = host.wait();
        const auto errors = standardError().loadFileAsString();
        ASSERT_FALSE (ended.timedOut) << c.what;
        EXPECT_EQ (ended.signal, 0) << c.what << ": " << errors;
        EXPECT_EQ (ended.exitCode, 0) << c.what << ": " << errors;
        EXPECT_EQ (errors, "") << c.what;

        juce::MemoryBlock midi, list;
        EXPECT_TRUE (folder.getChildFile ("day.mid").loadFileAsData (midi) && midi == expectedMidi) << c.what;
        EXPECT_TRUE (folder.getChildFile ("day.txt").loadFileAsData (list) && list == expectedList) << c.what;
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << c.what << ": " << contentsOf (folder);
    }
}

TEST_F (HostLeftover, CtrlCStopsAShellLoopOfRunsAtTheFirst)
{
    // A terminal sends Ctrl-C to the whole foreground job: the shell and the run it waits for.
    // bash stops its loop only when the run was ended by the signal; one that exited instead
    // (with 130, say) is taken to have handled it, and the loop goes on.
    if (! juce::File ("/bin/bash").existsAsFile())
        GTEST_SKIP() << "no /bin/bash to run the loop";

    ASSERT_TRUE (folder.getChildFile ("day.mid").replaceWithText ("old midi"));
    const auto before = contentsOf (folder);

    const juce::String script = "for i in 1 2 3; do echo \"run $i\"; '" + juce::String (KVZ_HOST_COMMAND)
                              + "' --quiet --tempo 999 --seconds 86400 --out day.mid; done; echo after";
    Start start;
    start.program = "/bin/bash";
    start.ownGroup = true;
    HostProcess shell (folder, { "-c", script }, standardOutput(), standardError(), 0, {}, start);
    ASSERT_GT (shell.pid, 0);

    const auto oldFiles = kvz::test::filesIn (folder);
    pid_t run = -1;
    ASSERT_TRUE (shell.waitUntil ([&]
    {
        run = childOf (shell.pid);
        return run > 0 && kvz::test::writesOwnFileInFolder (run, folder, oldFiles);
    })) << (run > 0 ? kvz::test::describeDescriptorsInFolder (run, folder, oldFiles) : juce::String ("no run started by the shell"))
        << "; " << standardError().loadFileAsString();

    ::kill (-shell.pid, SIGINT);
    const auto ended = shell.wait();
    const auto errors = standardError().loadFileAsString();

    ASSERT_FALSE (ended.timedOut);
    EXPECT_EQ (ended.signal, SIGINT) << "exit code " << ended.exitCode << ": " << errors;
    EXPECT_EQ (standardOutput().loadFileAsString(), "run 1\n") << errors;
    EXPECT_TRUE (errors.contains ("stopped by signal 2; nothing was written")) << errors;
    EXPECT_EQ (contentsOf (folder), before);
}

TEST_F (HostLeftover, OneSignalEndsARunWhoseStandardOutputNobodyReads)
{
    // A pager at a full screen reads nothing: the event list fills the pipe and the host waits to
    // write. One signal must end it all the same, as any other run.
    ASSERT_TRUE (folder.getChildFile ("day.mid").replaceWithText ("old midi"));
    const auto before = contentsOf (folder);

    for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP })
    {
        const auto what = nameOf (signalNumber);
        int ends[2];
        ASSERT_EQ (::pipe2 (ends, O_CLOEXEC), 0);
        const int capacity = ::fcntl (ends[0], F_GETPIPE_SZ);
        ASSERT_GT (capacity, 0);

        Start start;
        start.standardOutput = ends[1];
        HostProcess host (folder, { "--quiet", "--tempo", "999", "--seconds", "86400", "--out", "day.mid", "--events", "-" },
                          standardOutput(), standardError(), 0, {}, start);
        ::close (ends[1]);
        ASSERT_GT (host.pid, 0);

        // Stalled: the pipe holds much and has held the same for a while.
        int held = -1, still = 0;
        const bool stalled = host.waitUntil ([&]
        {
            int now = 0;
            ::ioctl (ends[0], FIONREAD, &now);
            still = now == held && now >= capacity / 2 ? still + 1 : 0;
            held = now;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            return still >= 6;
        });

        const auto sent = std::chrono::steady_clock::now();
        ::kill (host.pid, signalNumber);
        const auto ended = host.wait (std::chrono::seconds (20));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - sent).count();
        const auto errors = standardError().loadFileAsString();
        ::close (ends[0]);

        ASSERT_TRUE (stalled) << what << ": " << errors;
        EXPECT_FALSE (ended.timedOut) << what << ": still running " << took << " ms after one signal";
        EXPECT_EQ (ended.signal, signalNumber) << what << ": exit code " << ended.exitCode << ": " << errors;
        EXPECT_TRUE (errors.contains ("stopped by signal " + juce::String (signalNumber) + "; no file was written")) << what << ": " << errors;
        EXPECT_EQ (contentsOf (folder), before) << what;

        if (! ended.timedOut)
        {
            std::cout << what << " ended the stalled run after " << took << " ms" << std::endl;
            RecordProperty ("millisecondsToEnd" + juce::String (signalNumber).toStdString(), (int) took);
        }
    }
}

TEST_F (HostLeftover, HiddenFilesLeftByAKilledCommitAreNamedAndKept)
{
    // A run killed while it put its files in place leaves hidden names of the writer's own form
    // beside the outputs, and so does one still writing where temporaries are named. The next run
    // names each, claims no more than their form tells, and removes none: it cannot tell what they
    // hold. Other hidden files are none of its business.
    const juce::String leftovers[] = { ".day.mid.0123abcd", ".day.txt.89abcdef" };
    const juce::String others[] = { ".day.mid.bak", ".hidden", ".day.mid.0123abcg" };
    for (const auto& name : leftovers)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("left " + name));
    for (const auto& name : others)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("other " + name));

    HostProcess host (folder, { "--quiet", "--bars", "1", "--out", "day.mid" }, standardOutput(), standardError());
    const auto ended = host.wait();
    const auto errors = standardError().loadFileAsString();

    ASSERT_FALSE (ended.timedOut);
    EXPECT_EQ (ended.exitCode, 0) << errors;
    EXPECT_TRUE (errors.contains ("kvzentra-host: files that have the form of a temporary file left by a killed or still running writer: ")) << errors;
    EXPECT_FALSE (errors.contains ("earlier run")) << errors;
    EXPECT_TRUE (errors.contains ("(not removed)")) << errors;
    for (const auto& name : leftovers)
    {
        EXPECT_TRUE (errors.contains (name)) << name << ": " << errors;
        EXPECT_EQ (folder.getChildFile (name).loadFileAsString(), "left " + name);
    }
    for (const auto& name : others)
    {
        EXPECT_FALSE (errors.contains (name)) << name << ": " << errors;
        EXPECT_EQ (folder.getChildFile (name).loadFileAsString(), "other " + name);
    }
    EXPECT_GT (folder.getChildFile ("day.txt").getSize(), 100);
}

TEST_F (HostLeftover, CtrlCWhileTheSettingsAreRepairedAtTheStartLeavesNoHiddenName)
{
    // Before outputs begin a signal ends the host at once, but not between the two steps that put
    // the repaired settings file in place (linked under a hidden name, then renamed): the host is
    // held just after the link, Ctrl-C sent, and let go.
    const auto config = root.getChildFile ("config");
    const auto settings = config.getChildFile ("KV-Plugins/KV-ZENTRA_free.settings");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    const juce::String lacking ("<KVZENTRAFREE/>");
    ASSERT_TRUE (settings.replaceWithText (lacking));
    kvz::test::ScopedEnv configHome ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
    const auto before = contentsOf (folder);

    Start start;
    start.traced = true;
    HostProcess host (folder, { "--quiet", "--bars", "1", "--out", "s.mid" }, standardOutput(), standardError(), 0, {}, start);
    ASSERT_GT (host.pid, 0);

    // Only this thread may trace it. Stopped at its exec first.
    int status = 0;
    ASSERT_EQ (::waitpid (host.pid, &status, 0), host.pid);
    if (! WIFSTOPPED (status))
        GTEST_SKIP() << "cannot trace the host here (status " << status << ")";
    ASSERT_EQ (::ptrace (PTRACE_SETOPTIONS, host.pid, nullptr, (void*) (PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)), 0);

    // To the return of its first linkat: the settings' new file linked under its hidden name.
    bool held = false;
    juce::uint64 entered = 0;
    for (int stops = 0; stops < 1000000 && ! held; ++stops)
    {
        const int deliver = WIFSTOPPED (status) && WSTOPSIG (status) != SIGTRAP && WSTOPSIG (status) != (SIGTRAP | 0x80) ? WSTOPSIG (status) : 0;
        if (::ptrace (PTRACE_SYSCALL, host.pid, nullptr, (void*) (intptr_t) deliver) != 0 || ::waitpid (host.pid, &status, 0) != host.pid
             || ! WIFSTOPPED (status))
            break;

        __ptrace_syscall_info info {};
        if (WSTOPSIG (status) != (SIGTRAP | 0x80) || ::ptrace (PTRACE_GET_SYSCALL_INFO, host.pid, (void*) sizeof (info), &info) <= 0)
            continue;

        if (info.op == PTRACE_SYSCALL_INFO_ENTRY)
            entered = info.entry.nr;
        else if (info.op == PTRACE_SYSCALL_INFO_EXIT && entered == SYS_linkat && info.exit.rval == 0)
            held = true;
    }

    if (! held)
    {
        ::kill (host.pid, SIGKILL);
        GTEST_SKIP() << "the settings were not put in place through a link here";
    }

    const auto hiddenNames = [&]
    {
        return settings.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size();
    };
    EXPECT_EQ (hiddenNames(), 1) << "held between the link and the rename";

    ::kill (host.pid, SIGINT);
    ASSERT_EQ (::ptrace (PTRACE_DETACH, host.pid, nullptr, nullptr), 0);
    const auto ended = host.wait();

    EXPECT_EQ (ended.signal, SIGINT) << "exit code " << ended.exitCode << ": " << standardError().loadFileAsString();
    EXPECT_EQ (hiddenNames(), 0) << contentsOf (settings.getParentDirectory());
    const auto text = settings.loadFileAsString();
    EXPECT_TRUE (text == lacking || (text.contains ("window_width=") && text.trimEnd().endsWith ("/>"))) << text;
    EXPECT_EQ (contentsOf (folder), before);
}
