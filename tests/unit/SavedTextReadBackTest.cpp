// Names and paths enter the plug-in from preset files, their file names and host blocks, and go
// out again in every state and preset it saves: whatever it writes, it must read back.

#include "PluginMenuTestSupport.h"
#include "StateTestHelpers.h"
#include "KvXmlFile.h"
#include "editor/KvPresetFile.h"
#include "editor/KvZENTRA_PluginMenuPresetHandler.h"
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvz::test;

namespace
{
    /** Pieces of UTF-8 as files and hosts hand them over, JUCE's reader taking each: markup,
        controls, lone surrogates and a surrogate pair as CESU-8 bytes, the two non-characters. */
    const char* const textPieces[] = {
        "a", "Z", "0", " ", "-", ".", "<", ">", "&", "\"", "'", "\t", "\n", "\r", "\x01", "\x1f", "\x7f",
        "\xc2\x80", "\xc3\xa4", "\xe2\x99\xab", "\xf0\x9f\x8e\xb9", "\xed\xa0\x80", "\xed\xb0\x80",
        "\xed\xa0\xbc\xed\xbe\xb9", "\xef\xbf\xbe", "\xef\xbf\xbf"
    };

    /** What else a file name the preset menu lists can hold: the last code point. (Bytes that
        are no valid UTF-8, such as four beyond Unicode or an encoded surrogate, keep a file out
        of the menu: a file name takes no surrogate pieces.) */
    const char* const fileNamePieces[] = { "\xf4\x8f\xbf\xbf" };

    /** What a host block can say with references. */
    const char* const referencePieces[] = { "&#55296;", "&#xDC00;", "&#1;", "&#65534;", "&#xFFFF;", "&#x10FFFF;", "&#9;", "&amp;" };

    /** The text as an attribute value in double quotes, the rest of it raw. */
    std::string escaped (const std::string& text)
    {
        std::string s;
        for (auto c : text)
            s += c == '&' ? "&amp;" : (c == '<' ? "&lt;" : (c == '"' ? "&quot;" : std::string (1, c)));
        return s;
    }

    /** Raw text for a file name, or (with references) the text of an attribute value. */
    std::string fuzzedText (juce::Random& random, bool fileName, bool references)
    {
        std::string s;
        for (int n = 1 + random.nextInt (24); --n >= 0;)
        {
            const auto roll = random.nextInt (10);
            if (fileName && roll == 0)
                s += fileNamePieces[random.nextInt ((int) std::size (fileNamePieces))];
            else if (references && roll == 0)
                s += referencePieces[random.nextInt ((int) std::size (referencePieces))];
            else if (references)
                s += escaped (textPieces[random.nextInt ((int) std::size (textPieces))]);
            else if (const std::string piece = textPieces[random.nextInt ((int) std::size (textPieces))];
                     ! (fileName && piece[0] == '\xed'))
                s += piece;
        }

        if (fileName)
            s.erase (std::remove (s.begin(), s.end(), '/'), s.end());
        return s;
    }

    bool holdsOnlyXmlCharacters (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (! (c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
                    || (c >= 0x10000 && c <= 0x10ffff)))
                return false;
        }

        return true;
    }

    /** The saved state restores in another instance as it is, and a preset file written from the
        instance reads back with its name and path. */
    void expectReadBack (KvzentraAudioProcessor& p, KvzentraAudioProcessor& other, const juce::File& presetFile,
                         const std::string& what)
    {
        EXPECT_TRUE (holdsOnlyXmlCharacters (p.getPresetName())) << what;

        const auto saved = getState (p);
        other.setPresetName ("elsewhere");
        setState (other, saved);
        EXPECT_EQ (other.getPresetName(), p.getPresetName()) << what;
        EXPECT_EQ (other.curPresetPath.get(), p.curPresetPath.get()) << what;
        EXPECT_EQ (getState (other), saved) << what;

        ASSERT_TRUE (KvPresetFile::write (p.createStateXml(), presetFile).wasOk()) << what;
        const auto element = KvPresetFile::read (presetFile);
        ASSERT_NE (element, nullptr) << what;
        EXPECT_EQ (element->getStringAttribute ("presetName"), p.getPresetName()) << what;
        EXPECT_EQ (element->getStringAttribute ("curPresetPath"), p.curPresetPath.get()) << what;
    }

    struct SavedTextReadBack : ::testing::Test
    {
        void SetUp() override
        {
            folder = juce::File::createTempFile ("kvz-read-back");
            ASSERT_TRUE (folder.createDirectory());
            // The instance's values: what follows the path in a saved state.
            base = blockText (getState (p)).toStdString();
            base = base.substr (base.find ('"', base.find ("curPresetPath=\"") + 15) + 1);
        }

        void TearDown() override    { folder.deleteRecursively(); }

        /** A state element with the given attribute text in front of the instance's values. */
        std::string element (const std::string& attributes) const
        {
            return "<KVZENTRAFREE pluginVersion=\"1.5\" " + attributes + base;
        }

        kvz::host::PluginHost host, otherHost;
        KvzentraAudioProcessor& p = kv (host);
        KvzentraAudioProcessor& other = kv (otherHost);
        juce::File folder;
        std::string base;
    };
}

TEST_F (SavedTextReadBack, PresetsWithFuzzedNamesAndFileNames)
{
    juce::Random random (0x7e47);
    KvZENTRA_PluginMenuPresetHandler presets;
    int loaded = 0;

    for (int i = 0; i < 150; ++i)
    {
        // The name in the file and the file's name as raw bytes, as another program may write them.
        const auto presetFolder = folder.getChildFile ("f" + juce::String (i));
        ASSERT_TRUE (presetFolder.createDirectory());
        const auto name = fuzzedText (random, false, false);
        const auto fileName = presetFolder.getFullPathName().toStdString() + "/p" + fuzzedText (random, true, false) + ".kvpreset";
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        + element ("presetName=\"" + escaped (name) + "\" curPresetPath=\"/x.kvpreset\"");

        const auto fd = ::open (fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0) << fileName;
        ASSERT_EQ (::write (fd, text.data(), text.size()), (ssize_t) text.size());
        ::close (fd);

        presets.buildPresetMenu (presetFolder.getFullPathName());
        ASSERT_EQ (presets.presetFilePaths.size(), 1) << fileName;
        ASSERT_EQ (presets.loadPreset (p, 1), KvZENTRA_PluginMenuPresetHandler::PresetLoad::loaded) << fileName;
        ++loaded;

        expectReadBack (p, other, folder.getChildFile ("again.kvpreset"), "name " + name + ", file " + fileName);
        if (HasFatalFailure())
            return;
    }

    EXPECT_EQ (loaded, 150);
}

TEST_F (SavedTextReadBack, HostBlocksWithFuzzedNamesAndPaths)
{
    juce::Random random (0xb10c);

    for (int i = 0; i < 300; ++i)
    {
        const auto name = fuzzedText (random, false, true);
        const auto path = "/" + fuzzedText (random, false, true);
        const auto block = makeBlock (juce::String::fromUTF8 (element ("presetName=\"" + name + "\" curPresetPath=\"" + path + "\"").c_str()));

        p.setPresetName ("before");
        setState (p, block);
        ASSERT_NE (p.getPresetName(), "before") << "refused: " << blockText (block);

        expectReadBack (p, other, folder.getChildFile ("again.kvpreset"), "name " + name + ", path " + path);
        if (HasFatalFailure())
            return;
    }
}

TEST_F (SavedTextReadBack, TheLargestStateReadsBack)
{
    // The longest name a state takes in and a path as long as one that can be opened, each made of
    // what is written longest: quotes (six bytes each) and characters beyond the basic plane (ten).
    juce::String longName;
    for (int i = 0; i < 3000; ++i)
        longName << juce::String::charToString ((juce::juce_wchar) 0x10fff0);
    const auto longPath = "/" + juce::String::repeatedString ("\"", 4095);

    juce::XmlElement state ("KVZENTRAFREE");
    state.setAttribute ("presetName", longName);
    state.setAttribute ("curPresetPath", longPath);
    const auto text = state.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    const auto stateText = text.substring (0, text.length() - 2) + juce::String (base);

    setState (p, makeBlock (stateText));
    ASSERT_EQ (p.curPresetPath.get(), longPath);
    ASSERT_EQ (p.getPresetName().length(), 1024);

    const auto saved = getState (p);
    EXPECT_LT (saved.getSize(), KvXmlFile::maxTextBytes / 3);
    std::cout << "[ size     ] the largest state: " << saved.getSize() << " bytes" << std::endl;
    expectReadBack (p, other, folder.getChildFile ("largest.kvpreset"), "the largest state");

    // A path longer than any that opens is no path: the state reads without it.
    state.setAttribute ("curPresetPath", longPath + "x");
    const auto tooLong = state.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    setState (p, makeBlock (tooLong.substring (0, tooLong.length() - 2) + juce::String (base)));
    EXPECT_EQ (p.curPresetPath.get(), juce::String());
}

namespace
{
    struct SavedTextReadBackFromTheMenu : kvz::menutest::PluginMenuFixture {};
}

TEST_F (SavedTextReadBackFromTheMenu, SaveAsAndPresetFolderWithNamesXmlCannotHold)
{
    // A folder and a preset name holding a control character, a lone surrogate and four bytes
    // beyond Unicode, as a file chooser hands them over.
    const std::string odd = "Bass\x01\xed\xa0\x80\xf7\xbf\xbf\xbf";
    const auto folderBytes = temp.folder.getFullPathName().toStdString() + "/F" + odd;
    ASSERT_EQ (::mkdir (folderBytes.c_str(), 0755), 0);
    const juce::File folder (juce::String::fromUTF8 (folderBytes.c_str()));
    ASSERT_TRUE (folder.isDirectory());

    commands().handlePluginMenuResult (PluginMenuItemId::saveAs);
    log->choose (folder.getChildFile (juce::String::fromUTF8 (odd.c_str())));
    const auto written = folder.getChildFile (juce::String::fromUTF8 ((odd + ".kvpreset").c_str()));
    ASSERT_TRUE (written.existsAsFile());

    EXPECT_TRUE (holdsOnlyXmlCharacters (p().getPresetName())) << p().getPresetName();
    const auto element = KvPresetFile::read (written);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("presetName"), p().getPresetName());
    EXPECT_EQ (element->getStringAttribute ("curPresetPath"), p().curPresetPath.get());

    kvz::host::PluginHost other;
    const auto saved = getState (p());
    setState (kv (other), saved);
    EXPECT_EQ (getState (kv (other)), saved);

    // The settings file naming the folder reads back too.
    commands().setPresetFolderLocation();
    log->choose (folder);
    const auto settings = KvXmlFile::parseFile (KvPluginStateHandler::getSettingsFile());
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getStringAttribute ("presetLocation"), p().presetFolderValue.toString());
}
