// The command-line host as users run it: the built kvzentra-host, in a process of its own.

#include "StateTestHelpers.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
    struct Outcome
    {
        bool exited = false;        // false: ended by a signal, or never ended
        int exitCode = -1;
        int signal = 0;
        juce::String errors;
    };

    /** Runs kvzentra-host with the arguments in the folder, with a bounded wait: one that does
        not finish in time is killed and reported as not exited. */
    Outcome runHost (const juce::File& folder, const juce::StringArray& arguments)
    {
        const auto errorsFile = folder.getChildFile ("stderr.txt");

        juce::StringArray all { KVZ_HOST_COMMAND };
        all.addArray (arguments);
        std::vector<std::string> strings;
        for (auto& a : all)
            strings.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, errorsFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np (&actions, folder.getFullPathName().toRawUTF8());

        Outcome outcome;
        pid_t pid = 0;
        const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        if (spawned != 0)
        {
            ADD_FAILURE() << "cannot start " << KVZ_HOST_COMMAND;
            return outcome;
        }

        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
        while (waitpid (pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                kill (pid, SIGKILL);
                waitpid (pid, &status, 0);
                outcome.errors = "did not finish in time";
                return outcome;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        outcome.exited = WIFEXITED (status);
        outcome.exitCode = outcome.exited ? WEXITSTATUS (status) : -1;
        outcome.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
        outcome.errors = errorsFile.loadFileAsString();
        return outcome;
    }

    std::vector<int> noteOnNumbers (const juce::File& midiFile)
    {
        juce::FileInputStream in (midiFile);
        juce::MidiFile file;
        std::vector<int> notes;
        if (! in.openedOk() || ! file.readFrom (in))
            return notes;

        for (int t = 0; t < file.getNumTracks(); ++t)
            for (auto* e : *file.getTrack (t))
                if (e->message.isNoteOn())
                    notes.push_back (e->message.getNoteNumber());
        return notes;
    }

    class HostCommand : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = juce::File::createTempFile ("kvz-host-command");
            ASSERT_TRUE (folder.createDirectory());
        }

        void TearDown() override    { folder.deleteRecursively(); }

        juce::File folder;
    };

    // Step 1's knob at pitch class 5 (F) of base note 36: Blues keeps it, Altered, the scale
    // before it, plays E.
    constexpr int bluesNote = 41, alteredNote = 40;
    constexpr const char* stepOneAtF = "zentra_row1_step1note=0.45";
}

TEST_F (HostCommand, ScaleOnTheCommandLineSelectsBlues)
{
    auto outcome = runHost (folder, { "--quiet", "--bars", "1", "--out", "blues.mid", "zentra_row1_scale=13", stepOneAtF });
    ASSERT_TRUE (outcome.exited && outcome.exitCode == 0) << outcome.errors;

    const auto notes = noteOnNumbers (folder.getChildFile ("blues.mid"));
    ASSERT_FALSE (notes.empty());
    EXPECT_EQ (notes.front(), bluesNote) << "scale 13 must be Blues, not Altered (" << alteredNote << ")";
}

TEST_F (HostCommand, PresetFileSelectsBlues)
{
    const auto preset = folder.getChildFile ("blues.kvpreset");
    ASSERT_TRUE (preset.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<KVZENTRAFREE pluginVersion=\"1.5\" presetName=\"Blues\" zentra_row1_scale=\"0.59090906381607055664\""
                                         " zentra_row1_step1note=\"0.45\" zentra_row1_step1velo=\"0.79\" zentra_row1_step1prob=\"1\""
                                         " zentra_row1_step1oct=\"0.5\" zentra_row1_goct=\"0.5\" zentra_row1_tp=\"0.5\""
                                         " zentra_row1_seqstepsize=\"1\" zentra_row1_seqspd=\"0.090909093618392944336\"/>\n"));

    auto outcome = runHost (folder, { "--quiet", "--bars", "1", "--out", "preset.mid", "--preset", preset.getFullPathName() });
    ASSERT_TRUE (outcome.exited && outcome.exitCode == 0) << outcome.errors;

    const auto notes = noteOnNumbers (folder.getChildFile ("preset.mid"));
    ASSERT_FALSE (notes.empty());
    EXPECT_EQ (notes.front(), bluesNote);
}

TEST_F (HostCommand, HostilePresetFilesAreRefusedWithAMessage)
{
    const std::pair<const char*, juce::String> cases[] = {
        { "nesting bomb", juce::String::repeatedString ("<a>", 200000) },
        { "value without quotes", "<KVZENTRAFREE pluginVersion=\"1.5\" zentra_row1_scale=0.5/>" },
        { "not XML", "nothing to see" },
        { "instruction then text inside the element", "<KVZENTRAFREE><?x?>t</KVZENTRAFREE>" },
        { "shortest looping form", "<a><?" "?>>" },
    };

    for (auto& [what, text] : cases)
    {
        const auto preset = folder.getChildFile ("hostile.kvpreset");
        ASSERT_TRUE (preset.replaceWithText (text));

        auto outcome = runHost (folder, { "--quiet", "--bars", "1", "--out", "x.mid", "--preset", preset.getFullPathName() });
        EXPECT_TRUE (outcome.exited) << what << ": ended by signal " << outcome.signal << " " << outcome.errors;
        EXPECT_EQ (outcome.exitCode, 1) << what;
        EXPECT_TRUE (outcome.errors.contains ("not an XML preset")) << what << ": " << outcome.errors;
        EXPECT_FALSE (folder.getChildFile ("x.mid").exists()) << what;
    }
}

TEST_F (HostCommand, LoopingDocumentsInTheSettingsFileAndStateEndTheRun)
{
    // The parser once looped for ever on this: the run must end, as a host's scan must.
    const juce::String looping ("<KVZENTRAFREE><?x?>t</KVZENTRAFREE>");
    const auto config = folder.getChildFile ("config");
    const auto settings = config.getChildFile ("KV-Plugins/KV-ZENTRA_free.settings");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.replaceWithText (looping));
    kvz::test::ScopedEnv configHome ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());

    const auto block = kvz::test::makeBlock (looping);
    const auto state = folder.getChildFile ("looping.state");
    ASSERT_TRUE (state.replaceWithData (block.getData(), block.getSize()));

    auto outcome = runHost (folder, { "--quiet", "--bars", "1", "--out", "x.mid", "--state", state.getFullPathName() });
    ASSERT_TRUE (outcome.exited) << outcome.errors;
    EXPECT_EQ (outcome.exitCode, 0) << outcome.errors;

    // The settings file was written anew, as a document of ours.
    auto rebuilt = juce::XmlDocument::parse (settings);
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_TRUE (rebuilt->hasAttribute ("window_width"));
}

TEST_F (HostCommand, NumbersOnTheCommandLineAreReadWithoutOverflowAndMustBeFinite)
{
    // Exit code 2: the arguments are refused; 1: the run is.
    struct Case { const char* what; juce::StringArray arguments; int exitCode; const char* message; };
    const Case cases[] = {
        { "an exponent beyond int", { "--tempo", "1e2147483648" }, 2, "tempo must lie between" },
        { "a tiny exponent beyond int", { "--tempo", "1e-2147483649" }, 2, "tempo must lie between" },
        { "a parameter beyond every range", { "zentra_row1_step1velo=1e2147483648" }, 1, "not a finite number" },
        { "a parameter that is no number", { "zentra_row1_step1velo=nan" }, 1, "not a finite number" },
        { "seconds beyond every range", { "--seconds", "1e2147483648" }, 2, "seconds must be a finite number" },
        { "a parameter of some digits", { "zentra_row1_step1velo=64" }, 0, "" },
    };

    for (auto& c : cases)
    {
        juce::StringArray arguments { "--quiet", "--bars", "1", "--out", "x.mid" };
        arguments.addArray (c.arguments);

        auto outcome = runHost (folder, arguments);
        EXPECT_TRUE (outcome.exited) << c.what << ": ended by signal " << outcome.signal << " " << outcome.errors;
        EXPECT_EQ (outcome.exitCode, c.exitCode) << c.what << ": " << outcome.errors;
        EXPECT_TRUE (outcome.errors.contains (c.message)) << c.what << ": " << outcome.errors;
    }
}
