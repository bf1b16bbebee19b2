#include "ChildProcessSupport.h"
#include "PluginMenuTestSupport.h"
#include "StateTestHelpers.h"
#include "editor/KvDialogProcess.h"
#include <cerrno>
#include <csignal>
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
    // A host killed (SIGKILL) while its dialog is open: the dialog goes with it.
    behave ("exec sleep 60\n");

    kvz::test::ForkedChild host ([&]
    {
        KvDialogProcess dialog;
        if (! start (dialog))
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

TEST_F (DialogProcess, TheStatusIsKnownWhereTheHostTakesItsChildren)
{
    // A host that ignores SIGCHLD (its children are reaped by the kernel) or reaps every child
    // in its handler: the exit status still comes through the supervisor.
    struct Host { const char* what; void (*handler) (int); };
    const Host hosts[] = {
        { "SIGCHLD ignored", SIG_IGN },
        { "every child reaped", [] (int) { while (::waitpid (-1, nullptr, WNOHANG) > 0) {} } },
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
