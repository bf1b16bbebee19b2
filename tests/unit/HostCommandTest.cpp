// The command-line host as users run it: the built kvzentra-host, in a process of its own.

#include "StateTestHelpers.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
        not finish in time is killed and reported as not exited. With a file size limit, files
        it writes may grow to that many bytes: a write past it fails as on a full disk (SIGXFSZ
        is ignored, as a shell's "trap '' XFSZ" would). */
    Outcome runHost (const juce::File& folder, const juce::StringArray& arguments, rlim_t fileSizeLimit = RLIM_INFINITY)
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

        const auto errorsPath = errorsFile.getFullPathName().toStdString();
        const auto folderPath = folder.getFullPathName().toStdString();

        // Between fork and exec only async-signal-safe calls: the test process has other threads.
        Outcome outcome;
        const pid_t pid = fork();
        if (pid == 0)
        {
            const int out = open ("/dev/null", O_WRONLY);
            const int err = open (errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const rlimit limit { fileSizeLimit, fileSizeLimit };
            if (out < 0 || err < 0 || dup2 (out, 1) < 0 || dup2 (err, 2) < 0 || chdir (folderPath.c_str()) != 0
                 || signal (SIGXFSZ, SIG_IGN) == SIG_ERR
                 || (fileSizeLimit != RLIM_INFINITY && setrlimit (RLIMIT_FSIZE, &limit) != 0))
                _exit (126);
            execve (argv[0], argv.data(), environ);
            _exit (127);
        }

        if (pid < 0)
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

    enum class Kind { missing, regular, fifo, folder, link, other };

    Kind kindOf (const juce::File& f)
    {
        struct stat info {};
        if (lstat (f.getFullPathName().toRawUTF8(), &info) != 0)
            return Kind::missing;
        if (S_ISREG (info.st_mode))  return Kind::regular;
        if (S_ISFIFO (info.st_mode)) return Kind::fifo;
        if (S_ISDIR (info.st_mode))  return Kind::folder;
        if (S_ISLNK (info.st_mode))  return Kind::link;
        return Kind::other;
    }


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

TEST_F (HostCommand, StateFileMustBeAStateBlockInARegularFile)
{
    // A saved state plays back; everything else is refused with the reason, before any output.
    auto saved = runHost (folder, { "--quiet", "--bars", "1", "--out", "a.mid", "--save-state", "saved.state", "zentra_row1_scale=13", stepOneAtF });
    ASSERT_TRUE (saved.exited && saved.exitCode == 0) << saved.errors;
    auto replayed = runHost (folder, { "--quiet", "--bars", "1", "--out", "b.mid", "--state", "saved.state" });
    ASSERT_TRUE (replayed.exited && replayed.exitCode == 0) << replayed.errors;
    EXPECT_EQ (noteOnNumbers (folder.getChildFile ("b.mid")), noteOnNumbers (folder.getChildFile ("a.mid")));
    ASSERT_FALSE (noteOnNumbers (folder.getChildFile ("b.mid")).empty());

    ASSERT_EQ (mkfifo (folder.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (folder.getChildFile ("empty").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("text").replaceWithText ("hello"));
    ASSERT_TRUE (folder.getChildFile ("preset.kvpreset").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KVZENTRAFREE presetName=\"P\"/>\n"));
    const auto other = kvz::test::makeBlock ("<OTHERPLUGIN a=\"1\"/>");
    ASSERT_TRUE (folder.getChildFile ("other.state").replaceWithData (other.getData(), other.getSize()));
    const auto huge = kvz::test::makeBlock ("<KVZENTRAFREE a=\"" + juce::String::repeatedString ("x", 1 << 20) + "\"/>");
    ASSERT_TRUE (folder.getChildFile ("huge.state").replaceWithData (huge.getData(), huge.getSize()));

    const std::pair<const char*, const char*> cases[] = {
        { "pipe",            ": Not a regular file" },       // reading would block for ever
        { "/dev/null",       ": Not a regular file" },       // a device is never opened (read-only here)
        { "empty",           ": Is a directory" },
        { "missing",         ": No such file or directory" },
        { "huge.state",      ": File too large" },
        { "text",            "not a state block of this plug-in" },
        { "preset.kvpreset", "not a state block of this plug-in" },
        { "other.state",     "not a state block of this plug-in" },
    };

    for (const auto& [state, reason] : cases)
    {
        folder.getChildFile ("x.mid").deleteFile();
        auto outcome = runHost (folder, { "--quiet", "--bars", "1", "--out", "x.mid", "--state", state });
        EXPECT_TRUE (outcome.exited) << state << ": " << outcome.errors;
        EXPECT_EQ (outcome.exitCode, 1) << state;
        EXPECT_TRUE (outcome.errors.contains (reason)) << state << ": " << outcome.errors;
        EXPECT_FALSE (folder.getChildFile ("x.mid").exists()) << state;
    }

    EXPECT_EQ (kindOf (folder.getChildFile ("pipe")), Kind::fifo);
}

TEST_F (HostCommand, OutputsAreWrittenOnlyAsRegularFiles)
{
    // Whatever stands at an output path that is not a regular file stays as it was, and nothing
    // else is written either. (Never tried on a real device: as root the old command deleted one.)
    const auto fifo = folder.getChildFile ("pipe");
    const auto emptyFolder = folder.getChildFile ("empty");
    const auto linkToFifo = folder.getChildFile ("link");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (emptyFolder.createDirectory());
    ASSERT_TRUE (fifo.createSymbolicLink (linkToFifo, true));

    const std::pair<juce::File, const char*> targets[] = {
        { fifo,        "Not a regular file" },
        { emptyFolder, "Is a directory" },
        { linkToFifo,  "Not a regular file" },
    };

    for (const auto* option : { "--out", "--events", "--save-state" })
    {
        for (const auto& [target, reason] : targets)
        {
            juce::StringArray arguments { "--quiet", "--bars", "1", "--out", "ok.mid", "--events", "ok.txt", "--save-state", "ok.state" };
            arguments.set (arguments.indexOf (option) + 1, target.getFileName());

            auto outcome = runHost (folder, arguments);
            const auto what = juce::String (option) + " " + target.getFileName();
            EXPECT_TRUE (outcome.exited) << what << ": " << outcome.errors;
            EXPECT_EQ (outcome.exitCode, 1) << what;
            EXPECT_TRUE (outcome.errors.contains ("cannot write " + target.getFullPathName() + ": " + reason)) << what << ": " << outcome.errors;

            EXPECT_EQ (kindOf (fifo), Kind::fifo) << what;
            EXPECT_EQ (kindOf (emptyFolder), Kind::folder) << what;
            EXPECT_EQ (kindOf (linkToFifo), Kind::link) << what;
            EXPECT_EQ (emptyFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << what;
            for (auto* written : { "ok.mid", "ok.txt", "ok.state" })
                EXPECT_FALSE (folder.getChildFile (written).exists()) << what << ": " << written;
        }
    }
}

TEST_F (HostCommand, OutputsGoThroughLinksAndAFullDiskKeepsTheOldFiles)
{
    const auto elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.getChildFile ("real.mid").replaceWithText ("old midi"));
    ASSERT_TRUE (elsewhere.getChildFile ("real.mid").createSymbolicLink (folder.getChildFile ("song.mid"), true));

    auto outcome = runHost (folder, { "--quiet", "--bars", "1", "--out", "song.mid", "zentra_row1_scale=13", stepOneAtF });
    ASSERT_TRUE (outcome.exited && outcome.exitCode == 0) << outcome.errors;
    EXPECT_EQ (kindOf (folder.getChildFile ("song.mid")), Kind::link);
    const auto notes = noteOnNumbers (elsewhere.getChildFile ("real.mid"));
    EXPECT_EQ (notes.empty() ? -1 : notes.front(), bluesNote);

    // The event list of eight bars is several kilobytes; the disk takes 4 KiB.
    const auto events = folder.getChildFile ("events.txt");
    ASSERT_TRUE (events.replaceWithText ("old events"));
    auto full = runHost (folder, { "--quiet", "--bars", "8", "--out", "full.mid", "--events", "events.txt", stepOneAtF }, 4096);
    EXPECT_TRUE (full.exited) << full.errors;
    EXPECT_EQ (full.exitCode, 1);
    EXPECT_TRUE (full.errors.contains ("cannot write " + events.getFullPathName() + ": File too large")) << full.errors;
    EXPECT_EQ (events.loadFileAsString(), "old events");

    auto unlimited = runHost (folder, { "--quiet", "--bars", "8", "--out", "full.mid", "--events", "events.txt", stepOneAtF });
    ASSERT_TRUE (unlimited.exited && unlimited.exitCode == 0) << unlimited.errors;
    EXPECT_GT (events.getSize(), 4096) << "the limit is what failed";

    juce::StringArray left;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        left.add (f.getRelativePathFrom (folder));
    left.sort (false);
    EXPECT_EQ (left, juce::StringArray ({ "elsewhere/real.mid", "events.txt", "full.mid", "song.mid", "song.txt", "stderr.txt" }));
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

    auto outcome = runHost (folder, { "--quiet", "--bars", "1", "--out", "x.mid" });
    ASSERT_TRUE (outcome.exited) << outcome.errors;
    EXPECT_EQ (outcome.exitCode, 0) << outcome.errors;

    // The settings file is the user's: left as it was, with a word on standard error.
    EXPECT_EQ (settings.loadFileAsString(), looping);
    EXPECT_TRUE (outcome.errors.contains ("cannot read the settings file")) << outcome.errors;

    // The state block holding it is refused with a word, not played and not hung on.
    auto refused = runHost (folder, { "--quiet", "--bars", "1", "--out", "y.mid", "--state", state.getFullPathName() });
    ASSERT_TRUE (refused.exited) << refused.errors;
    EXPECT_EQ (refused.exitCode, 1) << refused.errors;
    EXPECT_TRUE (refused.errors.contains ("not a state block of this plug-in")) << refused.errors;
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
        { "bars that would play for years", { "--bars", "2147483647" }, 2, "at most 24 hours of audio" },
        { "a tempo that stretches a bar past a day", { "--tempo", "0.0001" }, 2, "at most 24 hours of audio" },
        { "seconds just past a day", { "--seconds", "86400.5" }, 2, "at most 24 hours of audio" },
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
