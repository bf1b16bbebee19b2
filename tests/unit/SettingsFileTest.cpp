#include "ChildProcessSupport.h"
#include "StateTestHelpers.h"
#include "HangWatchdog.h"
#include "support/UnqueuedClock.h"
#include "files/KvFileLock.h"
#include "files/KvXmlFile.h"
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <atomic>
#include <future>
#include <iostream>
#include <pwd.h>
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

    /** The file holding exactly these bytes (JUCE would delete it for no bytes). */
    void writeBytes (const std::string& bytes)
    {
        settingsFile().getParentDirectory().createDirectory();
        if (bytes.empty())
        {
            settingsFile().deleteFile();
            ASSERT_TRUE (settingsFile().create());
        }
        else
        {
            ASSERT_TRUE (settingsFile().replaceWithData (bytes.data(), bytes.size()));
        }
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

    mode_t modeOf (const juce::File& f)
    {
        struct stat info {};
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    juce::File lockFile()    { return settingsFile().getSiblingFile ("KV-ZENTRA_free.settings.lock"); }

    std::string bytesOf (const juce::File& f)
    {
        juce::MemoryBlock data;
        if (! f.loadFileAsData (data))
            return "(not readable)";

        return data.getSize() == 0 ? std::string() : std::string (static_cast<const char*> (data.getData()), data.getSize());
    }

    /** Unreadable settings files renamed aside, oldest name first. */
    juce::Array<juce::File> copiesBesideTheSettings()
    {
        auto copies = settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "KV-ZENTRA_free.settings.unreadable-*");
        copies.sort();
        return copies;
    }

    /** Root may read any file: without these capabilities it obeys the permission bits as
        everyone else does. Nothing changes for an ordinary user, who has none. */
    bool dropFileAccessOverride()
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[2] {};
        if (::syscall (SYS_capget, &header, data) != 0)
            return false;

        for (int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
            data[capability / 32].effective &= ~(1u << (capability % 32));

        return ::syscall (SYS_capset, &header, data) == 0;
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

    // A value that is no valid UTF-8 is ignored as a relative one is: JUCE would read the
    // overlong ".." and "/" (C0 AE, C0 AF) as they spell, naming a folder outside.
    const auto overlong = (config + "/x").toStdString() + "\xc0\xae\xc0\xae\xc0\xaf" "evil";
    // Nor is an encoded surrogate (ED A0 80): no UTF-8, and no character an XML file can hold.
    const auto surrogate = (config + "/x").toStdString() + "\xed\xa0\x80";
    for (const char* value : { (const char*) nullptr, "", "relative/dir", "~/x", overlong.c_str(), surrogate.c_str() })
    {
        ScopedEnv c ("XDG_CONFIG_HOME", value);
        ScopedEnv d ("XDG_DATA_HOME", value);
        EXPECT_EQ (settingsFile().getFullPathName(), home + "/.config/KV-Plugins/KV-ZENTRA_free.settings") << (value ? value : "unset");
        EXPECT_EQ (KvPluginStateHandler::getDefaultPresetFolder().getFullPathName(),
                   home + "/.local/share/KV-Plugins/KV-ZENTRA_free/Presets") << (value ? value : "unset");
    }

    // So is such a HOME, as an unset one is: the account's own folder.
    const auto* account = ::getpwuid (::getuid());
    ASSERT_NE (account, nullptr);
    const auto accountHome = juce::String::fromUTF8 (account->pw_dir);
    ScopedEnv noConfig ("XDG_CONFIG_HOME", nullptr);
    for (const auto& value : { home.toStdString() + "/\xc0\xae\xc0\xae", std::string ("/\xc0\xaf" "etc") })
    {
        ScopedEnv overlongHome ("HOME", value.c_str());
        EXPECT_EQ (settingsFile().getFullPathName(), accountHome + "/.config/KV-Plugins/KV-ZENTRA_free.settings");
    }
}

TEST_F (SettingsFile, AnEncodedSurrogateInTheDataFolderIsNeverWrittenIntoTheFile)
{
    // Once written as "&#55296;", every conforming XML reader refused the file.
    const auto data = juce::String (getenv ("XDG_DATA_HOME")).toStdString() + "/surrogate-data\xed\xa0\x80";
    ScopedEnv d ("XDG_DATA_HOME", data.c_str());
    {
        KvPluginStateHandler s;
        s.loadSettings();
        EXPECT_EQ (s.presetFolderValue.toString(), juce::String (getenv ("HOME")) + "/.local/share/KV-Plugins/KV-ZENTRA_free/Presets");
    }

    const auto bytes = bytesOf (settingsFile());
    ASSERT_NE (bytes.find ("presetLocation=\"/"), std::string::npos) << bytes;
    EXPECT_EQ (bytes.find ("&#"), std::string::npos) << bytes;
    EXPECT_EQ (bytes.find ("\xed"), std::string::npos) << bytes;
    EXPECT_EQ (bytes.find ("surrogate-data"), std::string::npos) << bytes;
}

TEST_F (SettingsFile, FolderVariablesAreWalkedAsTheKernelWalksThem)
{
    // "lnk/.." is the folder above the one lnk leads to, as for every other program reading the
    // variable; JUCE alone would fold it to the folder lnk is in. A ".." the kernel cannot walk
    // leaves the variable unusable, as a relative one is.
    const auto base = juce::File (getenv ("XDG_CONFIG_HOME")).getChildFile ("walked").getFullPathName();
    ASSERT_TRUE (juce::File (base + "/deep/inner").createDirectory());
    ASSERT_EQ (::symlink ("deep/inner", (base + "/lnk").toRawUTF8()), 0);
    ScopedEnv fakeHome ("HOME", (base + "/lnk/../home").toRawUTF8());

    const std::pair<juce::String, juce::String> cases[] = {
        { base + "/lnk/../cfg",          base + "/deep/cfg" },
        { base + "/lnk/../../lnk/./x",   base + "/lnk/x" },
        { base + "/missing/../cfg",      base + "/deep/home/.config" },
    };

    for (const auto& [value, folder] : cases)
    {
        ScopedEnv c ("XDG_CONFIG_HOME", value.toRawUTF8());
        EXPECT_EQ (settingsFile().getFullPathName(), folder + "/KV-Plugins/KV-ZENTRA_free.settings") << value;
    }

    ScopedEnv d ("XDG_DATA_HOME", (base + "/lnk/../data").toRawUTF8());
    EXPECT_EQ (KvPluginStateHandler::getDefaultPresetFolder().getFullPathName(), base + "/deep/data/KV-Plugins/KV-ZENTRA_free/Presets");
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

TEST_F (SettingsFile, AnotherRootElementIsReadAndKeepsItsName)
{
    writeSettings ("<OTHERPLUGIN window_width=\"900\" window_height=\"400\" basemidinote=\"24\" presetLocation=\"/p\"/>");

    KvPluginStateHandler s;
    s.loadSettings();
    EXPECT_EQ (s.windowWidth, 900);
    EXPECT_EQ (s.windowHeight, 400);
    EXPECT_EQ (s.baseMidiNote, 24);
    EXPECT_EQ (s.presetFolderValue.toString(), "/p");

    s.baseMidiNote = 48;
    s.saveMidiSettings();
    auto xml = readSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OTHERPLUGIN");
    EXPECT_EQ (xml->getIntAttribute ("basemidinote"), 48);
    EXPECT_EQ (xml->getIntAttribute ("window_width"), 900);
    EXPECT_EQ (copiesBesideTheSettings().size(), 0);
}

TEST_F (SettingsFile, AFileThatCannotBeReadIsNeverWrittenOver)
{
    const std::string oversized = "<KVZENTRAFREE presetLocation=\"" + std::string (KvXmlFile::maxTextBytes, 'x') + "\"/>";
    const std::string contents[] = {
        "",
        "not xml at all",
        "<KVZENTRAFREE window_width=\"900\" window_height=\"400\"",
        "<KVZENTRAFREE window_width=\"900\" window_height=\"400\" basemidinote=\"24\">\xc0\xbc?x?>t</KVZENTRAFREE>",
        juce::String::repeatedString ("<a>", 10000).toStdString(),
        std::string ("\xff\xfe<\0K\0", 6),
        oversized,
    };

    HangWatchdog watchdog;
    for (auto& bytes : contents)
    {
        const auto what = bytes.substr (0, 40);
        writeBytes (bytes);

        // At start-up: the defaults, and the file as it was.
        KvPluginStateHandler s;
        watchdog.begin (bytes, "reading a settings file");
        s.loadSettings();
        watchdog.end();
        EXPECT_EQ (s.windowWidth, 1126) << what;
        EXPECT_EQ (s.baseMidiNote, 36) << what;
        EXPECT_EQ (s.presetFolderValue.toString(), KvPluginStateHandler::getDefaultPresetFolder().getFullPathName()) << what;
        EXPECT_EQ (bytesOf (settingsFile()), bytes) << what;
        EXPECT_EQ (copiesBesideTheSettings().size(), 0) << what;

        // The first change renames it aside unchanged and starts a new file; later writes leave
        // the copy alone, and new instances read the new file.
        s.presetFolderValue = "/mine";
        s.baseMidiNote = 48;
        s.retriggerNotes[0] = 40;
        watchdog.begin (bytes, "changing a setting over an unreadable file");
        s.saveMidiSettings();
        watchdog.end();
        const auto copies = copiesBesideTheSettings();
        ASSERT_EQ (copies.size(), 1) << what;
        EXPECT_EQ (bytesOf (copies[0]), bytes) << what;

        s.windowWidth = 1500;
        s.saveWindowSize();
        EXPECT_EQ (copiesBesideTheSettings(), copies) << what;
        EXPECT_EQ (bytesOf (copies[0]), bytes) << what;

        KvPluginStateHandler next;
        next.loadSettings();
        EXPECT_EQ (next.baseMidiNote, 48) << what;
        EXPECT_EQ (next.retriggerNotes[0], 40) << what;
        EXPECT_EQ (next.windowWidth, 1500) << what;
        EXPECT_EQ (next.presetFolderValue.toString(), "/mine") << what;

        for (auto& copy : copies)
            copy.deleteFile();
    }
}

TEST_F (SettingsFile, AnUnreadableFileIsReportedOnceWithTheReason)
{
    // A folder of its own: each message is said once per process, and other tests say them too.
    const auto config = juce::File (getenv ("XDG_CONFIG_HOME")).getChildFile ("reported-once");
    ScopedEnv env ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
    struct Case { std::string bytes; const char* reason; };
    const Case cases[] = {
        { "<KVZENTRAFREE window_width=\"900\"", "not an XML document this plug-in can read" },
        { "<KVZENTRAFREE presetLocation=\"" + std::string (KvXmlFile::maxTextBytes, 'x') + "\"/>", "File too large" },
    };

    for (auto& c : cases)
    {
        writeBytes (c.bytes);

        testing::internal::CaptureStderr();
        for (int instance = 0; instance < 3; ++instance)
        {
            KvPluginStateHandler s;
            s.loadSettings();
        }
        const juce::String said (testing::internal::GetCapturedStderr());

        const auto expected = "cannot read the settings file " + settingsFile().getFullPathName() + " (" + c.reason + ")";
        EXPECT_EQ (said.indexOf (expected), said.lastIndexOf (expected)) << said;
        EXPECT_TRUE (said.contains (expected)) << said;
    }

    config.deleteRecursively();
}

TEST_F (SettingsFile, AFileItMayNotReadIsKeptAndSettingsPersistAgain)
{
    // Mode 000: the defaults once went into the file, which stayed 000, so no setting was ever
    // stored again. The child may not read it (as root only without the override).
    const std::string original = "<KVZENTRAFREE window_width=\"900\" window_height=\"400\" basemidinote=\"24\"/>";
    writeSettings (original);
    ASSERT_EQ (::chmod (settingsFile().getFullPathName().toRawUTF8(), 0), 0);

    const auto outcome = runInChild ([&]
    {
        if (! dropFileAccessOverride())
            return juce::String ("cannot drop the file access override");

        KvPluginStateHandler first;
        first.loadSettings();
        juce::String report;
        report << first.windowWidth << " " << first.baseMidiNote.load()
               << (modeOf (settingsFile()) == 0 && settingsFile().getSize() == (juce::int64) original.size() ? " untouched" : " changed");

        first.baseMidiNote = 48;
        first.saveMidiSettings();

        KvPluginStateHandler second;
        second.loadSettings();
        report << ", then " << second.baseMidiNote.load();
        return report;
    });

    EXPECT_EQ (outcome, "1126 36 untouched, then 48");

    const auto copies = copiesBesideTheSettings();
    ASSERT_EQ (copies.size(), 1);
    EXPECT_EQ (modeOf (copies[0]), 0u);
    ASSERT_EQ (::chmod (copies[0].getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (bytesOf (copies[0]), original);
    EXPECT_EQ (modeOf (settingsFile()) & 0600, 0600u);
    copies[0].deleteFile();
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
    // Each process checks before each write that its own key never went back to an older value
    // (a write may wait for the lock a little, so the last one need not be there yet).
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
        int wentBack = 0, seen = -1;
        {
            KvPluginStateHandler s;
            for (int i = 0; i < rounds; ++i)
            {
                const auto now = valueInFile ("window_width");
                wentBack += now < seen ? 1 : 0;
                seen = juce::jmax (seen, now);

                s.windowWidth = 1200 + i;   // above the new file's width
                s.windowHeight = 300 + i;
                s.saveWindowSize();
                juce::Thread::sleep (1);
            }
        }
        return "went back " + juce::String (wentBack);
    });

    int wentBack = 0, seen = -1;
    {
        KvPluginStateHandler s;
        for (int i = 0; i < rounds; ++i)
        {
            const auto now = valueInFile ("midisettings_retriggernote2");
            wentBack += now < seen ? 1 : 0;
            seen = juce::jmax (seen, now);

            s.baseMidiNote = i % 100;
            s.retriggerNotes[0] = i % 90;
            s.retriggerNotes[1] = i * 127 / (rounds - 1);
            s.saveMidiSettings();
            if (i % 10 == 9)
                s.savePresetFolder ("/presets/" + juce::String (i));
            juce::Thread::sleep (1);
        }
    }

    EXPECT_EQ (other.finish(), "went back 0") << "window sizes overwritten by the other process";
    EXPECT_EQ (wentBack, 0) << "MIDI settings overwritten by the other process";

    auto xml = readSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("window_width"), 1200 + rounds - 1);
    EXPECT_EQ (xml->getIntAttribute ("window_height"), 300 + rounds - 1);
    EXPECT_EQ (xml->getIntAttribute ("basemidinote"), (rounds - 1) % 100);
    EXPECT_EQ (xml->getIntAttribute ("midisettings_retriggernote1"), (rounds - 1) % 90);
    EXPECT_EQ (xml->getIntAttribute ("midisettings_retriggernote2"), 127);
    EXPECT_EQ (xml->getStringAttribute ("presetLocation"), "/presets/" + juce::String (rounds - 1));
}

TEST_F (SettingsFile, AProgramStoppedWhileHoldingTheLockDelaysNoOneLongAndLosesNothing)
{
    // A host stopped (SIGSTOP, a debugger) in the middle of a settings write holds the lock until
    // it goes on. Meanwhile new instances start and other processes store their own keys: none
    // may wait long (the old wait was 3 s each time), and once it goes on every change is stored.
    constexpr double boundMs = 1000;
    constexpr int writes = 5;
    {
        KvPluginStateHandler start;
        start.loadSettings();
    }

    const auto signals = juce::File (getenv ("XDG_CONFIG_HOME")).getChildFile ("signals");
    signals.deleteRecursively();
    ASSERT_TRUE (signals.createDirectory());
    const auto stopWriting = signals.getChildFile ("stop");

    // Timed as on an idle machine: a wait for the lock counts, a wait for a busy CPU does not.
    auto timed = [] (auto&& action)
    {
        const auto start = kvz::test::UnqueuedClock::nowMs();
        action();
        return kvz::test::UnqueuedClock::nowMs() - start;
    };

    auto waitForValue = [] (const char* key, const juce::String& value)
    {
        for (int waited = 0; waited < 60000; waited += 20)
        {
            if (auto xml = KvXmlFile::parseFile (settingsFile()); xml != nullptr && xml->getStringAttribute (key) == value)
                return true;
            juce::Thread::sleep (20);
        }
        return false;
    };

    // The program that will be stopped: it stores its preset folder as fast as it can.
    ForkedChild holder ([&]
    {
        int last = 0;
        {
            KvPluginStateHandler s;
            while (! stopWriting.exists())
                s.savePresetFolder ("/presets/" + juce::String (++last));
        }
        return juce::String (last);
    });

    // Stopped at random moments until one falls inside a write.
    bool caught = false;
    for (int attempt = 0; attempt < 5000 && ! caught; ++attempt)
    {
        ASSERT_EQ (::kill (holder.processId(), SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ (::waitpid (holder.processId(), &status, WUNTRACED), holder.processId());
        ASSERT_TRUE (WIFSTOPPED (status));

        caught = ! KvFileLock (lockFile(), 0).isLocked();
        if (! caught)
        {
            ::kill (holder.processId(), SIGCONT);
            juce::Thread::sleep (juce::Random::getSystemRandom().nextInt (3));
        }
    }
    ASSERT_TRUE (caught) << "the writer was never stopped while it held the lock";

    // Another process stores its MIDI settings while the lock is held, and waits for them.
    ForkedChild midiWriter ([&]
    {
        double longest = 0;
        bool stored = false;
        {
            KvPluginStateHandler s;
            longest = timed ([&] { s.loadSettings(); });
            for (int i = 1; i <= writes; ++i)
            {
                s.baseMidiNote = 40 + i;
                s.retriggerNotes[2] = 60 + i;
                longest = juce::jmax (longest, timed ([&] { s.saveMidiSettings(); }));
                juce::Thread::sleep (20);
            }
            stored = waitForValue ("midisettings_retriggernote3", juce::String (60 + writes));
        }
        return juce::String (longest < boundMs ? "bounded" : "waited " + juce::String (longest) + " ms")
             + (stored ? ", stored" : ", lost");
    });

    // This process, as a host: new instances, and window sizes stored.
    std::vector<std::unique_ptr<kvz::host::PluginHost>> hosts;
    double longestStart = 0, longestWrite = 0;
    for (int i = 0; i < 3; ++i)
    {
        const auto took = timed ([&] { hosts.push_back (std::make_unique<kvz::host::PluginHost>()); });
        EXPECT_LT (took, boundMs) << "instance " << i;
        longestStart = juce::jmax (longestStart, took);
    }

    auto& p = kv (*hosts.front());
    for (int i = 1; i <= writes; ++i)
    {
        p.windowWidth = 700 + i;
        p.windowHeight = 400 + i;
        const auto took = timed ([&] { p.saveWindowSize(); });
        EXPECT_LT (took, boundMs) << "write " << i;
        longestWrite = juce::jmax (longestWrite, took);
        juce::Thread::sleep (20);
    }

    std::cout << "[ lock     ] held by a stopped program: longest new instance " << juce::roundToInt (longestStart)
              << " ms, longest window-size write " << juce::roundToInt (longestWrite) << " ms" << std::endl;

    // Still held: nothing went past the lock.
    juce::Thread::sleep (100);
    EXPECT_NE (readSettings()->getIntAttribute ("window_width"), 700 + writes);

    ::kill (holder.processId(), SIGCONT);
    ASSERT_TRUE (stopWriting.create());

    const auto lastFolder = holder.finish();
    EXPECT_EQ (midiWriter.finish(), "bounded, stored");
    EXPECT_TRUE (waitForValue ("window_width", juce::String (700 + writes)));
    hosts.clear();

    auto xml = readSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetLocation"), "/presets/" + lastFolder);
    EXPECT_EQ (xml->getIntAttribute ("window_width"), 700 + writes);
    EXPECT_EQ (xml->getIntAttribute ("window_height"), 400 + writes);
    EXPECT_EQ (xml->getIntAttribute ("basemidinote"), 40 + writes);
    EXPECT_EQ (xml->getIntAttribute ("midisettings_retriggernote3"), 60 + writes);
    signals.deleteRecursively();
}

TEST_F (SettingsFile, AWriteWaitsBrieflyForAHeldLockAndIsMadeWhenItComesFree)
{
    // The longest wait the message thread may see here; the wait used to be 3 s for every write
    // and every new instance.
    constexpr double boundMs = 1000;
    writeSettings ("<KVZENTRAFREE window_width=\"900\" window_height=\"400\" basemidinote=\"200\"/>");
    const auto before = bytesOf (settingsFile());

    // Timed as on an idle machine: a wait for the lock counts, a wait for a busy CPU does not.
    auto timed = [] (auto&& action)
    {
        const auto start = kvz::test::UnqueuedClock::nowMs();
        action();
        return kvz::test::UnqueuedClock::nowMs() - start;
    };

    {
        // The last instance going while the lock is held: one more short wait, then the change
        // is given up, with a word.
        const KvFileLock held (lockFile(), 0);
        auto last = std::make_unique<KvPluginStateHandler>();
        last->midiTransposeCentreNote = 70;
        last->saveMidiSettings();

        testing::internal::CaptureStderr();
        EXPECT_LT (timed ([&] { last.reset(); }), boundMs);
        const juce::String said (testing::internal::GetCapturedStderr());
        EXPECT_TRUE (said.contains ("settings changes not stored (1 waiting)")) << said;
        EXPECT_EQ (bytesOf (settingsFile()), before);
    }

    std::unique_ptr<kvz::host::PluginHost> host;
    {
        // Held by another program that hangs.
        const KvFileLock held (lockFile(), 0);
        ASSERT_TRUE (held.isLocked()) << held.getResult().getErrorMessage();

        const KvFileLock second (lockFile(), 50);
        EXPECT_FALSE (second.isLocked());
        EXPECT_TRUE (second.timedOut());
        EXPECT_EQ (second.getResult().getErrorMessage(), "Timed out waiting for KV-ZENTRA_free.settings.lock");

        // A new instance reads without the lock, and its repair (the base note) waits.
        EXPECT_LT (timed ([&] { host = std::make_unique<kvz::host::PluginHost>(); }), boundMs);
        auto& p = kv (*host);
        EXPECT_EQ (p.windowWidth, 900);
        EXPECT_EQ (p.baseMidiNote, 36);

        p.windowWidth = 1001;
        EXPECT_LT (timed ([&] { p.saveWindowSize(); }), boundMs);
        p.windowWidth = 1002;
        EXPECT_LT (timed ([&] { p.saveWindowSize(); }), boundMs);
        p.midiTransposeCentreNote = 50;
        EXPECT_LT (timed ([&] { p.saveMidiSettings(); }), boundMs);

        juce::Thread::sleep (200);
        EXPECT_EQ (bytesOf (settingsFile()), before) << "written without the lock";
    }

    // Released: everything waiting is written by itself, the latest values last.
    auto xml = readSettings();
    for (int waited = 0; waited < 30000 && xml != nullptr && xml->getIntAttribute ("midisettings_transpassignednote") != 50; waited += 20)
    {
        juce::Thread::sleep (20);
        xml = readSettings();
    }

    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("midisettings_transpassignednote"), 50);
    EXPECT_EQ (xml->getIntAttribute ("window_width"), 1002);
    EXPECT_EQ (xml->getIntAttribute ("window_height"), 400);
    EXPECT_EQ (xml->getIntAttribute ("basemidinote"), 36);
    host.reset();
}

TEST_F (SettingsFile, TheLockFileIsOpenedForWriting)
{
    // Where flock is carried out with fcntl locks (NFS), an exclusive lock through a descriptor
    // open only for reading fails with EBADF.
    KvPluginStateHandler s;
    s.loadSettings();

    auto accessModesOfLockFile = []
    {
        juce::StringArray modes;
        for (const auto& entry : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false))
        {
            char target[4096] {};
            const auto length = ::readlink (entry.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
            if (length <= 0 || lockFile().getFullPathName() != juce::String::fromUTF8 (target, (int) length))
                continue;

            const auto info = juce::File ("/proc/self/fdinfo").getChildFile (entry.getFileName()).loadFileAsString();
            const auto flags = info.fromFirstOccurrenceOf ("flags:", false, false).trim().upToFirstOccurrenceOf ("\n", false, false);
            const auto mode = (int) std::strtol (flags.toRawUTF8(), nullptr, 8) & O_ACCMODE;
            modes.add (mode == O_RDWR ? "read-write" : mode == O_WRONLY ? "write" : "read");
        }
        return modes;
    };

    {
        const KvFileLock held (lockFile(), 0);
        ASSERT_TRUE (held.isLocked());
        EXPECT_EQ (accessModesOfLockFile(), juce::StringArray ("read-write"));
    }

    // A lock file this account may not write still locks (locally) through a reading descriptor.
    ASSERT_EQ (::chmod (lockFile().getFullPathName().toRawUTF8(), 0444), 0);
    const auto outcome = runInChild ([]
    {
        if (! dropFileAccessOverride())
            return juce::String ("cannot drop the file access override");

        const KvFileLock first (lockFile(), 0);
        const KvFileLock second (lockFile(), 20);
        return juce::String (first.isLocked() ? "locked" : first.getResult().getErrorMessage())
             + (second.timedOut() ? ", excludes" : ", does not exclude");
    });
    EXPECT_EQ (outcome, "locked, excludes");
    lockFile().deleteFile();
}

TEST_F (SettingsFile, ALockFileRemovedOrReplacedWhileHeldIsKnownToBeLost)
{
    // A clean-up of ~/.config or a sync tool: whoever locks the path afterwards locks another
    // file, so the first holder must not go on as if it held the lock.
    settingsFile().getParentDirectory().createDirectory();
    struct Case { const char* what; std::function<bool()> change; };
    const Case cases[] = {
        { "removed",  [] { return lockFile().deleteFile(); } },
        { "replaced", [] { const auto other = lockFile().getSiblingFile ("other.lock");
                           return other.create().wasOk()
                               && ::rename (other.getFullPathName().toRawUTF8(), lockFile().getFullPathName().toRawUTF8()) == 0; } },
    };

    for (const auto& c : cases)
    {
        lockFile().deleteFile();
        const KvFileLock first (lockFile(), 0);
        ASSERT_TRUE (first.isLocked()) << c.what;
        EXPECT_TRUE (first.isStillAtItsPath()) << c.what;

        ASSERT_TRUE (c.change()) << c.what;
        EXPECT_FALSE (first.isStillAtItsPath()) << c.what;

        const KvFileLock second (lockFile(), 0);
        EXPECT_TRUE (second.isLocked()) << c.what;
        EXPECT_TRUE (second.isStillAtItsPath()) << c.what;
        EXPECT_FALSE (first.isStillAtItsPath()) << c.what;
    }

    lockFile().deleteFile();
}

TEST_F (SettingsFile, AWriterWaitingWhileTheLockFileIsReplacedLocksTheOneAtThePath)
{
    // The waiter opened the lock file before it was replaced; a third holder locks the new one.
    // When the first lets go, the waiter's flock on the replaced file succeeds: holding that,
    // it and the third would both write.
    settingsFile().getParentDirectory().createDirectory();
    lockFile().deleteFile();

    auto descriptorsTo = [] (const juce::String& target)
    {
        int count = 0;
        for (const auto& entry : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false))
        {
            char link[4096] {};
            const auto length = ::readlink (entry.getFullPathName().toRawUTF8(), link, sizeof (link) - 1);
            count += length > 0 && target == juce::String::fromUTF8 (link, (int) length) ? 1 : 0;
        }
        return count;
    };

    auto waitFor = [] (std::function<bool()> condition)
    {
        for (int k = 0; k < 6000 && ! condition(); ++k)
            juce::Thread::sleep (10);
        return condition();
    };

    auto first = std::make_unique<KvFileLock> (lockFile(), 0);
    ASSERT_TRUE (first->isLocked());

    std::unique_ptr<KvFileLock> waiter;
    std::atomic<bool> waiterDone { false };
    std::thread waiting ([&] { waiter = std::make_unique<KvFileLock> (lockFile(), 120000); waiterDone = true; });

    const auto path = lockFile().getFullPathName();
    const bool waiterOpenedIt = waitFor ([&] { return descriptorsTo (path) == 2; });
    EXPECT_TRUE (waiterOpenedIt);

    const auto other = lockFile().getSiblingFile ("other.lock");
    EXPECT_TRUE (other.create().wasOk());
    EXPECT_EQ (::rename (other.getFullPathName().toRawUTF8(), path.toRawUTF8()), 0);
    auto third = std::make_unique<KvFileLock> (lockFile(), 0);
    EXPECT_TRUE (third->isLocked());

    // Once no descriptor leads to the replaced file, the waiter has let it go (or holds it).
    first.reset();
    EXPECT_TRUE (waitFor ([&] { return waiterDone || descriptorsTo (path + " (deleted)") == 0; }));
    EXPECT_FALSE (waiterDone) << "locked the replaced file while another holds the one at the path";

    third.reset();
    waiting.join();
    ASSERT_NE (waiter, nullptr);
    EXPECT_TRUE (waiter->isLocked()) << waiter->getResult().getErrorMessage();
    EXPECT_TRUE (waiter->isStillAtItsPath());
    waiter.reset();
    lockFile().deleteFile();
}

TEST_F (SettingsFile, AFolderThatCannotBeMadeIsReportedWithItsOwnReason)
{
    const auto base = juce::File (getenv ("XDG_CONFIG_HOME")).getChildFile ("folder-reasons");
    ASSERT_TRUE (base.createDirectory());

    // A file where the settings folder would be: no settings file can be there, so none is
    // promised a rename, and nothing is made or changed.
    const auto aFile = base.getChildFile ("afile");
    ASSERT_TRUE (aFile.replaceWithText ("not a folder"));
    {
        ScopedEnv env ("XDG_CONFIG_HOME", aFile.getFullPathName().toRawUTF8());
        testing::internal::CaptureStderr();
        {
            KvPluginStateHandler s;
            s.loadSettings();
            s.windowWidth = 1200;
            s.saveWindowSize();
        }
        const juce::String said (testing::internal::GetCapturedStderr());
        EXPECT_TRUE (said.contains ("cannot make or use the settings folder " + aFile.getFullPathName() + "/KV-Plugins (Not a directory)")) << said;
        EXPECT_FALSE (said.contains ("renamed")) << said;
        EXPECT_FALSE (said.contains ("cannot read the settings file")) << said;
        EXPECT_EQ (aFile.loadFileAsString(), "not a folder");
    }

    // A folder this account may not write: the reason mkdir gave, not that nothing is there.
    const auto locked = base.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);
    const auto said = runInChild ([&]
    {
        if (! dropFileAccessOverride())
            return juce::String ("cannot drop the file access override");

        ScopedEnv env ("XDG_CONFIG_HOME", locked.getFullPathName().toRawUTF8());
        testing::internal::CaptureStderr();
        {
            KvPluginStateHandler s;
            s.loadSettings();
            s.windowWidth = 1200;
            s.saveWindowSize();
        }
        return juce::String (testing::internal::GetCapturedStderr());
    });

    EXPECT_TRUE (said.contains ("cannot make or use the settings folder " + locked.getFullPathName() + "/KV-Plugins (Permission denied)")) << said;
    EXPECT_FALSE (said.contains ("No such file or directory")) << said;
    EXPECT_FALSE (locked.getChildFile ("KV-Plugins").exists());
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0755), 0);
    base.deleteRecursively();
}

TEST_F (SettingsFile, ALockThatCannotBeTakenNeverHangsAWriteAndNothingIsWrittenWithoutIt)
{
    KvPluginStateHandler s;
    s.loadSettings();
    s.windowWidth = 1150;
    s.saveWindowSize();
    ASSERT_EQ (readSettings()->getIntAttribute ("window_width"), 1150);

    // Something else at the lock's path is never opened (a FIFO would block the open), and no
    // program can lock it: the write is given up, never made without the lock, never waited for.
    struct Case { const char* what; std::function<bool()> make; };
    const Case cases[] = {
        { "a FIFO",             [] { return ::mkfifo (lockFile().getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "a folder",           [] { return lockFile().createDirectory().wasOk(); } },
        { "a link to a FIFO",   [] { const auto fifo = lockFile().getSiblingFile ("fifo");
                                     return ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600) == 0
                                         && fifo.createSymbolicLink (lockFile(), true); } },
    };

    int width = 1200;
    for (const auto& c : cases)
    {
        lockFile().deleteRecursively();
        lockFile().getSiblingFile ("fifo").deleteFile();
        ASSERT_TRUE (c.make()) << c.what;
        EXPECT_FALSE (KvFileLock (lockFile(), 0).isLocked()) << c.what;
        const auto before = bytesOf (settingsFile());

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

        EXPECT_EQ (bytesOf (settingsFile()), before) << "written without the lock: " << c.what;
    }

    // Once a lock can be taken again, the next change is stored.
    lockFile().deleteRecursively();
    lockFile().getSiblingFile ("fifo").deleteFile();
    s.windowWidth = ++width;
    s.saveWindowSize();
    EXPECT_EQ (readSettings()->getIntAttribute ("window_width"), width);
}

TEST_F (SettingsFile, WhatIsWrittenReadsBack)
{
    // A folder name may hold what XML cannot (a lone surrogate from a CESU-8 file name): a file
    // the plug-in then refused would be kept aside at the next change, and every setting lost.
    writeSettings ("<KVZENTRAFREE window_width=\"900\" window_height=\"400\" basemidinote=\"24\"/>");

    const juce::juce_wchar loneSurrogate[] = { '/', 'p', 0xd800, 'x', 0 };
    const juce::juce_wchar nonCharacter[] = { '/', 'p', 0xfffe, 0 };
    const juce::String folders[] = {
        juce::String (juce::CharPointer_UTF32 (loneSurrogate)),
        juce::String (juce::CharPointer_UTF32 (nonCharacter)),
        juce::String ("/p\x01q"),
    };

    for (auto& folder : folders)
    {
        KvPluginStateHandler s;
        s.loadSettings();
        s.savePresetFolder (folder);

        KvPluginStateHandler next;
        next.loadSettings();
        EXPECT_EQ (next.windowWidth, 900) << folder;
        EXPECT_EQ (next.baseMidiNote, 24) << folder;
        EXPECT_EQ (copiesBesideTheSettings().size(), 0) << folder;
    }

    // A folder far longer than any path, hand-edited in: written back escaped ('>' as "&gt;") it
    // would outgrow what the reader takes, and no later change could be stored.
    writeSettings ("<KVZENTRAFREE window_width=\"900\" window_height=\"400\" presetLocation=\"/"
                   + juce::String::repeatedString (">", 40000) + "\"/>");
    {
        KvPluginStateHandler s;
        s.loadSettings();
        EXPECT_TRUE (s.presetFolderValue.toString() == KvPluginStateHandler::getDefaultPresetFolder().getFullPathName())
            << "kept a folder of " << s.presetFolderValue.toString().length() << " characters";
        s.windowWidth = 1000;
        s.saveWindowSize();

        KvPluginStateHandler next;
        next.loadSettings();
        EXPECT_EQ (next.windowWidth, 1000) << "the change was not stored";
        EXPECT_TRUE (next.presetFolderValue.toString() == KvPluginStateHandler::getDefaultPresetFolder().getFullPathName());
        EXPECT_EQ (copiesBesideTheSettings().size(), 0);
    }
}
