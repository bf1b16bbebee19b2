// The command-line host as users run it: the built kvzentra-host, in a process of its own.

#include "ChildProcessSupport.h"
#include <optional>
#include "StateTestHelpers.h"
#include "LargeXmlFixtures.h"
#include "KvStateCodec.h"
#include "support/AllocationCounter.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>
#include <csignal>
#include <functional>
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
        long peakKilobytes = 0;     // the largest resident set it had
        juce::String errors;
    };

    /** Runs kvzentra-host with the arguments in the folder, with a bounded wait: one that does
        not finish in time is killed and reported as not exited. With a file size limit, files
        it writes may grow to that many bytes; SIGXFSZ is left at its default (which ends the
        process), so that a write past the limit fails as on a full disk only if the host itself
        ignores the signal. */
    /** What the host is given as its standard output. */
    struct StandardOutput
    {
        enum class Kind { devNull, closedPipe, devFull, closed, readOnly, file };
        Kind kind = Kind::devNull;
        juce::File file;    // for Kind::file: opened for writing as it is, not emptied
    };

    Outcome runHostWith (const juce::File& folder, std::vector<std::string> arguments, rlim_t fileSizeLimit = RLIM_INFINITY,
                         const std::function<void (pid_t)>& whileRunning = {}, const StandardOutput& standardOutput = {})
    {
        const auto errorsFile = folder.getChildFile ("stderr.txt");

        std::vector<std::string> strings { KVZ_HOST_COMMAND };
        strings.insert (strings.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        const auto errorsPath = errorsFile.getFullPathName().toStdString();
        const auto folderPath = folder.getFullPathName().toStdString();

        using Kind = StandardOutput::Kind;
        const auto outputPath = standardOutput.kind == Kind::file ? standardOutput.file.getFullPathName().toStdString()
                              : standardOutput.kind == Kind::devFull ? std::string ("/dev/full") : std::string ("/dev/null");
        const int outputFlags = standardOutput.kind == Kind::readOnly ? O_RDONLY : O_WRONLY;

        // A pipe whose reader has gone before the host writes a byte.
        int pipeEnds[2] = { -1, -1 };
        if (standardOutput.kind == Kind::closedPipe)
        {
            if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
            {
                ADD_FAILURE() << "no pipe";
                return {};
            }
            close (pipeEnds[0]);
        }

        // Between fork and exec only async-signal-safe calls: the test process has other threads.
        Outcome outcome;
        std::optional<kvz::test::SignalsHeldForFork> held (std::in_place);
        const pid_t pid = fork();
        if (pid == 0)
        {
            const int out = pipeEnds[1] >= 0 ? pipeEnds[1] : open (outputPath.c_str(), outputFlags);
            const int err = open (errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const rlimit limit { fileSizeLimit, fileSizeLimit };
            if (out < 0 || err < 0 || dup2 (out, 1) < 0 || dup2 (err, 2) < 0 || chdir (folderPath.c_str()) != 0
                 || signal (SIGXFSZ, SIG_DFL) == SIG_ERR
                 || (fileSizeLimit != RLIM_INFINITY && setrlimit (RLIMIT_FSIZE, &limit) != 0))
                _exit (126);
            if (standardOutput.kind == Kind::closed)
                close (1);
            kvz::test::restoreDefaultSignals();
            execve (argv[0], argv.data(), environ);
            _exit (127);
        }

        held.reset();
        if (pipeEnds[1] >= 0)
            close (pipeEnds[1]);

        if (pid < 0)
        {
            ADD_FAILURE() << "cannot start " << KVZ_HOST_COMMAND;
            return outcome;
        }

        if (whileRunning)
            whileRunning (pid);

        int status = 0;
        rusage usage {};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
        while (wait4 (pid, &status, WNOHANG, &usage) == 0)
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
        outcome.peakKilobytes = usage.ru_maxrss;
        outcome.errors = errorsFile.loadFileAsString();
        return outcome;
    }

    /** The arguments as UTF-8. */
    Outcome runHost (const juce::File& folder, const juce::StringArray& arguments, rlim_t fileSizeLimit = RLIM_INFINITY,
                     const std::function<void (pid_t)>& whileRunning = {}, const StandardOutput& standardOutput = {})
    {
        std::vector<std::string> strings;
        for (auto& a : arguments)
            strings.push_back (a.toStdString());
        return runHostWith (folder, strings, fileSizeLimit, whileRunning, standardOutput);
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


    /** Every entry below the folder but the host's error log: its kind, and a file's bytes or a
        link's target. Unchanged means nothing was written, renamed or left behind. */
    juce::String snapshot (const juce::File& folder)
    {
        juce::StringArray entries;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                                    juce::File::FollowSymlinks::no))
        {
            const auto name = f.getRelativePathFrom (folder);
            if (name == "stderr.txt")
                continue;

            switch (kindOf (f))
            {
                case Kind::link:    entries.add (name + " -> " + f.getLinkedTarget().getRelativePathFrom (folder)); break;
                case Kind::folder:  entries.add (name + "/"); break;
                case Kind::regular: entries.add (name + " = " + f.loadFileAsString()); break;
                case Kind::missing: case Kind::fifo: case Kind::other: entries.add (name + " ?"); break;
            }
        }
        entries.sort (false);
        return entries.joinIntoString ("\n");
    }

    /** A folder below base whose own path is pathBytes long, made of names of 200 bytes. */
    juce::File folderWithPathOf (const juce::File& base, int pathBytes)
    {
        auto folder = base;
        for (char c = 'a'; (int) folder.getFullPathName().getNumBytesAsUTF8() < pathBytes; ++c)
        {
            const int left = pathBytes - (int) folder.getFullPathName().getNumBytesAsUTF8() - 1;
            if (left < 1)
                return {};
            // Never one byte short at the end, where no folder name would fit.
            auto length = juce::jmin (200, left);
            if (left - length == 1)
                --length;
            folder = folder.getChildFile (juce::String::repeatedString (juce::String::charToString (c), length));
            if (! folder.createDirectory())
                return {};
        }
        return folder;
    }

    /** The settings file below the folder's "config", holding what JUCE's parser loops on: an
        instruction, comments of the spellings a look-ahead once misread, then text. */
    juce::File settingsJucesParserLoopsOn (const juce::File& folder)
    {
        const auto settings = folder.getChildFile ("config/KV-Plugins/KV-ZENTRA_free.settings");
        settings.getParentDirectory().createDirectory();
        settings.replaceWithText ("<KVZENTRAFREE window_width=\"1500\" window_height=\"576\"><?x?><!--><-->t</KVZENTRAFREE>");
        return settings;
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

TEST_F (HostCommand, PresetsThatApplyNothingAreRefusedWithAMessage)
{
    // Each would leave the defaults in place: the run stops with the reason instead of playing them.
    ASSERT_TRUE (folder.getChildFile ("folder.kvpreset").createDirectory());

    struct Case { const char* what; const char* file; std::string text; const char* message; };
    const Case cases[] = {
        { "nesting bomb", "hostile.kvpreset", juce::String::repeatedString ("<a>", 20000).toStdString(), "not an XML preset" },   // under the size bound
        { "value without quotes", "hostile.kvpreset", "<KVZENTRAFREE pluginVersion=\"1.5\" zentra_row1_scale=0.5/>", "not an XML preset" },
        { "not XML", "hostile.kvpreset", "nothing to see", "not an XML preset" },
        { "an overlong '<' hiding an instruction before text", "hostile.kvpreset", "<KVZENTRAFREE>\xc0\xbc?x?>t</KVZENTRAFREE>", "not an XML preset" },
        { "shortest looping form", "hostile.kvpreset", "<a><?" "?>>", "not an XML preset" },
        { "another plug-in's root element", "other.kvpreset", "<OTHERPLUGIN zentra_row1_scale=\"0.59\"/>",
          "not a preset of this plug-in (its root element is OTHERPLUGIN)" },
        { "a settings document", "settings.kvpreset", "<?xml version=\"1.0\"?>\n<PROPERTIES window_width=\"1126\"/>",
          "not a preset of this plug-in (its root element is PROPERTIES)" },
        { "larger than the readers take", "large.kvpreset",
          "<KVZENTRAFREE presetName=\"" + std::string (KvXmlFile::maxTextBytes, 'x') + "\"/>", ": File too large" },
        { "a folder", "folder.kvpreset", {}, ": Is a directory" },
        { "nothing", "missing.kvpreset", {}, ": No such file or directory" },
    };

    for (auto& c : cases)
    {
        const auto preset = folder.getChildFile (c.file);
        if (! c.text.empty())
        {
            ASSERT_TRUE (preset.replaceWithData (c.text.data(), c.text.size()));
        }

        auto outcome = runHost (folder, { "--quiet", "--bars", "1", "--out", "x.mid", "--preset", preset.getFullPathName() });
        EXPECT_TRUE (outcome.exited) << c.what << ": ended by signal " << outcome.signal << " " << outcome.errors;
        EXPECT_EQ (outcome.exitCode, 1) << c.what;
        EXPECT_TRUE (outcome.errors.contains (c.message)) << c.what << ": " << outcome.errors;
        EXPECT_TRUE (outcome.errors.contains (preset.getFullPathName())) << c.what << ": " << outcome.errors;
        EXPECT_FALSE (folder.getChildFile ("x.mid").exists()) << c.what;
    }
}

TEST_F (HostCommand, APresetIsAppliedAsThePresetMenuAppliesIt)
{
    // A name of 20,000 quotes and a path of 2,000: wrapped in a state block, each would be
    // written as "&quot;" and the block, past 128 KiB, refused without a word. The menu cuts the
    // name at 1,024 characters and takes the path from where the file is.
    constexpr int quotesInName = 20000, quotesInPath = 2000, nameCharactersKept = 1024;
    const juce::String stepOneVelocity ("zentra_row1_step1velo");
    constexpr double presetVelocity = 0.25;
    {
        kvz::host::PluginHost defaults;
        ASSERT_NE (defaults.findParameter (stepOneVelocity)->getValue(), (float) presetVelocity) << "the preset must change it";
    }

    const auto preset = folder.getChildFile ("quotes.kvpreset");
    ASSERT_TRUE (preset.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KVZENTRAFREE pluginVersion=\"1.5\" presetName='"
                                         + juce::String::repeatedString ("\"", quotesInName) + "' curPresetPath='"
                                         + juce::String::repeatedString ("\"", quotesInPath) + "' " + stepOneVelocity + "=\"0.25\"/>\n"));
    ASSERT_GT (preset.getSize(), 22000);

    auto outcome = runHost (folder, { "--quiet", "--bars", "1", "--out", "x.mid", "--save-state", "saved.state", "--preset", preset.getFullPathName() });
    ASSERT_TRUE (outcome.exited && outcome.exitCode == 0) << outcome.errors;

    juce::MemoryBlock block;
    ASSERT_TRUE (folder.getChildFile ("saved.state").loadFileAsData (block));
    const auto state = KvStateCodec::readBlock (block.getData(), (int) block.getSize());
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getDoubleAttribute (stepOneVelocity), presetVelocity);
    EXPECT_TRUE (state->getStringAttribute ("presetName") == juce::String::repeatedString ("\"", nameCharactersKept))
        << state->getStringAttribute ("presetName").length() << " characters";
    EXPECT_EQ (state->getStringAttribute ("curPresetPath"), preset.getFullPathName());
}

TEST_F (HostCommand, StartingOnASettingsFileThatCannotBeStoredTakesLittleMemory)
{
    // The start repairs the missing window size, but the file written back would pass 128 KiB:
    // JUCE's writer built 225 MB of text (227 MB resident at the peak) to find that out.
    constexpr long mostKilobytes = 64 * 1024;
    const auto config = folder.getChildFile ("config");
    const auto settings = config.getChildFile ("KV-Plugins").getChildFile ("KV-ZENTRA_free.settings");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    const auto text = kvz::test::quotesSettingsText();
    ASSERT_TRUE (settings.replaceWithData (text.data(), text.size()));

    const kvz::test::ScopedEnv env ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
    auto outcome = runHost (folder, { "--quiet", "--bars", "1", "--out", "x.mid" });
    ASSERT_TRUE (outcome.exited && outcome.exitCode == 0) << outcome.errors;
    // Under a sanitizer the host's resident set is mostly the sanitizer's (180 to 550 MB here).
    if (kvz::alloc::isCounting())
    {
        EXPECT_LT (outcome.peakKilobytes, mostKilobytes);
    }
    EXPECT_TRUE (outcome.errors.contains ("larger than 128 KiB")) << outcome.errors;

    juce::MemoryBlock after;
    ASSERT_TRUE (settings.loadFileAsData (after));
    EXPECT_TRUE (after.getSize() == text.size() && std::memcmp (after.getData(), text.data(), text.size()) == 0) << "the file changed";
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
        { "/dev/null",       ": Not a regular file (a device)" },      // a device is never opened (read-only here)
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
            EXPECT_TRUE (outcome.errors.contains ("cannot write " + target.getFileName() + ": " + reason)) << what << ": " << outcome.errors;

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

    // The event list of eight bars is several kilobytes; the disk takes 4 KiB (the MIDI file and
    // the state fit). All outputs or none: the new MIDI file and state must not stand beside the
    // old event list, and the host must not die of SIGXFSZ, leaving its temporary files.
    const auto events = folder.getChildFile ("events.txt");
    const auto midi = folder.getChildFile ("full.mid");
    const auto state = folder.getChildFile ("full.state");
    ASSERT_TRUE (events.replaceWithText ("old events"));
    ASSERT_TRUE (midi.replaceWithText ("old midi"));
    ASSERT_TRUE (state.replaceWithText ("old state"));
    const juce::StringArray arguments { "--quiet", "--bars", "8", "--out", "full.mid", "--events", "events.txt",
                                        "--save-state", "full.state", stepOneAtF };

    auto full = runHost (folder, arguments, 4096);
    EXPECT_TRUE (full.exited) << "ended by signal " << full.signal << " " << full.errors;
    EXPECT_EQ (full.exitCode, 1);
    EXPECT_TRUE (full.errors.contains ("cannot write events.txt: File too large")) << full.errors;
    EXPECT_EQ (events.loadFileAsString(), "old events");
    EXPECT_EQ (midi.loadFileAsString(), "old midi");
    EXPECT_EQ (state.loadFileAsString(), "old state");

    auto unlimited = runHost (folder, arguments);
    ASSERT_TRUE (unlimited.exited && unlimited.exitCode == 0) << unlimited.errors;
    EXPECT_GT (events.getSize(), 4096) << "the limit is what failed";
    EXPECT_LT (midi.getSize(), 4096);
    EXPECT_LT (state.getSize(), 4096);
    EXPECT_EQ (noteOnNumbers (midi).size(), 8u * 16u);

    juce::StringArray left;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        left.add (f.getRelativePathFrom (folder));
    left.sort (false);
    EXPECT_EQ (left, juce::StringArray ({ "elsewhere/real.mid", "events.txt", "full.mid", "full.state", "song.mid", "song.txt", "stderr.txt" }));
}

TEST_F (HostCommand, DocumentsJucesParserLoopsOnAreReadFromTheSettingsFileAndTheState)
{
    // JUCE's parser loops for ever on an instruction followed by text (the comments are of the
    // spellings a look-ahead once misread): the run reads them as XML does, and ends.
    const auto settings = settingsJucesParserLoopsOn (folder);
    ASSERT_TRUE (settings.existsAsFile());
    kvz::test::ScopedEnv configHome ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8());

    const auto block = kvz::test::makeBlock (juce::String ("<KVZENTRAFREE zentra_row1_scale=\"0.59090906381607055664\" zentra_row1_step1note=\"0.45\"")
                                             + " zentra_row1_step1velo=\"0.79\" zentra_row1_step1prob=\"1\" zentra_row1_step1oct=\"0.5\""
                                             + " zentra_row1_goct=\"0.5\" zentra_row1_tp=\"0.5\" zentra_row1_seqstepsize=\"1\"><?x?><!--->-->t</KVZENTRAFREE>");
    const auto state = folder.getChildFile ("instruction.state");
    ASSERT_TRUE (state.replaceWithData (block.getData(), block.getSize()));

    auto outcome = runHost (folder, { "--quiet", "--bars", "1", "--out", "x.mid", "--state", state.getFullPathName() });
    ASSERT_TRUE (outcome.exited) << outcome.errors;
    EXPECT_EQ (outcome.exitCode, 0) << outcome.errors;
    EXPECT_FALSE (outcome.errors.contains ("cannot read the settings file")) << outcome.errors;
    EXPECT_EQ (KvXmlFile::parseFile (settings)->getIntAttribute ("window_width"), 1500);

    const auto notes = noteOnNumbers (folder.getChildFile ("x.mid"));
    ASSERT_FALSE (notes.empty());
    EXPECT_EQ (notes.front(), bluesNote);

    // The same element behind an overlong '<', which JUCE's decoder reads as one: refused with a word.
    const std::string hidden = "<KVZENTRAFREE zentra_row1_scale=\"0.59\">\xc0\xbc?x?>t</KVZENTRAFREE>";
    const auto hiddenBlock = kvz::test::makeRawBlock (hidden);
    ASSERT_TRUE (state.replaceWithData (hiddenBlock.getData(), hiddenBlock.getSize()));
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
        // Every number is the whole text, and a count is a whole number in range.
        { "a block size in exponent form", { "--block", "1e9" }, 2, "--block takes a whole number, not \"1e9\"" },
        { "a block size with a fraction", { "--block", "256.5" }, 2, "--block takes a whole number" },
        { "a block size beyond int", { "--block", "99999999999" }, 2, "block size must lie between 1 and 65536" },
        { "no block at all", { "--block", "0" }, 2, "block size must lie between 1 and 65536" },
        { "bars with a fraction", { "--bars", "1.5" }, 2, "--bars takes a whole number" },
        { "bars with a unit", { "--bars", "2bars" }, 2, "--bars takes a whole number" },
        { "a tempo with trailing text", { "--tempo", "120bpm" }, 2, "--tempo takes a number, not \"120bpm\"" },
        { "an empty tempo", { "--tempo", "" }, 2, "--tempo takes a number" },
        { "a rate in hexadecimal", { "--rate", "0xBB80" }, 2, "--rate takes a number" },
        { "a rate with a space", { "--rate", " 48000" }, 2, "--rate takes a number" },
        { "negative seconds", { "--seconds", "-1" }, 2, "seconds must not be negative" },
        { "seconds as a word", { "--seconds", "ten" }, 2, "--seconds takes a number" },
        { "a parameter with trailing text", { "zentra_row1_step1velo=64x" }, 1, "not a finite number: 64x" },
        { "numbers that are whole text", { "--tempo", "+1.2e2", "--rate", "44100", "--block", "064", "zentra_row1_step1velo=.5e-1" }, 0, "" },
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

TEST_F (HostCommand, ArgumentsAreReadAsUtf8)
{
    // Written and read back through names that are not ASCII; before, the arguments were read as
    // Latin-1 and named other files ("BÃ¤sse/Ã¤.state").
    const auto basses = folder.getChildFile (juce::CharPointer_UTF8 ("B\xc3\xa4sse"));
    ASSERT_TRUE (basses.createDirectory());
    const juce::String mid (juce::CharPointer_UTF8 ("B\xc3\xa4sse/\xc3\xa4.mid")), state (juce::CharPointer_UTF8 ("B\xc3\xa4sse/\xc3\xa4.state"));

    auto saved = runHost (folder, { "--quiet", "--bars", "1", "--out", mid, "--save-state", state, "zentra_row1_scale=13", stepOneAtF });
    ASSERT_TRUE (saved.exited && saved.exitCode == 0) << saved.errors;
    EXPECT_TRUE (basses.getChildFile (juce::CharPointer_UTF8 ("\xc3\xa4.state")).existsAsFile());
    EXPECT_TRUE (basses.getChildFile (juce::CharPointer_UTF8 ("\xc3\xa4.txt")).existsAsFile());

    auto replayed = runHost (folder, { "--quiet", "--bars", "1", "--out", "again.mid", "--state", state });
    ASSERT_TRUE (replayed.exited && replayed.exitCode == 0) << replayed.errors;
    const auto notes = noteOnNumbers (folder.getChildFile ("again.mid"));
    EXPECT_EQ (notes.empty() ? -1 : notes.front(), bluesNote);

    // Bytes that are not UTF-8 are refused with a word, not read as some other name.
    auto latin1 = runHostWith (folder, { "--quiet", "--bars", "1", "--out", "B\xe4sse.mid" });
    EXPECT_TRUE (latin1.exited) << latin1.errors;
    EXPECT_EQ (latin1.exitCode, 2);
    EXPECT_TRUE (latin1.errors.contains ("argument 5 is not valid UTF-8")) << latin1.errors;
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "B*"), 0);
}

TEST_F (HostCommand, MemoryStaysFlatHoweverLongTheRun)
{
    // The fastest the sequencer plays (999 bpm, 1/32 triplets): 400 events a second. Half an hour
    // of it kept in memory came to some 200 MB more than a minute of it; written as it plays,
    // both need the same. (Under AddressSanitizer freed memory waits in a quarantine of 256 MB,
    // which would be measured too: the host runs without it here.)
    const juce::String sanitizerOptions (getenv ("ASAN_OPTIONS"));
    kvz::test::ScopedEnv noQuarantine ("ASAN_OPTIONS", (sanitizerOptions + ":quarantine_size_mb=0").trimCharactersAtStart (":").toRawUTF8());

    auto peakOf = [&] (const char* seconds)
    {
        auto outcome = runHost (folder, { "--quiet", "--tempo", "999", "--seconds", seconds, "--out", "fast.mid",
                                          "zentra_row1_seqspd=4" });
        EXPECT_TRUE (outcome.exited && outcome.exitCode == 0) << outcome.errors;
        return outcome.peakKilobytes;
    };

    const auto minute = peakOf ("60");
    const auto eventsOfMinute = folder.getChildFile ("fast.txt").getSize();
    const auto halfHour = peakOf ("1800");
    EXPECT_GT (folder.getChildFile ("fast.txt").getSize(), 25 * eventsOfMinute) << "the long run played";
    EXPECT_LT (halfHour, minute + 32 * 1024) << "peak resident set in KiB";
    RecordProperty ("peakKilobytesOneMinute", (int) minute);
    RecordProperty ("peakKilobytesHalfHour", (int) halfHour);
}

TEST_F (HostCommand, AnInterruptedRunChangesNoFile)
{
    // A day of audio is written as it plays; Ctrl-C while the temporary files grow must leave the
    // old files and nothing else.
    const auto midi = folder.getChildFile ("day.mid");
    ASSERT_TRUE (midi.replaceWithText ("old midi"));

    // The temporary files have no names: seen through the host's open descriptors, as files
    // open for writing that none of the old ones is (it holds the old ones open before that).
    const auto oldFiles = kvz::test::filesIn (folder);
    bool sawTemporaryFiles = false;
    juce::String seen;
    auto outcome = runHost (folder, { "--quiet", "--tempo", "999", "--seconds", "86400", "--out", "day.mid" }, RLIM_INFINITY,
                            [&] (pid_t pid)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (! sawTemporaryFiles && std::chrono::steady_clock::now() < deadline)
        {
            siginfo_t info {};
            if (waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            // Until its exec the child is a copy of this process, holding the new stderr.txt.
            const bool runsHost = juce::File ("/proc/" + juce::String (pid) + "/exe").getLinkedTarget()
                                  == juce::File (KVZ_HOST_COMMAND);
            sawTemporaryFiles = runsHost && kvz::test::writesOwnFileInFolder (pid, folder, oldFiles);
        }
        if (! sawTemporaryFiles)
            seen = kvz::test::describeDescriptorsInFolder (pid, folder, oldFiles);
        kill (pid, SIGINT);
    });

    // Its parent (a shell loop) sees it ended by Ctrl-C, after it removed what it began.
    ASSERT_TRUE (sawTemporaryFiles) << seen << "; " << outcome.errors;
    EXPECT_FALSE (outcome.exited) << "exit code " << outcome.exitCode;
    EXPECT_EQ (outcome.signal, SIGINT) << outcome.errors;
    EXPECT_TRUE (outcome.errors.contains ("stopped by signal 2; nothing was written")) << outcome.errors;
    EXPECT_EQ (midi.loadFileAsString(), "old midi");

    juce::StringArray left;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        left.add (f.getFileName());
    left.sort (false);
    EXPECT_EQ (left, juce::StringArray ({ "day.mid", "stderr.txt" }));
}

TEST_F (HostCommand, ASignalAtAnyMomentEndsTheRunAndChangesNoFile)
{
    // Starting JUCE, reading a state, a preset and the settings, or playing a day of audio: at
    // whatever moment Ctrl-C or SIGTERM comes, the host ends by that signal and changes nothing.
    const auto settings = settingsJucesParserLoopsOn (folder);
    ASSERT_TRUE (settings.existsAsFile());
    kvz::test::ScopedEnv configHome ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8());

    std::string deep;
    for (int k = 1; k < KvXmlFile::maxDepth; ++k)
        deep = "<d a='" + std::to_string (k) + "'>" + deep + "</d>";
    const auto preset = folder.getChildFile ("deep.kvpreset");
    const auto presetText = "<KVZENTRAFREE zentra_row1_scale=\"0.59\">" + deep + "</KVZENTRAFREE>";
    ASSERT_TRUE (preset.replaceWithData (presetText.data(), presetText.size()));
    const auto block = kvz::test::makeRawBlock (presetText);
    const auto state = folder.getChildFile ("deep.state");
    ASSERT_TRUE (state.replaceWithData (block.getData(), block.getSize()));

    const auto midi = folder.getChildFile ("day.mid");
    ASSERT_TRUE (midi.replaceWithText ("old midi"));

    int delayMs = 0;
    for (const int signalNumber : { SIGTERM, SIGINT, SIGTERM, SIGINT, SIGTERM, SIGINT, SIGTERM })
    {
        auto outcome = runHost (folder, { "--quiet", "--seconds", "86400", "--state", state.getFullPathName(), "--preset",
                                          preset.getFullPathName(), "--out", "day.mid" }, RLIM_INFINITY,
                                [&] (pid_t pid)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
            kill (pid, signalNumber);
        });

        // Before the host's handler is in place or after, the signal ends it as it ends any program.
        EXPECT_FALSE (outcome.exited) << "after " << delayMs << " ms: exit code " << outcome.exitCode << ": " << outcome.errors;
        EXPECT_EQ (outcome.signal, signalNumber) << "after " << delayMs << " ms: " << outcome.errors;
        EXPECT_EQ (midi.loadFileAsString(), "old midi") << delayMs;

        // (A signal before the host started leaves no error file.)
        juce::StringArray left;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
            if (f.getFileName() != "stderr.txt")
                left.add (f.getFileName());
        left.sort (false);
        EXPECT_EQ (left, juce::StringArray ({ "day.mid", "deep.kvpreset", "deep.state" })) << delayMs;
        delayMs = delayMs == 0 ? 1 : delayMs * 3;
    }
}

TEST_F (HostCommand, OutputsThatNameOneFileAreRefusedBeforeTheRun)
{
    // Written twice, one file would keep only the output renamed last: each pair is refused with
    // exit code 2 before anything is written.
    for (auto* name : { "song.txt", "a.mid", "x", "o.mid" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (juce::String ("planted ") + name));
    ASSERT_TRUE (folder.getChildFile ("in.kvpreset").replaceWithText ("<KVZENTRAFREE pluginVersion=\"1.5\" presetName=\"In\"/>"));
    const auto real = folder.getChildFile ("real");
    ASSERT_TRUE (real.createDirectory());
    ASSERT_TRUE (real.getChildFile ("r.mid").replaceWithText ("planted r.mid"));
    ASSERT_TRUE (real.createSymbolicLink (folder.getChildFile ("folderlink"), true));
    ASSERT_TRUE (folder.getChildFile ("o.mid").createSymbolicLink (folder.getChildFile ("link.txt"), true));
    ASSERT_EQ (link (folder.getChildFile ("o.mid").getFullPathName().toRawUTF8(), folder.getChildFile ("hard.txt").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("new.mid", folder.getChildFile ("dangling.txt").getFullPathName().toRawUTF8()), 0);
    const auto before = snapshot (folder);

    using Kind = StandardOutput::Kind;
    struct Case { const char* what; juce::StringArray arguments; StandardOutput standardOutput; };
    const Case cases[] = {
        { "--out on the event list's default name",   { "--out", "song.txt" },                           {} },
        { "--save-state on the MIDI file",            { "--out", "a.mid", "--save-state", "a.mid" },     {} },
        { "--events on the MIDI file",                { "--out", "x", "--events", "x" },                 {} },
        { "the same name through ./",                 { "--out", "./o.mid", "--events", "o.mid" },       {} },
        { "a symbolic link to the MIDI file",         { "--out", "o.mid", "--events", "link.txt" },      {} },
        { "a hard link to the MIDI file",             { "--out", "o.mid", "--events", "hard.txt" },      {} },
        { "a link to the folder",                     { "--out", "real/r.mid", "--events", "folderlink/r.mid" }, {} },
        { "a link to a file not made yet",            { "--out", "new.mid", "--events", "dangling.txt" }, {} },
        { "--save-state on the default event list",   { "--out", "s.mid", "--save-state", "s.txt" },     {} },
        { "names differing only in letter case",      { "--out", "a.mid", "--events", "A.MID" },        {} },
        { "new names differing only in letter case",  { "--out", "n.mid", "--save-state", "N.Mid" },    {} },
        { "standard output is the MIDI file",         { "--out", "o.mid", "--events", "-" },
          { Kind::file, folder.getChildFile ("o.mid") } },
        { "standard output is the preset read",       { "--preset", "in.kvpreset", "--out", "w.mid", "--events", "-" },
          { Kind::file, folder.getChildFile ("in.kvpreset") } },
    };

    for (const auto& c : cases)
    {
        juce::StringArray arguments { "--quiet", "--bars", "1" };
        arguments.addArray (c.arguments);

        auto outcome = runHost (folder, arguments, RLIM_INFINITY, {}, c.standardOutput);
        EXPECT_TRUE (outcome.exited) << c.what << ": " << outcome.errors;
        EXPECT_EQ (outcome.exitCode, 2) << c.what << ": " << outcome.errors;
        EXPECT_TRUE (outcome.errors.contains ("name one file")) << c.what << ": " << outcome.errors;
        EXPECT_EQ (snapshot (folder), before) << c.what;
    }

    // Apart, the same names are written.
    auto apart = runHost (folder, { "--quiet", "--bars", "1", "--out", "song.mid", "--events", "hard2.txt", "--save-state", "s.state" });
    ASSERT_TRUE (apart.exited && apart.exitCode == 0) << apart.errors;
    EXPECT_FALSE (noteOnNumbers (folder.getChildFile ("song.mid")).empty());
    EXPECT_EQ (folder.getChildFile ("song.txt").loadFileAsString(), "planted song.txt");
}

TEST_F (HostCommand, AnOutputNamedAfterTheProcesssOwnStandardStreamsIsRefused)
{
    // "{ echo header; kvzentra-host --out /dev/stdout; } > log": the path leads to the file the
    // shell opened, which would be replaced by the MIDI file, the header gone. Refused before the
    // run, the file left as it was, and no event list named after it (/dev/stdout.txt).
    const auto log = folder.getChildFile ("log");
    ASSERT_TRUE (folder.getChildFile ("old.mid").replaceWithText ("old midi"));

    // A host that got this wrong would make it as root: taken away again, and the test fails.
    const juce::File namedAfterStandardOutput ("/dev/stdout.txt");
    const bool thereBefore = namedAfterStandardOutput.exists();

    struct Case { juce::StringArray arguments; const char* named; };
    const Case cases[] = {
        { { "--out", "/dev/stdout" },                                    "--out /dev/stdout names this process's own standard output" },
        { { "--out", "/dev/stdout", "--events", "ev.txt" },              "--out /dev/stdout names this process's own standard output" },
        { { "--out", "/dev/fd/1", "--events", "-" },                     "--out /dev/fd/1 names this process's own standard output" },
        { { "--out", "old.mid", "--events", "/proc/self/fd/1" },         "--events /proc/self/fd/1 names this process's own standard output" },
        { { "--out", "old.mid", "--save-state", "/dev/stderr" },         "--save-state /dev/stderr names this process's own standard error" },
    };

    for (const auto& c : cases)
    {
        const auto what = c.arguments.joinIntoString (" ");
        ASSERT_TRUE (log.replaceWithText ("header\n"));
        const auto before = snapshot (folder);

        juce::StringArray arguments { "--quiet", "--bars", "1" };
        arguments.addArray (c.arguments);
        auto outcome = runHost (folder, arguments, RLIM_INFINITY, {}, { StandardOutput::Kind::file, log });

        ASSERT_TRUE (outcome.exited) << what << ": ended by signal " << outcome.signal;
        EXPECT_EQ (outcome.exitCode, 2) << what << ": " << outcome.errors;
        EXPECT_TRUE (outcome.errors.contains (c.named)) << what << ": " << outcome.errors;
        EXPECT_TRUE (outcome.errors.contains ("use --events -")) << what << ": " << outcome.errors;
        EXPECT_EQ (snapshot (folder), before) << what;
        if (! thereBefore && namedAfterStandardOutput.exists())
        {
            ADD_FAILURE() << what << ": made " << namedAfterStandardOutput.getFullPathName();
            namedAfterStandardOutput.deleteFile();
        }
    }
}

TEST_F (HostCommand, AFailingStandardOutputFailsTheRunBeforeAnyFileIsReplaced)
{
    // Either every output is written and the exit code is 0, or the exit code is not 0 and no
    // file changed: never both, whatever happens to standard output. A report that cannot be
    // printed (the summary) decides nothing. Every run is bounded: one that hangs fails.
    using Kind = StandardOutput::Kind;
    struct Case { const char* what; Kind kind; bool eventsToStandardOutput; const char* seconds; int exitCode; const char* message; };
    const Case cases[] = {
        { "events into a pipe nobody reads",    Kind::closedPipe, true,  "2",   1, "cannot write the standard output: Broken pipe" },
        { "the summary into that pipe",         Kind::closedPipe, false, "2",   0, "" },
        { "events onto a full disk",            Kind::devFull,    true,  "2",   1, "cannot write the standard output: No space left on device" },
        { "the summary onto a full disk",       Kind::devFull,    false, "2",   0, "" },
        { "events into a closed descriptor",    Kind::closed,     true,  "300", 1, "the standard output is closed" },
        { "the summary into a closed one",      Kind::closed,     false, "2",   0, "" },
        { "events into a read-only descriptor", Kind::readOnly,   true,  "2",   1, "the standard output is not open for writing" },
        { "events into a regular file",         Kind::file,       true,  "2",   0, "" },
    };

    const auto listed = folder.getChildFile ("listed.txt");
    const juce::String planted[][2] = { { "o.mid", "old midi" }, { "o.txt", "old events" }, { "o.state", "old state" } };

    for (const auto& c : cases)
    {
        for (auto& [name, text] : planted)
            ASSERT_TRUE (folder.getChildFile (name).replaceWithText (text));
        ASSERT_TRUE (listed.replaceWithText (""));
        const auto before = snapshot (folder);

        juce::StringArray arguments { "--seconds", c.seconds, "--out", "o.mid", "--save-state", "o.state" };
        if (c.eventsToStandardOutput)
            arguments.addArray ({ "--events", "-", "--quiet" });

        auto outcome = runHost (folder, arguments, RLIM_INFINITY, {}, { c.kind, listed });
        ASSERT_TRUE (outcome.exited) << c.what << ": " << outcome.errors;
        EXPECT_EQ (outcome.exitCode, c.exitCode) << c.what << ": " << outcome.errors;
        EXPECT_TRUE (outcome.errors.contains (c.message)) << c.what << ": " << outcome.errors;

        if (outcome.exitCode != 0)
        {
            EXPECT_EQ (snapshot (folder), before) << c.what;
            continue;
        }

        EXPECT_FALSE (noteOnNumbers (folder.getChildFile ("o.mid")).empty()) << c.what;
        EXPECT_NE (folder.getChildFile ("o.state").loadFileAsString(), "old state") << c.what;
        const auto events = c.eventsToStandardOutput ? listed : folder.getChildFile ("o.txt");
        EXPECT_TRUE (events.loadFileAsString().startsWith ("sample\tseconds\tchannel\tevent\n")) << c.what;
        EXPECT_GT (events.getSize(), 1000) << c.what;
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << c.what << ": a temporary file was left";
    }
}

TEST_F (HostCommand, OutputNamesAndPathsAsLongAsTheFileSystemTakes)
{
    // Names of 245 to 255 bytes and a path of 4,095: the temporary files beside them must fit
    // too. One byte more is refused by the file system itself, and nothing is written.
    struct Case { int nameBytes; int exitCode; };
    for (const auto& c : { Case { 245, 0 }, Case { 246, 0 }, Case { 255, 0 }, Case { 256, 1 } })
    {
        const auto stem = juce::String::repeatedString ("m", c.nameBytes - 4);
        const auto midi = folder.getChildFile (stem + ".mid"), events = folder.getChildFile (stem + ".txt");
        const auto state = folder.getChildFile (juce::String::repeatedString ("s", c.nameBytes - 6) + ".state");

        auto outcome = runHost (folder, { "--quiet", "--bars", "1", "--out", midi.getFileName(), "--save-state", state.getFileName() });
        ASSERT_TRUE (outcome.exited) << c.nameBytes << ": " << outcome.errors;
        EXPECT_EQ (outcome.exitCode, c.exitCode) << c.nameBytes << " bytes: " << outcome.errors;

        if (c.exitCode == 0)
        {
            EXPECT_FALSE (noteOnNumbers (midi).empty()) << c.nameBytes;
            EXPECT_GT (events.getSize(), 0) << c.nameBytes;
            EXPECT_GT (state.getSize(), 0) << c.nameBytes;
        }
        else
        {
            EXPECT_TRUE (outcome.errors.contains ("File name too long")) << outcome.errors;
        }

        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), c.exitCode == 0 ? 4 : 1) << c.nameBytes;
        for (auto* f : { &midi, &events, &state })
            f->deleteFile();
    }

    for (const auto& c : { Case { 4095, 0 }, Case { 4096, 1 } })
    {
        constexpr int nameBytes = 40;
        const auto deep = folderWithPathOf (folder, c.nameBytes - 1 - nameBytes);
        ASSERT_NE (deep, juce::File());
        const auto midi = deep.getChildFile (juce::String::repeatedString ("p", nameBytes - 4) + ".mid");
        const auto state = deep.getChildFile (juce::String::repeatedString ("q", nameBytes - 6) + ".state");
        ASSERT_EQ ((int) midi.getFullPathName().getNumBytesAsUTF8(), c.nameBytes);

        // Given whole: a relative name is walked from the working folder, so only its own length counts.
        auto outcome = runHost (folder, { "--quiet", "--bars", "1", "--out", midi.getFullPathName(), "--save-state", state.getFullPathName() });
        ASSERT_TRUE (outcome.exited) << c.nameBytes << ": " << outcome.errors;
        EXPECT_EQ (outcome.exitCode, c.exitCode) << "a path of " << c.nameBytes << " bytes: " << outcome.errors;
        EXPECT_EQ (deep.getNumberOfChildFiles (juce::File::findFiles, "*"), c.exitCode == 0 ? 3 : 0) << c.nameBytes;
        if (c.exitCode == 0)
        {
            EXPECT_FALSE (noteOnNumbers (midi).empty());
        }
        else
        {
            EXPECT_TRUE (outcome.errors.contains ("File name too long")) << outcome.errors;
        }
    }
}
