#include "ChildProcessSupport.h"
#include "PluginMenuTestSupport.h"
#include "StateTestHelpers.h"
#include "editor/KvDialogProcess.h"
#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>
#include <cstdio>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

using kvz::menutest::TempFolder;
using kvz::test::ScopedEnv;

extern char** environ;

namespace
{
    bool waitUntil (const std::function<bool()>& condition, double timeoutMs = 30000.0)
    {
        return kvz::guitest::runMessageLoopUntil (condition, timeoutMs);
    }

    /** Gone, or only a zombie waiting for its parent. */
    bool processGone (pid_t pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        return stat.isEmpty() || stat.fromLastOccurrenceOf (")", false, false).trim().startsWithChar ('Z');
    }

    /** The parent's process id (0 when the process is gone). */
    pid_t parentOf (pid_t pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        juce::StringArray fields;
        fields.addTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        fields.removeEmptyStrings();
        return fields.size() > 1 ? (pid_t) fields[1].getIntValue() : 0;
    }

    juce::String programOf (pid_t pid)
    {
        return juce::File ("/proc/" + juce::String (pid) + "/exe").getLinkedTarget().getFullPathName();
    }

    /** This process's children that run this very program: copies of it. */
    juce::StringArray copiesOfThisProcess()
    {
        juce::StringArray copies;
        const auto self = programOf (::getpid());
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false, "*",
                                                                         juce::File::FollowSymlinks::no))
        {
            const auto pid = (pid_t) entry.getFileName().getIntValue();
            if (pid > 0 && parentOf (pid) == ::getpid() && programOf (pid) == self)
                copies.add (entry.getFileName());
        }
        return copies;
    }

    /** The stand-in dialog (see dialog-stand-in.c), running the behaviour script the test
        writes once it has written down how it was started. */
    struct DialogProcess : ::testing::Test
    {
        void behave (const juce::String& script) const
        {
            ASSERT_TRUE (behaviour.replaceWithText ("PATH=/usr/bin:/bin\n" + script, false, false, "\n"));
        }

        bool start (KvDialogProcess& dialog) const
        {
            std::vector<std::string> environment;
            for (auto** entry = environ; *entry != nullptr; ++entry)
                environment.emplace_back (*entry);
            return dialog.start ({ standIn }, std::move (environment));
        }

        /** Waits for the outcome, as the chooser's timer would ask. */
        static std::optional<KvDialogProcess::Outcome> outcomeOf (KvDialogProcess& dialog)
        {
            std::optional<KvDialogProcess::Outcome> outcome;
            waitUntil ([&] { return (outcome = dialog.poll()).has_value(); });
            return outcome;
        }

        pid_t standInPid() const    { return (pid_t) juce::File (args.getFullPathName() + ".pid").loadFileAsString().trim().getIntValue(); }

        TempFolder temp;
        juce::File args { temp.folder.getChildFile ("args") }, behaviour { temp.folder.getChildFile ("behaviour.sh") };
        juce::String standIn { KVZ_DIALOG_STAND_IN };
        ScopedEnv argsVariable { "KVZ_FAKE_ARGS", args.getFullPathName().toRawUTF8() },
                  behaviourVariable { "KVZ_FAKE_BEHAVIOUR", behaviour.getFullPathName().toRawUTF8() };
    };
}

TEST_F (DialogProcess, EndsWithTheHostThatStartedIt)
{
    // A host killed (SIGKILL) while its dialog is open: the dialog goes with it, also where the
    // thread that started it has ended before.
    for (const bool fromEndedThread : { false, true })
    {
        SCOPED_TRACE (fromEndedThread ? "started from a thread that has ended" : "started on the host's main thread");
        args.deleteFile();
        behave ("exec sleep 60\n");

        kvz::test::ForkedChild host ([&]
        {
            KvDialogProcess dialog;
            bool started = false;
            if (fromEndedThread)
                std::thread ([&] { started = start (dialog); }).join();
            else
                started = start (dialog);

            if (! started)
                return juce::String ("not started");

            for (int i = 0; i < 3000 && ! args.existsAsFile(); ++i)
                ::usleep (10000);

            ::kill (::getpid(), SIGKILL);
            return juce::String ("not killed");
        });

        // The host's report pipe ends with the host unless the dialog holds a copy of it.
        const auto before = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (host.finish(), "child failed: status " + juce::String (SIGKILL)) << "the host was killed";
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 30000.0) << "the dialog held the host's descriptors";
        ASSERT_TRUE (args.existsAsFile()) << "the dialog never started";
        const auto pid = standInPid();
        ASSERT_GT (pid, 0);
        EXPECT_TRUE (waitUntil ([&] { return processGone (pid); }, 10000)) << "the dialog outlived its host";
        if (! processGone (pid))
            ::kill (pid, SIGKILL);
    }
}

TEST_F (DialogProcess, RunsAsAProgramOfItsOwnWithNothingBetween)
{
    // While the dialog is open no copy of the host lives: the dialog is the host's own child,
    // and no child of the host runs the host's program.
    behave ("exec sleep 60\n");
    KvDialogProcess dialog;
    ASSERT_TRUE (start (dialog));
    ASSERT_TRUE (waitUntil ([&] { return args.existsAsFile(); }));
    const auto pid = standInPid();
    ASSERT_GT (pid, 0);

    EXPECT_EQ (parentOf (pid), ::getpid()) << "something stands between the host and the dialog";
    EXPECT_NE (programOf (pid), programOf (::getpid()));
    EXPECT_EQ (copiesOfThisProcess(), juce::StringArray()) << "a copy of the host lives beside the dialog";

    dialog.end();
    EXPECT_TRUE (processGone (pid));
}

TEST_F (DialogProcess, ADialogStartedFromAThreadThatEndsLivesOn)
{
    // The thread that asked ends at once; the dialog answers only after that.
    const auto go = temp.folder.getChildFile ("go");
    behave ("while [ ! -e '" + go.getFullPathName() + "' ]; do sleep 0.05; done\nprintf /chosen\nexit 0\n");
    KvDialogProcess dialog;
    bool started = false;
    std::thread ([&] { started = start (dialog); }).join();
    ASSERT_TRUE (started);
    ASSERT_TRUE (waitUntil ([&] { return args.existsAsFile(); }));
    ASSERT_TRUE (go.create());

    const auto outcome = outcomeOf (dialog);
    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ ((int) outcome->kind, (int) KvDialogProcess::Outcome::Kind::exited) << "value " << outcome->value;
    EXPECT_EQ (outcome->value, 0);
    EXPECT_EQ (dialog.output().toString(), "/chosen");
}

TEST_F (DialogProcess, TheStatusIsKnownWhereTheHostTakesItsChildren)
{
    // A host that ignores SIGCHLD (its children are reaped by the kernel), reaps every child in
    // its handler, or has a thread waiting for any child all along: the exit status still comes.
    // The dialog's exec makes it such a host's child like any other; only Linux 6.15 and later
    // keep its status for the pidfd then.
    struct utsname system {};
    ::uname (&system);
    int major = 0, minor = 0;
    std::sscanf (system.release, "%d.%d", &major, &minor);
    if (major < 6 || (major == 6 && minor < 15))
        GTEST_SKIP() << "Linux " << system.release << " keeps no exit status for a pidfd whose process the host collected (6.15 does)";

    struct Host { const char* what; void (*handler) (int); bool reaperThread; };
    const Host hosts[] = {
        { "SIGCHLD ignored",            SIG_IGN,                                                        false },
        { "every child reaped",         [] (int) { while (::waitpid (-1, nullptr, WNOHANG) > 0) {} }, false },
        { "a thread reaping any child", SIG_DFL,                                                        true },
    };
    struct Row { const char* behaviour; KvDialogProcess::Outcome::Kind kind; int value; };
    const Row rows[] = {
        { "printf /chosen; exit 0\n",  KvDialogProcess::Outcome::Kind::exited,         0 },
        { "printf /chosen; exit 2\n",  KvDialogProcess::Outcome::Kind::exited,         2 },
        { "kill -TERM $$\n",           KvDialogProcess::Outcome::Kind::killedBySignal, SIGTERM },
    };


    for (const auto& host : hosts)
    {
        struct sigaction taking {}, before {};
        taking.sa_handler = host.handler;
        sigemptyset (&taking.sa_mask);
        ::sigaction (SIGCHLD, &taking, &before);
        std::atomic<bool> reaping { host.reaperThread };
        std::thread reaper ([&reaping]
        {
            while (reaping)
                if (::waitpid (-1, nullptr, WNOHANG) <= 0)
                    ::usleep (500);
        });

        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (host.what) + ": " + row.behaviour);
            behave (row.behaviour);
            KvDialogProcess dialog;
            ASSERT_TRUE (start (dialog));
            std::optional<KvDialogProcess::Outcome> outcome;
            EXPECT_TRUE (waitUntil ([&] { return (outcome = dialog.poll()).has_value(); }));
            ASSERT_TRUE (outcome.has_value());
            EXPECT_EQ ((int) outcome->kind, (int) row.kind);
            EXPECT_EQ (outcome->value, row.value);
            EXPECT_EQ (dialog.output().toString(), row.kind == KvDialogProcess::Outcome::Kind::exited ? "/chosen" : "");
        }

        reaping = false;
        reaper.join();
        ::sigaction (SIGCHLD, &before, nullptr);
    }
}

TEST_F (DialogProcess, WhatCannotStartIsToldApartFromWhatEnded)
{
    // A script whose interpreter is missing, and a file that is not executable: no dialog runs.
    const auto script = temp.add ("broken", "#!/nonexistent/interpreter\n");
    ASSERT_TRUE (script.setExecutePermission (true));
    const auto plain = temp.add ("plain", "not a program\n");

    for (const auto& [program, error] : { std::pair<juce::File, int> { script, ENOENT }, { plain, EACCES } })
    {
        SCOPED_TRACE (program.getFileName());
        standIn = program.getFullPathName();
        KvDialogProcess dialog;
        ASSERT_TRUE (start (dialog));
        const auto outcome = outcomeOf (dialog);
        ASSERT_TRUE (outcome.has_value());
        EXPECT_EQ ((int) outcome->kind, (int) KvDialogProcess::Outcome::Kind::couldNotStart);
        EXPECT_EQ (outcome->value, error);
    }
}

TEST_F (DialogProcess, ErrorsAreKeptUpToTheirBoundWhileTheDialogGoesOn)
{
    // A dialog that writes far more on its standard error than a pipe holds is never stopped
    // by it; the start of it is kept.
    behave ("head -c 1000000 /dev/zero | tr '\\000' e >&2\nprintf /chosen\nexit 0\n");
    KvDialogProcess dialog;
    ASSERT_TRUE (start (dialog));
    const auto outcome = outcomeOf (dialog);
    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ ((int) outcome->kind, (int) KvDialogProcess::Outcome::Kind::exited);
    EXPECT_EQ (outcome->value, 0);
    EXPECT_EQ (dialog.output().toString(), "/chosen");
    EXPECT_EQ (dialog.errorOutput().getSize(), KvDialogProcess::maxErrorBytes);
}
