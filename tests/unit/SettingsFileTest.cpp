#include "ChildProcessSupport.h"
#include "StateTestHelpers.h"
#include "core/KvFileLock.h"
#include "core/KvXmlFile.h"
#include <gtest/gtest.h>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kvz::test;

namespace
{
    juce::File settingsFile()    { return KvPluginStateHandler::getSettingsFile(); }

    void writeSettings (const juce::String& text)
    {
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (text));
    }

    std::unique_ptr<juce::XmlElement> readSettings()
    {
        return juce::XmlDocument::parse (settingsFile());
    }

    juce::StringArray keysOf (const juce::XmlElement& e)
    {
        juce::StringArray keys;
        for (int i = 0; i < e.getNumAttributes(); ++i)
            keys.add (e.getAttributeName (i));
        return keys;
    }

    juce::StringArray keys (std::initializer_list<const char*> names)
    {
        juce::StringArray a;
        for (auto* n : names) a.add (n);
        return a;
    }

    /** Each test starts without a settings file, as on a new machine. */
    class SettingsFile : public ::testing::Test
    {
    protected:
        void SetUp() override    { settingsFile().deleteFile(); }
        void TearDown() override { settingsFile().deleteFile(); }
    };
}

TEST_F (SettingsFile, LocationsFollowXdgVariables)
{
    const auto config = juce::String (getenv ("XDG_CONFIG_HOME"));
    const auto data = juce::String (getenv ("XDG_DATA_HOME"));
    EXPECT_EQ (settingsFile().getFullPathName(), config + "/KV-Plugins/KV-ZENTRA_free.settings");
    EXPECT_EQ (KvPluginStateHandler::getDefaultPresetFolder().getFullPathName(), data + "/KV-Plugins/KV-ZENTRA_free/Presets");

    // Inside the test run's own temporary folder: resolving the folders creates them.
    const auto home = juce::File (config).getParentDirectory().getChildFile ("fake-home").getFullPathName();
    ScopedEnv fakeHome ("HOME", home.toRawUTF8());

    for (const char* value : { (const char*) nullptr, "", "relative/dir", "~/x" })
    {
        ScopedEnv c ("XDG_CONFIG_HOME", value);
        ScopedEnv d ("XDG_DATA_HOME", value);
        EXPECT_EQ (settingsFile().getFullPathName(), home + "/.config/KV-Plugins/KV-ZENTRA_free.settings") << (value ? value : "unset");
        EXPECT_EQ (KvPluginStateHandler::getDefaultPresetFolder().getFullPathName(),
                   home + "/.local/share/KV-Plugins/KV-ZENTRA_free/Presets") << (value ? value : "unset");
    }
}

TEST_F (SettingsFile, NewInstanceCreatesTheFileWithDefaults)
{
    settingsFile().getParentDirectory().deleteRecursively();

    kvz::host::PluginHost host;
    auto& p = kv (host);

    auto xml = readSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KVZENTRAFREE");
    EXPECT_EQ (keysOf (*xml), keys ({ "presetLocation", "window_width", "window_height", "midisettings_transpassignednote", "skincolor",
                                      "midisettings_retriggernote1", "midisettings_retriggernote2", "midisettings_retriggernote3", "basemidinote" }));

    const auto defaultFolder = KvPluginStateHandler::getDefaultPresetFolder().getFullPathName();
    EXPECT_EQ (xml->getStringAttribute ("presetLocation"), defaultFolder);
    EXPECT_EQ (xml->getIntAttribute ("window_width"), 1126);
    EXPECT_EQ (xml->getIntAttribute ("window_height"), 432);
    EXPECT_EQ (xml->getIntAttribute ("midisettings_transpassignednote"), 60);
    EXPECT_EQ (xml->getIntAttribute ("skincolor"), 0);
    EXPECT_EQ (xml->getIntAttribute ("midisettings_retriggernote3"), -1);
    EXPECT_EQ (xml->getIntAttribute ("basemidinote"), 36);
    EXPECT_TRUE (settingsFile().loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    EXPECT_EQ (p.presetFolderValue.toString(), defaultFolder);
    EXPECT_EQ (p.windowWidth, 1126);
    EXPECT_EQ (p.windowHeight, 432);
}

TEST_F (SettingsFile, EmptyElementReadsDefaultsAndWritesOnlyTheSize)
{
    writeSettings ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KVZENTRAFREE/>\n");

    KvPluginStateHandler s;
    s.presetFolderValue = "/somewhere";
    s.loadSettings();

    EXPECT_EQ (s.presetFolderValue.toString(), "");
    EXPECT_EQ (s.windowWidth, 1126);
    EXPECT_EQ (s.windowHeight, 432);
    EXPECT_EQ (s.skinColour, 0);
    EXPECT_EQ (s.baseMidiNote, 36);
    EXPECT_EQ (s.midiTransposeCentreNote, 0);
    for (auto& note : s.retriggerNotes)
        EXPECT_EQ (note, 0);

    auto xml = readSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (keysOf (*xml), keys ({ "window_width", "window_height" }));
}

TEST_F (SettingsFile, StoredValuesAreRepairedAtStartUp)
{
    struct Case
    {
        const char* attributes;
        int width, height, centre, base, retrigger1, retrigger2;
    };

    const Case cases[] = {
        { "window_width=\"1500\" window_height=\"600\"",              1500, 600, 0, 36, 0, 0 },
        { "window_width=\"-10\" window_height=\"600\"",               1126, 432, 0, 36, 0, 0 },
        { "window_width=\"800\"",                                     1126, 432, 0, 36, 0, 0 },
        { "window_width=\"800\" window_height=\"0\"",                 1126, 432, 0, 36, 0, 0 },
        { "window_width=\"0.5\" window_height=\"400\"",               1126, 432, 0, 36, 0, 0 },
        { "window_width=\"abc\" window_height=\"400\"",               1126, 432, 0, 36, 0, 0 },
        { "window_width=\"1200.9\" window_height=\" +600.5\"",        1200, 600, 0, 36, 0, 0 },
        { "window_width=\"10000\" window_height=\"100\"",             6260, 192, 0, 36, 0, 0 },
        { "window_width=\"400\" window_height=\"99999999999999999\"", 500, 2400, 0, 36, 0, 0 },
        { "midisettings_transpassignednote=\"200\"",                  1126, 432, 60, 36, 0, 0 },
        { "midisettings_transpassignednote=\"-1\"",                   1126, 432, 60, 36, 0, 0 },
        { "midisettings_transpassignednote=\"127\"",                  1126, 432, 127, 36, 0, 0 },
        { "basemidinote=\"200\"",                                     1126, 432, 0, 36, 0, 0 },
        { "basemidinote=\"-12\"",                                     1126, 432, 0, 36, 0, 0 },
        { "basemidinote=\"48\"",                                      1126, 432, 0, 48, 0, 0 },
        { "midisettings_retriggernote1=\"127\" midisettings_retriggernote2=\"-1\"", 1126, 432, 0, 36, 127, -1 },
        { "midisettings_retriggernote1=\"128\" midisettings_retriggernote2=\"-2\"", 1126, 432, 0, 36, -1, -1 },
        { "midisettings_retriggernote1=\"-99999999999\"",             1126, 432, 0, 36, -1, 0 },
    };

    for (auto& c : cases)
    {
        writeSettings (juce::String ("<KVZENTRAFREE presetLocation=\"/p\" ") + c.attributes + "/>");

        KvPluginStateHandler s;
        s.loadSettings();

        EXPECT_EQ (s.windowWidth, c.width) << c.attributes;
        EXPECT_EQ (s.windowHeight, c.height) << c.attributes;
        EXPECT_EQ (s.midiTransposeCentreNote, c.centre) << c.attributes;
        EXPECT_EQ (s.baseMidiNote, c.base) << c.attributes;
        EXPECT_EQ (s.retriggerNotes[0], c.retrigger1) << c.attributes;
        EXPECT_EQ (s.retriggerNotes[1], c.retrigger2) << c.attributes;
        EXPECT_EQ (s.presetFolderValue.toString(), "/p");

        // What was repaired is in the file too, so the next start reads the same.
        KvPluginStateHandler next;
        next.loadSettings();
        EXPECT_EQ (next.windowWidth, c.width) << c.attributes;
        EXPECT_EQ (next.windowHeight, c.height) << c.attributes;
        EXPECT_EQ (next.midiTransposeCentreNote, c.centre) << c.attributes;
        EXPECT_EQ (next.baseMidiNote, c.base) << c.attributes;
        EXPECT_EQ (next.retriggerNotes[0], c.retrigger1) << c.attributes;
        EXPECT_EQ (next.retriggerNotes[1], c.retrigger2) << c.attributes;

        auto xml = readSettings();
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getIntAttribute ("window_width"), c.width) << c.attributes;
    }
}

TEST_F (SettingsFile, UnreadableOrForeignFilesAreRebuiltFromMemory)
{
    const juce::String contents[] = {
        "",
        "not xml at all",
        "<KVZENTRAFREE window_width=\"900\" window_height=\"400\"",
        "<OTHERPLUGIN window_width=\"900\" window_height=\"400\" basemidinote=\"24\"/>",
        juce::String::repeatedString ("<a>", 10000),
        juce::String (juce::CharPointer_UTF8 ("\xff\xfe<\0K\0")),
    };

    for (auto& text : contents)
    {
        // At start-up: a new file with the defaults.
        writeSettings (text);
        KvPluginStateHandler s;
        s.loadSettings();
        EXPECT_EQ (s.windowWidth, 1126);
        EXPECT_EQ (s.baseMidiNote, 36);
        EXPECT_EQ (s.presetFolderValue.toString(), KvPluginStateHandler::getDefaultPresetFolder().getFullPathName());
        auto xml = readSettings();
        ASSERT_NE (xml, nullptr) << text;
        EXPECT_EQ (xml->getTagName(), "KVZENTRAFREE");
        EXPECT_EQ (xml->getNumAttributes(), 9);

        // In the writers: the values in memory, the preset folder kept.
        s.presetFolderValue = "/mine";
        s.baseMidiNote = 48;
        s.retriggerNotes[0] = 40;
        writeSettings (text);
        s.saveWindowSize();
        xml = readSettings();
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("presetLocation"), "/mine");
        EXPECT_EQ (xml->getIntAttribute ("basemidinote"), 48);
        EXPECT_EQ (xml->getIntAttribute ("midisettings_retriggernote1"), 40);

        writeSettings (text);
        s.saveMidiSettings();
        xml = readSettings();
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getIntAttribute ("midisettings_retriggernote1"), 40);
        EXPECT_EQ (s.presetFolderValue.toString(), "/mine");
    }
}

TEST_F (SettingsFile, WritersRecreateADeletedFile)
{
    KvPluginStateHandler s;
    s.loadSettings();
    s.presetFolderValue = "/chosen/folder";
    s.windowWidth = 1500;
    s.windowHeight = 576;
    s.midiTransposeCentreNote = 48;
    s.baseMidiNote = 24;
    s.retriggerNotes[0] = 37;

    settingsFile().deleteFile();
    s.saveWindowSize();
    auto xml = readSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (keysOf (*xml), keys ({ "presetLocation", "window_width", "window_height", "midisettings_transpassignednote",
                                      "midisettings_retriggernote1", "midisettings_retriggernote2", "midisettings_retriggernote3", "basemidinote" }));
    EXPECT_EQ (xml->getStringAttribute ("presetLocation"), "/chosen/folder");
    EXPECT_EQ (xml->getIntAttribute ("window_width"), 1126);      // the default; the next call writes the current size
    EXPECT_EQ (xml->getIntAttribute ("window_height"), 432);
    EXPECT_EQ (xml->getIntAttribute ("midisettings_transpassignednote"), 48);
    EXPECT_EQ (xml->getIntAttribute ("midisettings_retriggernote1"), 37);
    EXPECT_EQ (xml->getIntAttribute ("midisettings_retriggernote2"), -1);
    EXPECT_EQ (xml->getIntAttribute ("basemidinote"), 24);
    EXPECT_EQ (s.presetFolderValue.toString(), "/chosen/folder");

    s.saveWindowSize();
    xml = readSettings();
    EXPECT_EQ (xml->getIntAttribute ("window_width"), 1500);
    EXPECT_EQ (xml->getIntAttribute ("window_height"), 576);

    settingsFile().deleteFile();
    s.saveMidiSettings();
    xml = readSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (keysOf (*xml), keys ({ "presetLocation", "window_width", "window_height", "midisettings_transpassignednote",
                                      "basemidinote", "midisettings_retriggernote1", "midisettings_retriggernote2", "midisettings_retriggernote3" }));
    EXPECT_EQ (xml->getStringAttribute ("presetLocation"), "/chosen/folder");
    EXPECT_EQ (xml->getIntAttribute ("window_width"), 1126);
    EXPECT_EQ (xml->getIntAttribute ("basemidinote"), 24);
    EXPECT_EQ (xml->getIntAttribute ("midisettings_retriggernote1"), 37);

    // A chosen folder on a missing file is kept and stored.
    settingsFile().deleteFile();
    s.savePresetFolder ("/other/folder");
    xml = readSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (keysOf (*xml)[4], "basemidinote");
    EXPECT_EQ (xml->getStringAttribute ("presetLocation"), "/other/folder");
    EXPECT_EQ (s.presetFolderValue.toString(), "/other/folder");
}

TEST_F (SettingsFile, UpdatesKeepOtherKeysAndTheirOrder)
{
    writeSettings ("<Custom/>");   // replaced: not ours
    writeSettings ("<KVZENTRAFREE basemidinote=\"12\" extra=\"kept\" window_height=\"300\" window_width=\"900\"/>");

    KvPluginStateHandler s;
    s.loadSettings();
    s.midiTransposeCentreNote = 50;
    s.saveMidiSettings();
    s.savePresetFolder ("/p2");

    auto xml = readSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (keysOf (*xml), keys ({ "basemidinote", "extra", "window_height", "window_width", "midisettings_transpassignednote",
                                      "midisettings_retriggernote1", "midisettings_retriggernote2", "midisettings_retriggernote3", "presetLocation" }));
    EXPECT_EQ (xml->getStringAttribute ("extra"), "kept");
    EXPECT_EQ (xml->getIntAttribute ("basemidinote"), 12);
    EXPECT_EQ (xml->getIntAttribute ("window_width"), 900);
    EXPECT_EQ (xml->getIntAttribute ("midisettings_transpassignednote"), 50);
    EXPECT_EQ (s.presetFolderValue.toString(), "/p2");
}

TEST_F (SettingsFile, TwoInstancesShareTheFile)
{
    kvz::host::PluginHost first, second;
    auto& a = kv (first);
    auto& b = kv (second);

    a.midiTransposeCentreNote = 72;
    a.baseMidiNote = 48;
    a.retriggerNotes[0] = 30;
    a.saveMidiSettings();

    b.windowWidth = 2000;
    b.windowHeight = 767;
    b.saveWindowSize();

    auto xml = readSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("midisettings_transpassignednote"), 72);
    EXPECT_EQ (xml->getIntAttribute ("basemidinote"), 48);
    EXPECT_EQ (xml->getIntAttribute ("midisettings_retriggernote1"), 30);
    EXPECT_EQ (xml->getIntAttribute ("window_width"), 2000);

    // A new instance starts from what both wrote.
    kvz::host::PluginHost third;
    EXPECT_EQ (kv (third).midiTransposeCentreNote, 72);
    EXPECT_EQ (kv (third).retriggerNotes[0], 30);
    EXPECT_EQ (kv (third).windowWidth, 2000);
    EXPECT_EQ (kv (third).windowHeight, 767);
}

TEST_F (SettingsFile, ReadersNeverSeeAHalfWrittenFile)
{
    KvPluginStateHandler writer;
    writer.loadSettings();
    writer.presetFolderValue = juce::String::repeatedString ("/long/folder/name", 200);
    writer.savePresetFolder (writer.presetFolderValue.toString());

    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, reads { 0 };

    std::thread reader ([&]
    {
        while (! done)
        {
            const auto text = settingsFile().loadFileAsString();
            if (juce::XmlDocument::parse (text) == nullptr || ! text.trimEnd().endsWith ("/>"))
                ++torn;
            ++reads;
        }
    });

    for (int i = 0; i < 150; ++i)
    {
        writer.windowWidth = 600 + i;
        writer.saveWindowSize();
    }

    done = true;
    reader.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (reads.load(), 0);

    // Nothing but the settings file and its lock file is left in its folder.
    juce::StringArray leftovers;
    for (const auto& f : settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
        leftovers.add (f.getFileName());
    leftovers.sort (false);
    EXPECT_EQ (leftovers, juce::StringArray ({ "KV-ZENTRA_free.settings", "KV-ZENTRA_free.settings.lock" }));
}

TEST_F (SettingsFile, ANonRegularFileAtThePathIsNeverOpened)
{
    // Opening a FIFO for reading blocks until a writer comes: a plug-in that did so would hang
    // the host while it loads. Each case gets a bounded wait and is released if it blocks, so
    // that a regression fails instead of hanging the test run.
    const auto config = juce::File (getenv ("XDG_CONFIG_HOME")).getChildFile ("non-regular");
    ScopedEnv env ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
    const auto file = settingsFile();
    const auto fifo = config.getChildFile ("elsewhere.fifo");

    struct Case { const char* what; bool viaLink; };
    for (const auto& c : { Case { "a FIFO", false }, Case { "a link to a FIFO", true } })
    {
        config.deleteRecursively();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        const auto fifoPath = c.viaLink ? fifo : file;
        ASSERT_EQ (mkfifo (fifoPath.getFullPathName().toRawUTF8(), 0600), 0) << c.what;
        if (c.viaLink)
        {
            ASSERT_TRUE (fifo.createSymbolicLink (file, true)) << c.what;
        }

        auto construction = std::async (std::launch::async, []
        {
            kvz::host::PluginHost host;
            return kv (host).windowWidth;
        });

        if (construction.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
        {
            ADD_FAILURE() << "construction blocks on " << c.what << " at the settings path";
            // A writer that opens and closes releases the blocked reader with an empty file.
            const int fd = open (fifoPath.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close (fd);
        }

        EXPECT_EQ (construction.get(), 1126) << c.what;

        // Nor replaced: the writes say "Not a regular file" and the instance goes on with defaults.
        struct stat info {};
        ASSERT_EQ (lstat (file.getFullPathName().toRawUTF8(), &info), 0) << c.what;
        EXPECT_EQ (S_ISLNK (info.st_mode), c.viaLink) << c.what;
        ASSERT_EQ (lstat (fifoPath.getFullPathName().toRawUTF8(), &info), 0) << c.what;
        EXPECT_TRUE (S_ISFIFO (info.st_mode)) << c.what;
    }

    config.deleteRecursively();
}

namespace
{
    mode_t modeOf (const juce::File& f)
    {
        struct stat info {};
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    juce::File lockFile()    { return settingsFile().getSiblingFile ("KV-ZENTRA_free.settings.lock"); }
}

TEST_F (SettingsFile, ALinkIsWrittenThroughAndTheFileKeepsItsMode)
{
    const auto config = juce::File (getenv ("XDG_CONFIG_HOME")).getChildFile ("linked");
    ScopedEnv env ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
    const auto dotfiles = config.getSiblingFile ("dotfiles");
    const auto real = dotfiles.getChildFile ("zentra.settings");

    struct Case { const char* what; bool viaLink; };
    for (const auto& c : { Case { "a plain file", false }, Case { "a link", true } })
    {
        config.deleteRecursively();
        dotfiles.deleteRecursively();
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (dotfiles.createDirectory());

        const auto stored = c.viaLink ? real : settingsFile();
        ASSERT_TRUE (stored.replaceWithText ("<KVZENTRAFREE window_width=\"900\" window_height=\"400\"/>"));
        ASSERT_EQ (::chmod (stored.getFullPathName().toRawUTF8(), 0640), 0);
        if (c.viaLink)
        {
            ASSERT_EQ (::symlink ("../../dotfiles/zentra.settings", settingsFile().getFullPathName().toRawUTF8()), 0);
        }

        KvPluginStateHandler s;
        s.loadSettings();
        EXPECT_EQ (s.windowWidth, 900) << c.what;
        s.windowWidth = 1300;
        s.saveWindowSize();
        s.savePresetFolder ("/linked/presets");

        struct stat info {};
        ASSERT_EQ (::lstat (settingsFile().getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (S_ISLNK (info.st_mode), c.viaLink) << c.what;
        EXPECT_EQ (modeOf (stored), 0640u) << c.what;
        auto xml = KvXmlFile::parseFile (stored);
        ASSERT_NE (xml, nullptr) << c.what;
        EXPECT_EQ (xml->getIntAttribute ("window_width"), 1300) << c.what;
        EXPECT_EQ (xml->getStringAttribute ("presetLocation"), "/linked/presets") << c.what;
        juce::StringArray besideIt;
        for (const auto& f : stored.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
            besideIt.add (f.getFileName());
        besideIt.sort (false);
        EXPECT_EQ (besideIt, c.viaLink ? juce::StringArray ("zentra.settings")
                                       : juce::StringArray ({ "KV-ZENTRA_free.settings", "KV-ZENTRA_free.settings.lock" })) << c.what;
    }

    config.deleteRecursively();
    dotfiles.deleteRecursively();
}

TEST_F (SettingsFile, AFullDiskKeepsTheOldFile)
{
    KvPluginStateHandler s;
    s.loadSettings();
    const auto before = settingsFile().loadFileAsString();

    // A preset folder path long enough that the document passes the limit.
    const auto outcome = runInChild ([&]
    {
        s.savePresetFolder ("/" + juce::String::repeatedString ("folder/", 700));
        return juce::String ("done");
    }, 4096);

    EXPECT_EQ (outcome, "done");
    EXPECT_EQ (settingsFile().loadFileAsString(), before);

    // Without the limit the same path is stored.
    s.savePresetFolder ("/" + juce::String::repeatedString ("folder/", 700));
    EXPECT_GT (settingsFile().getSize(), 4096);
}

TEST_F (SettingsFile, TwoProcessesKeepEachOthersChanges)
{
    // Another process (a second host, or a host's plug-in sandbox) changes other keys at the same
    // time: every change must survive, none overwritten by a copy read before it was written.
    // Each process checks before each write that its own last value is still in the file.
    constexpr int rounds = 150;
    {
        KvPluginStateHandler start;
        start.loadSettings();
    }

    auto valueInFile = [] (const char* key)
    {
        auto xml = KvXmlFile::parseFile (settingsFile());
        return xml != nullptr ? xml->getIntAttribute (key, -1) : -1;
    };

    ForkedChild other ([&]
    {
        KvPluginStateHandler s;
        int lost = 0;
        for (int i = 0; i < rounds; ++i)
        {
            if (i > 0 && valueInFile ("window_width") != 600 + i - 1)
                ++lost;

            s.windowWidth = 600 + i;
            s.windowHeight = 300 + i;
            s.saveWindowSize();
            juce::Thread::sleep (1);
        }
        return "lost " + juce::String (lost);
    });

    KvPluginStateHandler s;
    int lost = 0;
    for (int i = 0; i < rounds; ++i)
    {
        if (i > 0 && valueInFile ("basemidinote") != (i - 1) % 100)
            ++lost;

        s.baseMidiNote = i % 100;
        s.retriggerNotes[0] = i % 90;
        s.saveMidiSettings();
        if (i % 10 == 9)
            s.savePresetFolder ("/presets/" + juce::String (i));
        juce::Thread::sleep (1);
    }

    EXPECT_EQ (other.finish(), "lost 0") << "window sizes overwritten by the other process";
    EXPECT_EQ (lost, 0) << "MIDI settings overwritten by the other process";

    auto xml = readSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("window_width"), 600 + rounds - 1);
    EXPECT_EQ (xml->getIntAttribute ("window_height"), 300 + rounds - 1);
    EXPECT_EQ (xml->getIntAttribute ("basemidinote"), (rounds - 1) % 100);
    EXPECT_EQ (xml->getIntAttribute ("midisettings_retriggernote1"), (rounds - 1) % 90);
    EXPECT_EQ (xml->getStringAttribute ("presetLocation"), "/presets/" + juce::String (rounds - 1));
}

TEST_F (SettingsFile, AStuckOrStrangeLockNeverHangsAWrite)
{
    KvPluginStateHandler s;
    s.loadSettings();

    {
        // Held by another "process" that hangs: the wait ends and the write goes on.
        const KvFileLock held (lockFile(), 0);
        ASSERT_TRUE (held.isLocked()) << held.getResult().getErrorMessage();

        const KvFileLock second (lockFile(), 50);
        EXPECT_FALSE (second.isLocked());
        EXPECT_EQ (second.getResult().getErrorMessage(), "Timed out waiting for KV-ZENTRA_free.settings.lock");

        s.windowWidth = 1001;
        s.saveWindowSize();
        EXPECT_EQ (readSettings()->getIntAttribute ("window_width"), 1001);
    }

    EXPECT_TRUE (KvFileLock (lockFile(), 0).isLocked()) << "released with its holder";

    // Something else at the lock's path is never opened: a FIFO would block an open for reading.
    struct Case { const char* what; std::function<bool()> make; };
    const Case cases[] = {
        { "a FIFO",             [] { return ::mkfifo (lockFile().getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "a folder",           [] { return lockFile().createDirectory().wasOk(); } },
        { "a link to a FIFO",   [] { const auto fifo = lockFile().getSiblingFile ("fifo");
                                     return ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600) == 0
                                         && fifo.createSymbolicLink (lockFile(), true); } },
    };

    int width = 1100;
    for (const auto& c : cases)
    {
        lockFile().deleteRecursively();
        lockFile().getSiblingFile ("fifo").deleteFile();
        ASSERT_TRUE (c.make()) << c.what;
        EXPECT_FALSE (KvFileLock (lockFile(), 0).isLocked()) << c.what;

        s.windowWidth = ++width;
        auto saving = std::async (std::launch::async, [&] { s.saveWindowSize(); });
        if (saving.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
        {
            ADD_FAILURE() << "a write blocks on " << c.what << " at the lock's path";
            const int fd = ::open (lockFile().getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close (fd);
        }
        saving.get();

        EXPECT_EQ (readSettings()->getIntAttribute ("window_width"), width) << c.what;
    }

    lockFile().deleteRecursively();
    lockFile().getSiblingFile ("fifo").deleteFile();
}
