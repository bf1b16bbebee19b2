// Documents that JUCE's XML parser cannot finish, or reads though they are damaged, through the
// three readers of outside text: the host state block, a preset file and the settings file.

#include "StateTestHelpers.h"
#include "HangWatchdog.h"
#include "LargeXmlFixtures.h"
#include "SmallStackThread.h"
#include "KvStateCodec.h"
#include "KvXmlFile.h"
#include "editor/KvPresetFile.h"
#include "ScopedLocale.h"
#include "support/AllocationCounter.h"
#include <gtest/gtest.h>
#include <cwctype>
#include <functional>
#include <cstring>
#include <ctime>
#include <sys/mman.h>
#include <unistd.h>

using namespace kvz::test;

namespace
{
    // Pairs the label shown after each failed expectation, and handed to the watchdog, with the
    // raw bytes of one document. The bytes are held as std::string, so texts that are not valid
    // UTF-8 pass to the readers byte for byte.
    struct HostileText
    {
        // Streamed after every failed expectation and given to watchdog.begin, so a hang or
        // failure names the case.
        const char* what;
        // Raw bytes. Some entries hold byte sequences that a juce::String would mend on
        // construction, so this must stay a std::string.
        std::string text;
    };

    /** Every one of these is refused whole: each once looped for ever, read memory past its end,
        went quadratic, or was taken as a whole document though a cut or stray bytes damaged it. */
    std::vector<HostileText> hostileTexts()
    {
        // Several entries are built when the list is made, from KvXmlFile's bounds (maxDepth,
        // maxTextBytes, maxDistinctNames), so they sit just past a limit while staying under the
        // size bound. The ampersand value, for example, is maxTextBytes - 40 bytes plus the
        // 26-byte head and the 3-byte tail: maxTextBytes - 11 in all. Such a case is therefore
        // refused for its content and not for its size. Changing those constants changes these
        // texts with them.
        return {
            { "shortest looping form", "<a><?" "?>>" },
            { "instruction between attributes", "<KVZENTRAFREE presetName=\"After\" <?x?> zentra_row1_step1velo=\"0.5\"/>" },
            { "comment between attributes", "<KVZENTRAFREE presetName=\"After\" <!-- x --> zentra_row1_step1velo=\"0.5\"/>" },
            { "gap after the bracket", "< KVZENTRAFREE presetName=\"After\"/>" },
            { "attribute name starting with a digit (a cut)", "<KVZENTRAFREE presetName=\"After\" zentra_row1_step1velo=\"0.5\" 2velo=\"0.25\"/>" },
            { "attribute name starting with a dot", "<KVZENTRAFREE presetName=\"After\" .5=\"1\"/>" },
            { "attribute name starting with a hyphen", "<KVZENTRAFREE presetName=\"After\" -velo=\"1\"/>" },
            { "element name starting with a digit", "<KVZENTRAFREE presetName=\"After\"><1a/></KVZENTRAFREE>" },
            { "values run together", "<KVZENTRAFREE presetName=\"After\"zentra_row1_step1velo=\"0.5\"/>" },
            { "an ampersand that starts no reference", "<KVZENTRAFREE presetName=\"A&B\"/>" },
            { "an unknown entity holding markup", "<KVZENTRAFREE presetName=\"After\">&<a b='&#x;</KVZENTRAFREE>" },
            { "a character reference beyond Unicode", "<KVZENTRAFREE presetName=\"&#x110000;\"/>" },
            { "an entity defined in the document type, recursively",
              "<!DOCTYPE KVZENTRAFREE [<!ENTITY x \"&x;&x;\">]><KVZENTRAFREE presetName=\"&x;\"/>" },
            { "a billion laughs",
              "<!DOCTYPE KVZENTRAFREE [<!ENTITY a \"lol\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
              "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
              "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
              "<KVZENTRAFREE presetName=\"After\">&i;</KVZENTRAFREE>" },
            { "a billion empty entities",
              "<!DOCTYPE KVZENTRAFREE [<!ENTITY a \"\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
              "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
              "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
              "<KVZENTRAFREE presetName=\"After\" x=\"&i;\"/>" },
            { "an entity holding markup that refers to itself",
              "<!DOCTYPE KVZENTRAFREE [<!ENTITY x \"<a>&x;</a>\">]><KVZENTRAFREE presetName=\"After\">&x;</KVZENTRAFREE>" },
            { "an entity referred to before its declaration in a default",
              "<!DOCTYPE KVZENTRAFREE [<!ATTLIST KVZENTRAFREE d CDATA \"&x;\"><!ENTITY x \"1\">]><KVZENTRAFREE presetName=\"After\"/>" },
            { "nesting past the bound (JUCE's parser recurses)",
              "<KVZENTRAFREE presetName=\"After\">" + [] { std::string s; for (int k = 0; k < 100000; ++k) s += "<a>"; return s; }() },
            { "elements nested 1,000 deep, which would take JUCE's parser about 320 KB of stack",
              "<KVZENTRAFREE presetName=\"After\">" + [] { std::string s; for (int k = 0; k < 1000; ++k) s = "<a>" + s + "</a>"; return s; }()
              + "</KVZENTRAFREE>" },
            { "closed nesting past the bound",
              "<KVZENTRAFREE presetName=\"After\">" + [] { std::string s; for (int k = 0; k < KvXmlFile::maxDepth; ++k) s = "<a>" + s + "</a>"; return s; }()
              + "</KVZENTRAFREE>" },
            { "an unknown entity in a comment-free document", "<KVZENTRAFREE presetName=\"&nbsp;\"/>" },
            { "text after the element", "<KVZENTRAFREE presetName=\"After\"/>t" },
            { "an end tag naming another element", "<KVZENTRAFREE presetName=\"After\"><a></b></KVZENTRAFREE>" },
            { "an unterminated comment after the element", "<KVZENTRAFREE presetName=\"After\"/><!-- c" },
            { "ampersands without a semicolon up to the size bound",
              "<KVZENTRAFREE presetName=\"" + std::string ((size_t) KvXmlFile::maxTextBytes - 40, '&') + "\"/>" },
            { "an attribute given twice", "<KVZENTRAFREE presetName=\"After\" a=\"1\" b=\"2\" a=\"3\"/>" },
            { "an attribute given twice, beyond ASCII", "<KVZENTRAFREE presetName=\"After\" \xc3\xa9=\"1\" \xc3\xa9=\"2\"/>" },
            { "an instruction without a target", "<?" "?><KVZENTRAFREE presetName=\"After\"/>" },
            { "an instruction whose target runs into its text", "<?x<y?><KVZENTRAFREE presetName=\"After\"/>" },
            { "an XML declaration after a comment", "<!-- c --><?xml version=\"1.0\"?><KVZENTRAFREE presetName=\"After\"/>" },
            { "an XML declaration inside the element", "<KVZENTRAFREE presetName=\"After\"><?XML version=\"1.0\"?></KVZENTRAFREE>" },
            { "an XML declaration with junk", "<?xml version=\"1.0\" junk?><KVZENTRAFREE presetName=\"After\"/>" },
            { "\"]]>\" in text", "<KVZENTRAFREE presetName=\"After\">a]]>b</KVZENTRAFREE>" },
            { "\"--\" inside a comment", "<!-- a -- b --><KVZENTRAFREE presetName=\"After\"/>" },
            { "a comment ending in \"--->\"", "<KVZENTRAFREE presetName=\"After\"><!-- a ---></KVZENTRAFREE>" },
            { "junk in the document type", "<!DOCTYPE KVZENTRAFREE junk><KVZENTRAFREE presetName=\"After\"/>" },
            { "a system identifier without its literal", "<!DOCTYPE KVZENTRAFREE SYSTEM><KVZENTRAFREE presetName=\"After\"/>" },
            { "junk in an attribute list", "<!DOCTYPE KVZENTRAFREE [<!ATTLIST KVZENTRAFREE a (x y) #IMPLIED>]><KVZENTRAFREE presetName=\"After\"/>" },
            { "a document cut inside an enumeration", "<!DOCTYPE KVZENTRAFREE [<!ATTLIST KVZENTRAFREE a (x" },
            { "junk in an element declaration", "<!DOCTYPE KVZENTRAFREE [<!ELEMENT KVZENTRAFREE (a|b,c)>]><KVZENTRAFREE presetName=\"After\"/>" },
            { "an unclosed element model", "<!DOCTYPE KVZENTRAFREE [<!ELEMENT KVZENTRAFREE ((a)>]><KVZENTRAFREE presetName=\"After\"/>" },
            { "junk in an entity declaration", "<!DOCTYPE KVZENTRAFREE [<!ENTITY e SYSTEM \"e.xml\" junk>]><KVZENTRAFREE presetName=\"After\"/>" },
            { "a document that stands alone and refers to an entity it does not declare",
              "<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE KVZENTRAFREE SYSTEM \"kv.dtd\"><KVZENTRAFREE presetName=\"After\">&u;</KVZENTRAFREE>" },
            { "more different names than a document may hold",
              "<KVZENTRAFREE presetName=\"After\"" + [] { std::string s; for (size_t k = 0; k < KvXmlFile::maxDistinctNames; ++k) s += " a" + std::to_string (k) + "=''"; return s; }()
              + "/>" },
            { "ampersands without a semicolon as text up to the size bound (quadratic)",
              "<KVZENTRAFREE presetName=\"After\">" + std::string ((size_t) KvXmlFile::maxTextBytes - 80, '&') + "</KVZENTRAFREE>" },
            // Bytes that are no UTF-8, where JUCE's decoder once found markup no reader had read.
            { "an overlong '<' hiding an instruction before text", "<KVZENTRAFREE presetName=\"After\">\xc0\xbc?x?>t</KVZENTRAFREE>" },
            { "overlong '<' hiding nested elements",
              "<KVZENTRAFREE presetName=\"After\">" + [] { std::string s; for (int k = 0; k < 1000; ++k) s += "\xc0\xbc" "a>"; return s; }() + "</KVZENTRAFREE>" },
            { "an overlong letter in a name given twice",
              "<KVZENTRAFREE presetName=\"After\" zentra_row1_step1velo=\"0.25\" zentra_row1_step1vel\xc1\xaf=\"0.75\"/>" },
            { "an overlong letter in a name", "<KVZENTRAFREE presetName=\"After\" \xc1\xa1=\"1\"/>" },
            { "a three-byte overlong '<'", "<KVZENTRAFREE presetName=\"After\">\xe0\x80\xbc" "a/></KVZENTRAFREE>" },
            { "a four-byte overlong '<'", "<KVZENTRAFREE presetName=\"After\">\xf0\x80\x80\xbc" "a/></KVZENTRAFREE>" },
            { "a code point beyond U+10FFFF", "<KVZENTRAFREE presetName=\"After \xf4\x90\x80\x80\"/>" },
            { "a byte that starts no character (F5)", "<KVZENTRAFREE presetName=\"After \xf5\x80\x80\x80\"/>" },
            { "a byte that starts no character (FF)", "<KVZENTRAFREE presetName=\"After \xff\"/>" },
            { "a cut sequence", "<KVZENTRAFREE presetName=\"After \xe2\x99\"/>" },
            { "a stray continuation byte", "<KVZENTRAFREE presetName=\"After \x80\"/>" },
            // What a conforming parser refuses.
            { "an entity whose text holds \"]]>\", used as text",
              "<!DOCTYPE KVZENTRAFREE [<!ENTITY e \"]]>\">]><KVZENTRAFREE presetName=\"After\">&e;</KVZENTRAFREE>" },
            { "an encoding name with a control character", "<?xml version=\"1.0\" encoding=\"UTF\r8\"?><KVZENTRAFREE presetName=\"After\"/>" },
            { "a version with a space", "<?xml version=\"1 0\"?><KVZENTRAFREE presetName=\"After\"/>" },
            { "a version with markup", "<?xml version=\"<a>\"?><KVZENTRAFREE presetName=\"After\"/>" },
            { "an enumeration after CDATA", "<!DOCTYPE KVZENTRAFREE [<!ATTLIST KVZENTRAFREE b CDATA (x) #IMPLIED>]><KVZENTRAFREE presetName=\"After\"/>" },
            { "an enumeration after ID", "<!DOCTYPE KVZENTRAFREE [<!ATTLIST KVZENTRAFREE b ID (x) #IMPLIED>]><KVZENTRAFREE presetName=\"After\"/>" },
        };
    }

    // Gives parameter i the value 0.3 + 0.003 * i (parameter 10 gets 0.33), so no two parameters
    // hold the same value. A restore that swaps, drops or zeroes any one of them changes what
    // getState returns.
    void makeDistinctive (KvzentraAudioProcessor& p)
    {
        // setValueNotifyingHost goes through the same path a host-visible change takes, so the
        // snapshot taken afterwards includes every value.
        for (int i = 0; i < ParamLayout::numParameters; ++i)
            p.getParameters()[i]->setValueNotifyingHost (0.3f + 0.003f * (float) i);

        // Most hostile texts name their preset "After", so a read that was taken even in part
        // would show here as a changed name.
        p.presetNameValue = "Before";
        p.curPresetPath = "/presets/before.kvpreset";
    }

    // Each test gets a fresh temporary folder for the files it writes, and one watchdog that
    // brackets each read that could hang.
    class XmlFileReading : public ::testing::Test
    {
    protected:
        // The name from createTempFile is turned into a directory. If that fails, the ASSERT is a
        // fatal failure in SetUp, and gtest then skips the test body.
        void SetUp() override
        {
            folder = juce::File::createTempFile ("kvz-xml-reading");
            ASSERT_TRUE (folder.createDirectory());
        }

        // Removes everything written under the folder. This includes settings files placed there
        // through XDG_CONFIG_HOME and the copies kept aside as "*.unreadable-*".
        void TearDown() override    { folder.deleteRecursively(); }

        // Writes raw bytes and not a juce::String, so bytes that are not UTF-8 reach the file
        // unchanged. The check is EXPECT and not ASSERT, so the caller still goes on to read
        // whatever ended up in the file.
        juce::File write (const juce::String& name, const std::string& bytes)
        {
            const auto file = folder.getChildFile (name);
            EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
            return file;
        }

        /** Parses a text of at most the readers' size under the watchdog, telling what it cost. */
        std::unique_ptr<juce::XmlElement> parseWatched (const std::string& text, const char* what, KvXmlFile::ReadCost& cost)
        {
            // Keeps each case inside the readers' size bound, so a refusal or a cost seen here
            // comes from the content. Being an EXPECT, it still lets the parse run and report its
            // cost.
            EXPECT_LE (text.size(), KvXmlFile::maxTextBytes) << what;
            watchdog.begin (text, what);
            // Only the parse sits between begin and end. The caller's cost is filled with the byte
            // counts that later checks compare: textBytes, juceTextBytes and addedBytes.
            auto element = KvXmlFile::parseBytes (text.data(), text.size(), cost);
            watchdog.end();
            return element;
        }

        juce::File folder;
        // One watchdog per test, given 30 seconds. Each read that could loop or go quadratic is
        // bracketed by begin, with its text and label, and end.
        HangWatchdog watchdog { std::chrono::seconds (30) };
    };

    // Put before texts to make a second form of each document. It ends in a line break, so the
    // markup after it starts on a new line.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

    // Reads a file back as bytes for byte-for-byte comparison. An empty or unreadable file gives
    // an empty string without touching getData.
    std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data.getSize() == 0 ? std::string() : std::string (static_cast<const char*> (data.getData()), data.getSize());
    }
}

// Each hostile text goes to the processor as a host state block. Every one must leave the state
// exactly as it was before.
TEST_F (XmlFileReading, HostileStateBlocksChangeNothing)
{
    kvz::host::PluginHost host;
    auto& p = kv (host);
    makeDistinctive (p);
    // A snapshot taken after makeDistinctive. Every block below is compared with it, so any value
    // a partial read changed shows up.
    const auto before = getState (p);

    for (auto& [what, text] : hostileTexts())
    {
        // makeRawBlock wraps the text as a state block. It is copied into a std::string so that
        // the exact bytes, size included, go to both the watchdog and setStateInformation.
        const auto block = makeRawBlock (text);
        const std::string bytes (static_cast<const char*> (block.getData()), block.getSize());

        watchdog.begin (bytes, what);
        p.setStateInformation (bytes.data(), (int) bytes.size());
        watchdog.end();

        // The whole state must be equal, not just a few values: no parameter, name or path may
        // move on a refused block.
        EXPECT_EQ (getState (p), before) << what;
        // The flag must still read true after each refused block. A refusal must leave it as well
        // as the parameters untouched.
        EXPECT_TRUE (p.applyChannelSettingsOnLoad) << what;
    }
}

// Every hostile text is read as a preset file twice: once starting with its markup, once behind an
// XML declaration.
TEST_F (XmlFileReading, HostilePresetFilesAreRefused)
{
    for (auto& [what, text] : hostileTexts())
    {
        for (const auto& bytes : { text, declaration + text })
        {
            // The same file name is overwritten for each form, so a leftover file cannot be read
            // in place of the current one.
            const auto file = write ("hostile.kvpreset", bytes);

            watchdog.begin (bytes, what);
            const auto element = KvPresetFile::read (file);
            watchdog.end();

            // A null result means refused whole. A partly filled element would count as a failure
            // here.
            EXPECT_EQ (element, nullptr) << what;
        }
    }
}

// A damaged settings file is neither read nor overwritten on load. The first save then keeps its
// bytes in a side copy and writes a fresh file.
TEST_F (XmlFileReading, HostileSettingsFilesAreLeftAloneThenKeptAside)
{
    // Points the settings location into the test's folder. The search for "*.unreadable-*" under
    // that folder below depends on the file living there.
    ScopedEnv config ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8());
    const auto settingsFile = KvPluginStateHandler::getSettingsFile();

    for (auto& [what, text] : hostileTexts())
    {
        // The attribute a new file must not take, in a form every hostile text leaves alone.
        // Replaced byte for byte: some texts are no UTF-8, which a juce::String would mend.
        auto bytes = declaration + text;
        // Turns the first presetName="After" into window_width="1500". Were the damaged file read,
        // windowWidth would become 1500 instead of defaultWidth. Texts without that attribute,
        // such as the shortest looping form, stay as they are.
        if (const auto at = bytes.find ("presetName=\"After\""); at != std::string::npos)
            bytes.replace (at, std::strlen ("presetName=\"After\""), "window_width=\"1500\"");
        settingsFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile.replaceWithData (bytes.data(), bytes.size()));

        KvPluginStateHandler settings;
        // Set in memory only. It reaches the file as midisettings_retriggernote2 (index 1 is note
        // 2) only if the save writes a new file from memory, which is checked below.
        settings.retriggerNotes[1] = 11;   // only a file written anew takes this from memory

        watchdog.begin (bytes, what);
        settings.loadSettings();
        watchdog.end();

        // Nothing from the file was taken on load, so the width is still the handler's default.
        EXPECT_EQ (settings.windowWidth, KvPluginStateHandler::defaultWidth) << what;
        // Loading alone must leave the damaged file byte for byte as it was.
        EXPECT_EQ (bytesOf (settingsFile), bytes) << what;

        // The next change keeps the file aside as it was and writes a new one.
        watchdog.begin (bytes, what);
        // The first save after a refused load is where the damaged file is moved aside.
        settings.saveMidiSettings();
        watchdog.end();

        // Searched recursively under the test folder. Exactly one copy must exist, and it is
        // deleted afterwards so the next text's count starts again from zero.
        const auto copies = folder.findChildFiles (juce::File::findFiles, true, "*.unreadable-*");
        ASSERT_EQ (copies.size(), 1) << what;
        EXPECT_EQ (bytesOf (copies[0]), bytes) << what;
        copies[0].deleteFile();

        // The rebuilt file holds only plain attributes, so JUCE's own parser is used to confirm it
        // from outside the reader under test.
        auto rebuilt = juce::XmlDocument::parse (settingsFile);
        ASSERT_NE (rebuilt, nullptr) << what;
        EXPECT_EQ (rebuilt->getTagName(), "KVZENTRAFREE") << what;
        EXPECT_EQ (rebuilt->getIntAttribute ("midisettings_retriggernote2"), 11) << what;
        // The width is still the default, which shows the 1500 planted in the damaged file was not
        // carried over into the new one.
        EXPECT_EQ (rebuilt->getIntAttribute ("window_width"), KvPluginStateHandler::defaultWidth) << what;
    }
}

TEST_F (XmlFileReading, NewInstanceReadsASettingsFileThatJucesParserWouldLoopOn)
{
    // Every new instance reads this file: were it to hang, so would every host's plug-in scan.
    // JUCE's parser loops for ever on an instruction followed by text; it is never handed one.
    ScopedEnv config ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8());
    // Resolved under the temporary XDG_CONFIG_HOME set just above. The parent directory may not
    // exist yet, hence createDirectory.
    const auto settingsFile = KvPluginStateHandler::getSettingsFile();
    settingsFile.getParentDirectory().createDirectory();

    // Each content is an instruction followed by text or a reference, some with unusual comment
    // spellings in between. Each literal is copied into a std::string so it can be concatenated.
    for (const std::string content : { "<?x?>t", "<?x?><!--><-->t", "<?x?><!--->-->t", "<?x?><!---->t", "<?x?>&#32;" })
    {
        const auto bytes = "<KVZENTRAFREE window_width=\"1500\" window_height=\"576\">" + content + "</KVZENTRAFREE>";
        ASSERT_TRUE (settingsFile.replaceWithData (bytes.data(), bytes.size()));

        watchdog.begin (bytes, "constructing the processor");
        // Building the PluginHost constructs the processor, which reads the settings file. That is
        // why the watchdog brackets construction.
        auto host = std::make_unique<kvz::host::PluginHost>();
        watchdog.end();

        // The width of 1500 proves the file was actually read and taken, not merely survived or
        // skipped.
        EXPECT_EQ (kv (*host).windowWidth, 1500) << content;
    }
}

// Checks that the refusals leave well-formed documents readable, and what their attributes decode
// to.
TEST_F (XmlFileReading, WellFormedDocumentsStillRead)
{
    // What the refusals above must leave alone: the declaration, comments and white space
    // around the element, the five named references and character references, line breaks
    // between attributes, single quotes, and names with the punctuation XML allows in them.
    const std::string text = declaration + "<!-- saved -->\n<KVZENTRAFREE\r\n\tpresetName='A &amp; B &lt;&gt;&quot;&apos; &#65;&#x42;&#x1F3B9;'"
                             "   zentra_row1_step1velo = \"0.25\" _x.y-z:w=\"1\"/>\n<!-- end -->\n";
    const auto file = write ("good.kvpreset", text);

    auto element = KvPresetFile::read (file);
    ASSERT_NE (element, nullptr);
    // The named references decode to their characters, &#65; and &#x42; give "AB", and the last
    // reference's character appears in the expectation as its UTF-8 bytes.
    EXPECT_EQ (element->getStringAttribute ("presetName"), juce::String (juce::CharPointer_UTF8 ("A & B <>\"' AB\xf0\x9f\x8e\xb9")));
    EXPECT_EQ (element->getStringAttribute ("zentra_row1_step1velo"), "0.25");
    // Exactly three attributes. Spaces around "=", line breaks between attributes and a name full
    // of punctuation must not add, drop or split any of them.
    EXPECT_EQ (element->getNumAttributes(), 3);
}

namespace
{
    // A label plus a function that builds a document from a declaration and an element, in one
    // allowed XML form. The result must read the same as the plain element.
    struct WellFormedForm
    {
        const char* what;
        // Takes the declaration separately, so forms that drop it or put something before it (a
        // byte-order mark) can do so.
        std::function<std::string (const std::string& declaration, const std::string& element)> apply;
    };

    // Replaces the first occurrence of from. A missing pattern is reported through EXPECT and the
    // text comes back unchanged, so a form that no longer finds "&#233;" fails instead of quietly
    // testing the plain element.
    std::string replaced (std::string text, const std::string& from, const std::string& to)
    {
        const auto at = text.find (from);
        EXPECT_NE (at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace (at, from.size(), to);
    }

    /** Well-formed documents that must read as the same document without the form. Every
        element below holds "&#233;" once and ends in "/>". */
    std::vector<WellFormedForm> wellFormedForms()
    {
        using S = const std::string&;
        // Drops the trailing "/>" and reopens the element with content and an end tag. For
        // example, <KVZENTRAFREE a="1"/> with "t" becomes <KVZENTRAFREE a="1">t</KVZENTRAFREE>.
        // This assumes every element ends in "/>" and is named KVZENTRAFREE.
        const auto intoElement = [] (S element, S content) { return element.substr (0, element.size() - 2) + ">" + content + "</KVZENTRAFREE>"; };

        // Content added inside the element, such as text, CDATA or children, does not change the
        // attributes that the checks compare.
        return {
            { "a comment holding an ampersand before the element", [] (S d, S e) { return d + "<!-- drums & bass -->\n" + e; } },
            { "a comment holding an entity and an instruction", [] (S d, S e) { return d + "<!-- &nbsp; <?x?> <a b='&#x;'> -->" + e; } },
            { "a CDATA section inside the element", [=] (S d, S e) { return d + intoElement (e, "<![CDATA[a & b < c]]>"); } },
            { "a CDATA section holding an instruction then text", [=] (S d, S e) { return d + intoElement (e, "<![CDATA[<?x?>t]]>"); } },
            { "an instruction in the prolog", [] (S d, S e) { return d + "<?xml-stylesheet type=\"text/xsl\" href=\"p.xsl\"?>\n" + e; } },
            { "an instruction holding markup before the element", [] (S d, S e) { return d + "<?x <a> & ]]> ?>" + e; } },
            { "an instruction and a comment after the element", [] (S d, S e) { return d + e + "\n<?x y?>\n<!-- & -->\n"; } },
            { "an instruction inside the element before an element", [=] (S d, S e) { return d + intoElement (e, "<?x?> <b/>"); } },
            { "an instruction inside the element before text", [=] (S d, S e) { return d + intoElement (e, "t<?x?>u<?y z?>&amp;<?x?>&#32;"); } },
            { "comments of every spelling after an instruction",
              [=] (S d, S e) { return d + intoElement (e, "<?x?><!--><-->t<!---->u<?x?><!--->-->&#32;<!-- - - -->"); } },
            { "comments of every spelling around the element", [] (S d, S e) { return d + "<!--><--><!---->" + e + "<!--->--><!-- -->"; } },
            { "a reference of more than twelve digits in a value", [] (S d, S e) { return d + replaced (e, "&#233;", "&#0000000000233;"); } },
            { "a comment inside the element before text", [=] (S d, S e) { return d + intoElement (e, "<!-- < & --> t"); } },
            { "a document type without an internal subset", [] (S d, S e) { return d + "<!DOCTYPE KVZENTRAFREE SYSTEM \"kv[1].dtd\">\n" + e; } },
            { "a character reference with leading zeros", [] (S d, S e) { return d + replaced (e, "&#233;", "&#0000000233;"); } },
            { "a reference with more leading zeros than JUCE reads", [] (S d, S e) { return d + replaced (e, "&#233;", "&#00000000000000233;"); } },
            { "a hex reference with leading zeros", [] (S d, S e) { return d + replaced (e, "&#233;", "&#x00000000000E9;"); } },
            { "a reference with leading zeros inside the element", [=] (S d, S e) { return d + intoElement (e, "&#000000000000000065;"); } },
            { "no declaration and a byte-order mark", [] (S, S e) { return "\xef\xbb\xbf" + e; } },
            { "elements and attributes with names beyond ASCII inside the element",
              [=] (S d, S e) { return d + intoElement (e, "<\xc3\xa9l\xc3\xa9ment n\xc3\xa4me=\"1\" \xe6\x97\xa5='2'>t</\xc3\xa9l\xc3\xa9ment><\xce\xb1:\xce\xb2/>"); } },
            { "an entity of the internal subset in a value",
              [] (S d, S e) { return d + "<!DOCTYPE KVZENTRAFREE [<!ENTITY eacute \"&#233;\">]>\n" + replaced (e, "&#233;", "&eacute;"); } },
            { "entities of entities in a value, one declared after",
              [] (S d, S e) { return d + "<!DOCTYPE KVZENTRAFREE [\n<!-- c --><?x?><!ENTITY a \"&b;\"><!ENTITY b '&#38;#233;'>\n]>" + replaced (e, "&#233;", "&a;"); } },
            { "an entity of the internal subset as text in the element",
              [=] (S d, S e) { return d + "<!DOCTYPE KVZENTRAFREE [<!ENTITY t \"a &#38;amp; b\"><!ENTITY u SYSTEM 'u.xml'>]>" + intoElement (e, "&t;&u;"); } },
            { "declarations of elements, notations and defaults the element has",
              [] (S d, S e) { return d + "<!DOCTYPE KVZENTRAFREE [<!ELEMENT KVZENTRAFREE ANY><!NOTATION n SYSTEM 'n'>"
                                         "<!ATTLIST KVZENTRAFREE presetName CDATA 'Other' pluginVersion CDATA #IMPLIED>"
                                         "<!ATTLIST b c CDATA #FIXED 'd'>]>" + e; } },
            { "the last attribute given by a default",
              [] (S d, S e)
              {
                  // " name=\"value\"/>" at the end: the value as the default instead.
                  const auto valueEnd = e.rfind ('"');
                  // Walks back from the closing quote of the last value. valueStart is that
                  // value's opening quote, so the value's text is everything between the two.
                  const auto valueStart = e.rfind ('"', valueEnd - 1);
                  // The space before the value's opening quote starts the last attribute. For `
                  // x="5"/>` this gives nameStart at "x".
                  const auto nameStart = e.rfind (' ', valueStart) + 1;
                  // Ends one character before the opening quote, leaving out the "=". For `
                  // x="5"/>` the name is "x".
                  const auto name = e.substr (nameStart, valueStart - 1 - nameStart);
                  // Declares the removed value, quotes included, as the default for that name,
                  // then cuts the attribute and its leading space out of the element. A reader
                  // that applies defaults gets the same attributes back.
                  return d + "<!DOCTYPE KVZENTRAFREE [<!ATTLIST KVZENTRAFREE " + name + " CDATA " + e.substr (valueStart, valueEnd + 1 - valueStart)
                       + ">]>" + e.substr (0, nameStart - 1) + "/>";
              } },
            { "a value of a declared type other than CDATA, spaces trimmed",
              [] (S d, S e)
              {
                  // Finds the first attribute after the tag name. start is the first byte of its
                  // value, just past `="`.
                  const auto start = e.find ("=\"", e.find (" ")) + 2;
                  const auto end = e.find ('"', start);
                  // The first attribute's name runs from just after the first space up to the "="
                  // before start.
                  const auto name = e.substr (e.find (' ') + 1, start - 2 - e.find (' ') - 1);
                  // Declares that attribute as NMTOKEN and surrounds its value with tabs, spaces
                  // and a CR LF. XML normalizes a value of a non-CDATA type, trimming that padding
                  // back to the plain value, as in ` a="  \tv \r\n"` read as "v".
                  return d + "<!DOCTYPE KVZENTRAFREE [<!ATTLIST KVZENTRAFREE " + name + " NMTOKEN #IMPLIED>]>"
                       + e.substr (0, start) + "  \t" + e.substr (start, end - start) + " \r\n" + e.substr (end);
              } },
            { "a document type in a file of its own, and entities it may declare",
              [=] (S d, S e) { return d + "<!DOCTYPE KVZENTRAFREE PUBLIC \"-//KV//DTD Zentra//EN\" 'kv.dtd'>" + intoElement (replaced (e, "&#233;", "&u;&#233;&v;"), "&w;"); } },
            { "an external document type and a subset that declares one entity",
              [=] (S d, S e) { return d + "<!DOCTYPE KVZENTRAFREE SYSTEM 'kv.dtd' [<!ENTITY t ''>]>" + intoElement (e, "&t;&u;"); } },
            { "a declaration that the document does not stand alone",
              [] (S, S e) { return "<?xml version='1.0' encoding='utf-8' standalone='no' ?>" + e; } },
            { "declarations of every kind",
              [] (S d, S e) { return d + "<!DOCTYPE KVZENTRAFREE [<!ELEMENT KVZENTRAFREE (#PCDATA|b)*><!ELEMENT b ((c,d?)|e+)*><!ELEMENT c (#PCDATA)>"
                                         "<!ELEMENT d EMPTY><!NOTATION n PUBLIC '-//n//EN'><!NOTATION m SYSTEM 'm'><!ENTITY u SYSTEM 'u.bin' NDATA n>"
                                         "<!ENTITY % p SYSTEM 'p.ent'><!ENTITY % q 'r'><!ATTLIST b x (one|two-2|3) 'one' y NOTATION (n|m) #IMPLIED>]>" + e; } },
            { "an instruction whose target starts with \"xml\"",
              [=] (S d, S e) { return d + "<?xml-stylesheet href='a'?><?xmlx?>" + intoElement (e, "<?xmlx y?><b/>"); } },
            { "elements nested 256 deep",
              [=] (S d, S e)
              {
                  // Built inside out, one <d a='1'> wrapper per pass.
                  std::string nested;
                  // k runs from 1 to 255, giving 255 levels of <d>. With the root that makes 256
                  // levels of nesting.
                  for (int k = 1; k < 256; ++k)
                      nested = "<d a='1'>" + nested + "</d>";
                  return d + intoElement (e, nested);
              } },
        };
    }

    // Name and value pairs in document order. Comparing these also catches reordered, renamed or
    // repeated attributes. A null element gives an empty list, so a failed read compares unequal
    // instead of crashing.
    std::vector<std::pair<juce::String, juce::String>> attributesOf (const juce::XmlElement* element)
    {
        std::vector<std::pair<juce::String, juce::String>> result;
        if (element != nullptr)
            for (int i = 0; i < element->getNumAttributes(); ++i)
                result.emplace_back (element->getAttributeName (i), element->getAttributeValue (i));
        return result;
    }
}

TEST_F (XmlFileReading, WellFormedFormsReadAsTheSameDocumentWithoutThem)
{
    kvz::host::PluginHost host;
    auto& p = kv (host);
    makeDistinctive (p);
    // A name beyond ASCII, which the state text is asserted just below to hold as "&#233;". The
    // replaced() forms need that reference to find.
    p.presetNameValue = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9"));
    const auto saved = getState (p);
    // blockText gives the XML inside the saved block. Every form is applied to it as a plain
    // std::string.
    const auto element = blockText (saved).toStdString();
    ASSERT_NE (element.find ("&#233;"), std::string::npos);

    // The settings element also holds "&#233;" and ends in "/>", so the forms that replace that
    // reference, or that use intoElement, apply to it too.
    const auto settingsElement = std::string ("<KVZENTRAFREE presetLocation=\"/home/u/Pr&#233;sets\" window_width=\"1234\" window_height=\"600\""
                                              " basemidinote=\"30\" midisettings_retriggernote2=\"40\"/>");
    // The plain preset read once, as the baseline for each form's attribute list.
    const auto expectedPreset = KvPresetFile::read (write ("plain.kvpreset", declaration + element));
    ASSERT_NE (expectedPreset, nullptr);

    ScopedEnv config ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8());
    const auto settingsFile = KvPluginStateHandler::getSettingsFile();
    settingsFile.getParentDirectory().createDirectory();

    for (auto& [what, apply] : wellFormedForms())
    {
        // The host block: every value restored as saved, in a new instance.
        {
            // A new instance for each form, so values restored by an earlier form cannot hide one
            // this form failed to restore.
            kvz::host::PluginHost other;
            auto& q = kv (other);
            // apply gets an empty declaration here, so the block text starts directly with each
            // form's own markup.
            setState (q, makeBlock (juce::String::fromUTF8 (apply ("", element).c_str())));
            EXPECT_EQ (getState (q), saved) << what;
        }

        // The preset file: the element's attributes as they are without the form.
        const auto preset = KvPresetFile::read (write ("form.kvpreset", apply (declaration, element)));
        // Compared as ordered pairs, so a form that added a default, moved an attribute or changed
        // a value shows up.
        EXPECT_EQ (attributesOf (preset.get()), attributesOf (expectedPreset.get())) << what;

        // The settings file: every value loaded.
        const auto text = apply (declaration, settingsElement);
        ASSERT_TRUE (settingsFile.replaceWithData (text.data(), text.size()));
        // A fresh handler for each form, loading the file just written.
        KvPluginStateHandler settings;
        settings.loadSettings();
        EXPECT_EQ (settings.windowWidth, 1234) << what;
        EXPECT_EQ (settings.windowHeight, 600) << what;
        EXPECT_EQ (settings.baseMidiNote.load(), 30) << what;
        EXPECT_EQ (settings.retriggerNotes[1].load(), 40) << what;
        // The reference in presetLocation must come back decoded as the character it stands for.
        EXPECT_EQ (settings.presetFolderValue.toString(), juce::String (juce::CharPointer_UTF8 ("/home/u/Pr\xc3\xa9sets"))) << what;
    }
}

TEST_F (XmlFileReading, TabsAndLineBreaksInValuesReadAsSpaces)
{
    // As XML reads them; a reference to one keeps it.
    const auto file = write ("spaces.kvpreset", declaration + "<KVZENTRAFREE presetName=\"a\tb\r\nc\rd\ne&#9;f&#10;\"/>");
    const auto element = KvPresetFile::read (file);
    ASSERT_NE (element, nullptr);
    // A tab, CR LF, a lone CR and LF each become one space. CR LF counts as one line end first, so
    // "b\r\nc" gives "b c". The references &#9; and &#10; keep a tab and a newline.
    EXPECT_EQ (element->getStringAttribute ("presetName"), "a b c d e\tf\n");
}

TEST_F (XmlFileReading, ACutThroughASavedStateThatLeavesANameStartingWithADigitChangesNothing)
{
    kvz::host::PluginHost host;
    auto& p = kv (host);
    makeDistinctive (p);
    const auto before = getState (p);

    // Step 2's velocity, gate and probability cut out, up to "zentra_row1_step" of the next name:
    // "... zentra_row1_step2oct='..' 2tie='..' ...". JUCE reads "2tie" as a name, and the three
    // values would read as missing, that is 0.
    const auto text = blockText (before).toStdString();
    // The state text must hold step 2's velocity before its tie. Both finds must succeed, which
    // the ASSERT guards before the cut is made.
    const auto from = text.find ("zentra_row1_step2velo=");
    const auto to = text.find ("2tie=", from);
    ASSERT_TRUE (from != std::string::npos && to != std::string::npos);
    // Joins the text before step 2's velocity to "2tie=..." and drops everything in between.
    const auto cut = text.substr (0, from) + text.substr (to);

    // makeBlock and not makeRawBlock: the cut text goes in as an ordinary state block, the way a
    // damaged save would reach the processor.
    const auto block = makeBlock (juce::String::fromUTF8 (cut.data(), (int) cut.size()));
    setState (p, block);

    // The whole block is refused. No value changes, including those outside the cut.
    EXPECT_EQ (getState (p), before) << cut;
    // Step 2's velocity keeps its value from makeDistinctive, instead of the 0 a missing value
    // would read as.
    EXPECT_GT (value (p, ParamLayout::stepIndex (2, StepKind::velo)), 0.0f);
}

TEST_F (XmlFileReading, NamesBeyondAsciiAreReadWholeAndKeptWhenTheSettingsAreWritten)
{
    // "_" is what JUCE is given for a name beyond ASCII: a real "_" beside one stays "_".
    const std::string text = "<r\xc3\xa9glages a=\"1\" f\xc3\xa4rbe=\"rot\" _=\"y\" \xe6\x97\xa5\xe6\x9c\xac=\"x\" b=\"2\">"
                             "<c\xc3\xb6 \xc3\xa9=\"z\"/><_ _=\"w\"/>t</r\xc3\xa9glages>";
    // Read through KvXmlFile, since names beyond ASCII must come back whole and not as the "_"
    // that JUCE's parser is handed for them.
    const auto element = KvXmlFile::parseBytes (text.data(), text.size());
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), juce::String (juce::CharPointer_UTF8 ("r\xc3\xa9glages")));
    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "a", "1" }, { juce::CharPointer_UTF8 ("f\xc3\xa4rbe"), "rot" }, { "_", "y" },
        { juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac"), "x" }, { "b", "2" } };
    // A real "_" next to names beyond ASCII stays a separate attribute with its own value, and the
    // order is kept.
    EXPECT_EQ (attributesOf (element.get()), expected);
    ASSERT_NE (element->getFirstChildElement(), nullptr);
    EXPECT_EQ (element->getFirstChildElement()->getTagName(), juce::String (juce::CharPointer_UTF8 ("c\xc3\xb6")));
    EXPECT_EQ (element->getFirstChildElement()->getStringAttribute (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"))), "z");
    // Three children: the first element, the element named "_", and the trailing text "t".
    ASSERT_EQ (element->getNumChildElements(), 3);
    // The element named "_" is a real one, and must not merge with or be renamed to a name beyond
    // ASCII.
    EXPECT_EQ (element->getChildElement (1)->getTagName(), "_");
    EXPECT_EQ (element->getChildElement (1)->getStringAttribute ("_"), "w");

    // A settings file with such attributes is read, and a change keeps them.
    ScopedEnv config ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8());
    const auto settingsFile = KvPluginStateHandler::getSettingsFile();
    settingsFile.getParentDirectory().createDirectory();
    // A settings file with unknown attributes named beyond ASCII, one of them holding a character
    // reference.
    const auto settingsText = declaration + "<KVZENTRAFREE f\xc3\xa4rbe=\"rot\" window_width=\"1234\" window_height=\"600\" \xe6\x97\xa5=\"&#233;\"/>";
    ASSERT_TRUE (settingsFile.replaceWithData (settingsText.data(), settingsText.size()));

    KvPluginStateHandler settings;
    settings.loadSettings();
    EXPECT_EQ (settings.windowWidth, 1234);
    // Rewrites the file from what was loaded. The unknown attributes must survive this.
    settings.saveMidiSettings();

    // Read back with KvXmlFile, whose handling of names beyond ASCII the first half of this test
    // checked.
    const auto rewritten = KvXmlFile::parseFile (settingsFile);
    ASSERT_NE (rewritten, nullptr) << settingsFile.loadFileAsString();
    EXPECT_EQ (rewritten->getStringAttribute (juce::String (juce::CharPointer_UTF8 ("f\xc3\xa4rbe"))), "rot");
    // The reference was kept decoded and written out again, so it reads back as the same
    // character.
    EXPECT_EQ (rewritten->getStringAttribute (juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5"))), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));
    EXPECT_EQ (rewritten->getIntAttribute ("window_width"), 1234);
}

TEST_F (XmlFileReading, DefaultsAndEntitiesOfTheInternalSubsetAreAppliedAsXmlDoes)
{
    // Values as expat reads them: defaults after the given attributes in the order declared
    // (the first declaration binds), types other than CDATA trimmed, a character reference in an
    // entity resolved where it is declared (a line break there is a space in a value).
    const std::string text = "<!DOCTYPE r [\n"
                             "<!ENTITY nl \"x&#10;y\"><!ENTITY amp2 \"&#38;#38;\"><!ENTITY tab \"a&#38;#9;b\">\n"
                             "<!ATTLIST r d1 CDATA \"one\" t NMTOKENS \"  p   q \" d2 CDATA #FIXED '&nl;' g CDATA 'given default'>\n"
                             "<!ATTLIST r d1 CDATA \"ignored\" \xc3\xa9 CDATA '&amp2;' n ID #IMPLIED>\n]>\n"
                             "<r g=\"&tab;\" n=\" id  1 \"/>";
    // The internal subset gives both defaults and entities. The reader must apply them with XML's
    // rules.
    const auto element = KvXmlFile::parseBytes (text.data(), text.size());
    ASSERT_NE (element, nullptr);
    // Given attributes come first, g then n. Defaults follow in declaration order: d1 from the
    // first declaration (its later redeclaration is ignored), t, d2, and then the one from the
    // second declaration. n is an ID, so " id  1 " is trimmed and collapsed to "id 1". t, as
    // NMTOKENS, becomes "p q".
    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "g", "a\tb" }, { "n", "id 1" }, { "d1", "one" }, { "t", "p q" }, { "d2", "x y" }, { juce::CharPointer_UTF8 ("\xc3\xa9"), "&" } };
    EXPECT_EQ (attributesOf (element.get()), expected);
}

namespace
{
    // Opens a tag with count attributes. Each name is a two-byte UTF-8 character followed by its
    // index, and each value is the index. The caller closes the tag with "/>" or ">".
    std::string tagWithNamesBeyondAscii (const std::string& tag, int count)
    {
        std::string s = "<" + tag;
        for (int k = 0; k < count; ++k)
            s += " \xc3\xa9" + std::to_string (k) + "=\"" + std::to_string (k) + "\"";
        return s;
    }

    // Concatenates count copies of unit. For example, ("<e/>", 3) gives "<e/><e/><e/>".
    std::string repeated (const std::string& unit, int count)
    {
        std::string s;
        for (int k = 0; k < count; ++k)
            s += unit;
        return s;
    }
}

TEST_F (XmlFileReading, DocumentsThatOnceTookSecondsAreReadWholeAndJuceIsGivenNoMoreThanTheirText)
{
    // Each once handed JUCE's parser up to 858 MB: a stand-in for every name beyond ASCII grew
    // with the longest run of 'q' in the document, and the attributes of an element were looked
    // through from the first for every element.
    struct Case { const char* what; std::string text; int children; int rootAttributes; };
    // maxDistinctNames - 2 attribute names, plus the root's and the child's names, stay within the
    // count of different names a document may hold.
    std::string manyAttributes = "<KVZENTRAFREE";
    for (int k = 0; k < (int) KvXmlFile::maxDistinctNames - 2; ++k)
        manyAttributes += " a" + std::to_string (k) + "=\"\"";

    // Each case pairs a long run of 'q', or many attributes, with many names beyond ASCII. Child
    // and attribute counts are given so a read that drops any shows up.
    const std::vector<Case> cases {
        { "a long comment, then 2,000 names beyond ASCII",
          "<!--" + std::string (100000, 'q') + "-->" + tagWithNamesBeyondAscii ("KVZENTRAFREE", 2000) + "/>", 0, 2000 },
        { "a long comment, then 13,406 elements beyond ASCII",
          "<!--" + std::string (64000, 'q') + "--><KVZENTRAFREE>" + repeated ("<\xc3\xa9/>", 13406) + "</KVZENTRAFREE>", 13406, 0 },
        { "a long run of 'q' in a value, then elements beyond ASCII",
          "<KVZENTRAFREE presetName=\"" + std::string (90000, 'q') + "\">" + repeated ("<\xc3\xa9/>", 6000) + "</KVZENTRAFREE>", 6000, 1 },
        { "many attributes, then one element beyond ASCII",
          manyAttributes + "><\xc3\xa9/></KVZENTRAFREE>", 1, (int) std::count (manyAttributes.begin(), manyAttributes.end(), '=') },
    };

    for (auto& c : cases)
    {
        // A fresh cost per case. parseWatched fills it, and the checks below compare its counts.
        KvXmlFile::ReadCost cost;
        const auto element = parseWatched (c.text, c.what, cost);

        ASSERT_NE (element, nullptr) << c.what;
        EXPECT_GT (cost.juceTextBytes, 0u) << c.what;
        EXPECT_LE (cost.juceTextBytes, cost.textBytes) << c.what;
        // Every element and attribute must be kept. The loop then checks that each child's name
        // comes back as written.
        EXPECT_EQ (element->getNumChildElements(), c.children) << c.what;
        EXPECT_EQ (element->getNumAttributes(), c.rootAttributes) << c.what;
        for (auto* child : element->getChildIterator())
            ASSERT_EQ (child->getTagName(), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"))) << c.what;
        // Only the 2,000-attribute case has this many names. Its last attribute must still be
        // found by its name beyond ASCII.
        if (c.rootAttributes == 2000)
        {
            EXPECT_EQ (element->getStringAttribute (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9" "1999"))), "1999");
        }
    }
}

TEST_F (XmlFileReading, TheSubsetsAndSetAttributesBoundsAreWhatTheReaderSaysTheyAre)
{
    // Each bound, taken exactly, and passed by one.
    const auto entity = [] (const std::string& name, size_t bytes) { return "<!ENTITY " + name + " '" + std::string (bytes, 'x') + "'>"; };
    // Two uses of an entity of half the bound add exactly maxAddedBytes. The next case's extra
    // one-byte entity passes it by one.
    const auto half = KvXmlFile::maxAddedBytes / 2;
    // Added at the declaration, then twice as d="..." (4 bytes more each): the bound exactly.
    const auto third = (KvXmlFile::maxAddedBytes - 2 * std::strlen ("d=\"\"")) / 3;
    static_assert ((KvXmlFile::maxAddedBytes - 8) % 3 == 0);
    // Each element given this default adds half the bound, the four bytes of d="" included. Two
    // <b/> elements then add exactly the bound.
    const auto defaultValue = std::string (half - std::strlen ("d=\"\""), 'v');
    // Two separate elements of 2,048 attributes named beyond ASCII. Adding one more such attribute
    // anywhere is refused in the next case.
    const auto twoElementsOf2048 = tagWithNamesBeyondAscii ("a", 2048) + "/>" + tagWithNamesBeyondAscii ("b", 2048) + "/>";
    // Builds an opening tag "<a" with count different names n0, n1 and so on. This makes the count
    // of names in a document exact.
    const auto tagWithNumberedNames = [] (size_t count)
    {
        std::string s = "<a";
        for (size_t k = 0; k < count; ++k)
            s += " n" + std::to_string (k) + "=''";
        return s;
    };
    // The largest n with n * n no more than maxSetAttributeCost. For a cost of 10 it gives 3,
    // since 9 <= 10 < 16. The cases take an element of n such attributes to cost n * n.
    const auto largest = [] (size_t cost) { int n = 0; while ((size_t) (n + 1) * (size_t) (n + 1) <= cost) ++n; return n; } (KvXmlFile::maxSetAttributeCost);

    struct Case { const char* what; std::string text; bool accepted; };
    // Pairs of cases: each bound taken exactly, then the same document passing it by one byte, one
    // attribute or one name.
    const std::vector<Case> cases {
        { "an entity of 70,000 characters in content",
          "<!DOCTYPE r [" + entity ("e", 70000) + "]><r>&e;</r>", true },
        { "entities adding exactly the bound",
          "<!DOCTYPE r [" + entity ("e", half) + "]><r a='&e;'>&e;</r>", true },
        { "entities adding one byte more",
          "<!DOCTYPE r [" + entity ("e", half) + entity ("f", 1) + "]><r a='&e;'>&e;&f;</r>", false },
        { "an entity inside another counts each time it is used",
          "<!DOCTYPE r [" + entity ("e", half - 3) + "<!ENTITY f '&e;&e;'>]><r>&f;</r>", true },
        { "an entity inside another, one byte over",
          "<!DOCTYPE r [" + entity ("e", half - 3) + "<!ENTITY f '&e;&e;x'>]><r>&f;</r>", false },
        { "defaults adding exactly the bound",
          "<!DOCTYPE r [<!ATTLIST b d CDATA '" + defaultValue + "'>]><r><b/><b/></r>", true },
        { "an entity in a default counts where it is declared and as written for each element given it",
          "<!DOCTYPE r [" + entity ("e", third) + "<!ATTLIST b d CDATA '&e;'>]><r><b/><b/><b d=''/></r>", true },
        { "an entity in a default, past the bound",
          "<!DOCTYPE r [" + entity ("e", third + 1) + "<!ATTLIST b d CDATA '&e;'>]><r><b/><b/></r>", false },
        { "an entity in a default given to no element, past the bound",
          "<!DOCTYPE r [" + entity ("e", half) + "<!ATTLIST b d CDATA '&e;&e;&e;'>]><r/>", false },
        { "defaults of every declaration, given to no element, adding exactly the bound",
          "<!DOCTYPE r [" + entity ("e", half) + "<!ATTLIST b d CDATA '&e;'><!ATTLIST b d CDATA '&e;'>]><r/>", true },
        { "and one byte more in the declaration that does not bind",
          "<!DOCTYPE r [" + entity ("e", half) + entity ("f", 1) + "<!ATTLIST b d CDATA '&e;'><!ATTLIST b d CDATA '&e;&f;'>]><r/>", false },
        { "defaults and an entity, one byte over",
          "<!DOCTYPE r [<!ATTLIST b d CDATA '" + defaultValue + "'>" + entity ("f", 1) + "]><r>&f;<b/><b/></r>", false },
        { "two elements of 1,500 names beyond ASCII", "<r>" + tagWithNamesBeyondAscii ("a", 1500) + "/>" + tagWithNamesBeyondAscii ("b", 1500) + "/></r>", true },
        { "two elements of 2,048 names beyond ASCII", "<r>" + twoElementsOf2048 + "</r>", true },
        { "and one more such attribute", "<r>" + twoElementsOf2048 + "<c \xc3\xa9=''/></r>", false },
        { "the largest element of such attributes", tagWithNamesBeyondAscii ("r", largest) + "/>", true },
        { "one attribute more", tagWithNamesBeyondAscii ("r", largest + 1) + "/>", false },
        { "many small elements of such attributes", "<r>" + repeated ("<c \xc3\xa9='1' \xc3\xa4='2'/>", 4000) + "</r>", true },
        { "as many different names as a document may hold", "<r>" + repeated ("<e/>", 3) + tagWithNumberedNames (KvXmlFile::maxDistinctNames - 3) + "/></r>", true },
        { "one name more", "<r>" + repeated ("<e/>", 3) + tagWithNumberedNames (KvXmlFile::maxDistinctNames - 2) + "/></r>", false },
    };

    for (auto& c : cases)
    {
        KvXmlFile::ReadCost cost;
        const auto element = parseWatched (c.text, c.what, cost);
        // addedBytes is printed on failure, so a case that missed its bound shows by how much.
        EXPECT_EQ (element != nullptr, c.accepted) << c.what << " (" << cost.addedBytes << " bytes added)";
        // JUCE is handed text only for an accepted document. Every refusal here happens before
        // JUCE's parser sees anything.
        EXPECT_EQ (cost.juceTextBytes > 0, element != nullptr) << c.what;
        // Each added byte may reach JUCE as up to five (an ampersand goes as "&amp;"). The text
        // JUCE gets is bounded by the document plus that.
        EXPECT_LE (cost.juceTextBytes, cost.textBytes + 5 * cost.addedBytes) << c.what;
    }
}

TEST_F (XmlFileReading, EveryReferenceInAValueReadsAsTheCharacterItStandsFor)
{
    // JUCE's parser is handed most of them as the characters themselves; what it reads must not
    // change: control characters and lone surrogates as earlier versions wrote them, the quote
    // that closes the value, and references written with leading zeros and many digits.
    const std::string references = "&#1;&#55296;&#xFFFE;&#9;&#13;&#10;&lt;&gt;&quot;&apos;&amp;&#38;&#34;&#39;&#x1D11E;&#0000000233;&#x0000000041;";
    // One expected character for each of the 17 references, in the same order. 0xd800 is 55296, a
    // lone surrogate kept as earlier versions wrote it.
    const juce::juce_wchar expected[] = { 1, 0xd800, 0xfffe, '\t', '\r', '\n', '<', '>', '"', '\'', '&', '&', '"', '\'', 0x1d11e, 0xe9, 'A' };
    juce::String expectedText;
    // Built one character at a time, so the control characters and the lone surrogate go into the
    // expected string as they are.
    for (auto c : expected)
        expectedText += juce::String::charToString (c);

    // Both quote styles, so the references to the quote that closes the value are tested in each.
    for (const char* quote : { "\"", "'" })
    {
        const auto text = std::string ("<KVZENTRAFREE a=") + quote + "x" + references + "y" + quote + " b='z'/>";
        KvXmlFile::ReadCost cost;
        const auto element = parseWatched (text, quote, cost);
        ASSERT_NE (element, nullptr) << quote;
        EXPECT_EQ (element->getStringAttribute ("a"), "x" + expectedText + "y") << quote;
        EXPECT_EQ (element->getStringAttribute ("b"), "z") << quote;
        // JUCE gets at least 60 bytes fewer than the text, because most references are handed on
        // as the shorter characters they stand for.
        EXPECT_LT (cost.juceTextBytes, cost.textBytes - 60) << quote;
    }

    // Ampersands and quotes JUCE must read as references: a value of many is set by the reader,
    // in a state as the plug-in writes it, whose other values still read.
    kvz::host::PluginHost host;
    auto& p = kv (host);
    makeDistinctive (p);
    juce::String name;
    // 300 times three characters: a name of 900 ampersands and quotes, which the saved state
    // writes as references.
    for (int k = 0; k < 300; ++k)
        name << "&\"'";
    p.presetNameValue = name;
    const auto saved = getState (p);
    const auto text = blockText (saved).toStdString();
    KvXmlFile::ReadCost cost;
    const auto element = parseWatched (text, "a name of 900 ampersands and quotes", cost);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("presetName"), name);
    // JUCE is handed at least 4,000 bytes fewer than the block's text.
    EXPECT_LT (cost.juceTextBytes, cost.textBytes - 4000);

    kvz::host::PluginHost other;
    auto& q = kv (other);
    // A second instance restores the saved block through the plug-in's own path and must reach the
    // same state.
    setState (q, saved);
    EXPECT_EQ (getState (q), saved);
}

TEST_F (XmlFileReading, JuceIsHandedTheElementWithEachReferenceAsTheTextItStandsFor)
{
    // Exactly what JUCE's parser gets, counted from what each reference must become: nothing for
    // an empty entity, its character for a one-character one, "&amp;" for an ampersand (five
    // bytes for one added), the character for a reference in a value. The prolog, comments
    // around the element and the internal subset are not handed on.
    constexpr int n = 20000;
    // Wraps content in the root element <r>, so each expected size can be written the same way as
    // its text.
    const auto element = [] (const std::string& content) { return "<r>" + content + "</r>"; };

    struct Case { const char* what; std::string text; size_t juceBytes; };
    // Expected sizes: "<r></r>" (7 bytes) for an empty or undeclared entity, n bytes of 'x' for
    // the one-character entity, and "&amp;" for each of the n / 4 ampersand references. The
    // character references in a value come as their two UTF-8 bytes each.
    const std::vector<Case> cases {
        { "references to an empty entity",
          "<!DOCTYPE r [<!ENTITY e ''>]>" + element (repeated ("&e;", n)), element ("").size() },
        { "references to a one-character entity",
          "<!DOCTYPE r [<!ENTITY c 'x'>]>" + element (repeated ("&c;", n)), element (std::string (n, 'x')).size() },
        { "references to an entity of one ampersand",
          "<!DOCTYPE r [<!ENTITY a '&#38;#38;'>]>" + element (repeated ("&a;", n / 4)), element (repeated ("&amp;", n / 4)).size() },
        { "references to entities a DTD elsewhere may declare",
          "<!DOCTYPE r SYSTEM 'r.dtd'>" + element (repeated ("&u;", n)), element ("").size() },
        { "a declaration, comments and an instruction around the element",
          "<?xml version='1.0'?>\n<!-- a -->" + element (std::string (n, 'y')) + "<?x?><!-- b -->", element (std::string (n, 'y')).size() },
        { "character references in a value", "<r a='" + repeated ("&#233;", n) + "'/>", ("<r a='" + repeated ("\xc3\xa9", n) + "'/>").size() },
    };

    for (auto& c : cases)
    {
        KvXmlFile::ReadCost cost;
        const auto read = parseWatched (c.text, c.what, cost);
        ASSERT_NE (read, nullptr) << c.what;
        // textBytes is the whole document as given, prolog and subset included.
        EXPECT_EQ (cost.textBytes, c.text.size()) << c.what;
        // Exact, not a bound. Any byte more or less handed to JUCE fails this.
        EXPECT_EQ (cost.juceTextBytes, c.juceBytes) << c.what;
    }
}

TEST_F (XmlFileReading, EveryReaderTakesAByteOrderMarkBeforeTheLargestText)
{
    // The bound is on the text: a byte-order mark before it is not counted, by any reader.
    const auto document = [] (size_t textBytes, const std::string& head, const std::string& tail)
    {
        // The byte-order mark, then head, filler and tail making exactly textBytes bytes of text.
        // The document is textBytes + 3 bytes, as the ASSERT below checks.
        return "\xef\xbb\xbf" + head + std::string (textBytes - head.size() - tail.size(), 'n') + tail;
    };

    ScopedEnv config ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8());
    const auto settingsFile = KvPluginStateHandler::getSettingsFile();
    settingsFile.getParentDirectory().createDirectory();

    // Exactly the bound, then one byte past it. Each of the three readers is checked with both
    // sizes.
    for (const auto textBytes : { KvXmlFile::maxTextBytes, KvXmlFile::maxTextBytes + 1 })
    {
        const auto text = document (textBytes, "<KVZENTRAFREE presetName=\"", "\" zentra_row1_step1velo=\"0.25\"/>");
        const bool taken = textBytes <= KvXmlFile::maxTextBytes;
        ASSERT_EQ (text.size(), textBytes + 3);

        // The preset reader takes the text at the bound despite the mark, and refuses it one byte
        // past.
        const auto preset = KvPresetFile::read (write ("marked.kvpreset", text));
        EXPECT_EQ (preset != nullptr, taken) << textBytes;

        kvz::host::PluginHost host;
        auto& p = kv (host);
        setState (p, makeBlock (juce::String::fromUTF8 (text.data(), (int) text.size())));
        // Step 1's velocity of 0.25 is set only when the block was taken. Otherwise it keeps
        // whatever value it had before.
        EXPECT_EQ (value (p, ParamLayout::stepIndex (1, StepKind::velo)) == 0.25f, taken) << textBytes;

        // The same size layout for the settings file, whose width of 1234 shows whether it was
        // read.
        const auto settingsText = document (textBytes, "<KVZENTRAFREE window_width=\"1234\" window_height=\"600\" notes=\"", "\"/>");
        ASSERT_TRUE (settingsFile.replaceWithData (settingsText.data(), settingsText.size()));
        KvPluginStateHandler settings;
        settings.loadSettings();
        EXPECT_EQ (settings.windowWidth == 1234, taken) << textBytes;
    }
}

TEST_F (XmlFileReading, EveryReaderFinishesTheDeepestAndLargestDocumentsOnASmallStack)
{
    // A host may load the plug-in on a thread of a small stack: JUCE's parser, the element's
    // destructor and its walks recurse once per level of nesting.
    std::string deepest;
    // k runs from 1 to maxDepth - 1, giving that many <d> levels, each with an attribute, text and
    // a reference. With the root the nesting is exactly maxDepth deep.
    for (int k = 1; k < KvXmlFile::maxDepth; ++k)
        deepest = "<d a='" + std::to_string (k) + "'>t&amp;" + deepest + "</d>";

    struct Case { const char* what; std::string element; bool accepted; };
    // The accepted cases reach the nesting and size limits. The refused ones pass the depth by
    // one, or hide nesting behind bytes that are not UTF-8.
    const std::vector<Case> cases {
        { "chains of elements 255 deep below the root", deepNestingText(), true },
        { "elements nested as deep as a document may", "<KVZENTRAFREE presetName=\"After\">" + deepest + "</KVZENTRAFREE>", true },
        { "4,000 attributes and a long name", quotesSettingsText(), true },
        { "elements nested one deeper than a document may",
          "<KVZENTRAFREE presetName=\"After\"><e>" + deepest + "</e></KVZENTRAFREE>", false },
        { "nesting hidden behind overlong '<' up to the size bound",
          "<KVZENTRAFREE presetName=\"After\">" + [] { std::string s; while (s.size() + 60 < KvXmlFile::maxTextBytes) s += "\xc0\xbc" "a>"; return s; }()
          + "</KVZENTRAFREE>", false },
        { "start tags up to the size bound, never closed",
          "<KVZENTRAFREE presetName=\"After\">" + [] { std::string s; while (s.size() + 60 < KvXmlFile::maxTextBytes) s += "<a>"; return s; }(), false },
    };

    ScopedEnv config ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8());
    const auto settingsFile = KvPluginStateHandler::getSettingsFile();
    settingsFile.getParentDirectory().createDirectory();
    kvz::host::PluginHost host;
    auto& p = kv (host);

    for (auto& c : cases)
    {
        // Every case fits the size bound, so a refusal here comes from depth and not from size.
        ASSERT_LE (c.element.size(), KvXmlFile::maxTextBytes) << c.what;
        const auto preset = write ("deep.kvpreset", c.element);
        ASSERT_TRUE (settingsFile.replaceWithData (c.element.data(), c.element.size()));
        // The same text goes to each reader: as a preset file, as the settings file and as a raw
        // state block.
        const auto block = makeRawBlock (c.element);

        bool parsed = false, presetRead = false, blockRead = false;
        juce::String settingsTag;
        watchdog.begin (c.element, c.what);
        // Every reader runs on the small stack: the processor's restore, the settings handler's
        // load, and each element's destruction.
        runOnSmallStack ([&]
        {
            // The element is destroyed right away, so its recursive destructor also runs on the
            // small stack.
            parsed = KvXmlFile::parseBytes (c.element.data(), c.element.size()) != nullptr;
            presetRead = KvPresetFile::read (preset) != nullptr;
            blockRead = KvStateCodec::readBlock (block.getData(), (int) block.getSize()) != nullptr;
            // Only finishing is checked here. The result of the restore is not examined.
            p.setStateInformation (block.getData(), (int) block.getSize());
            if (auto settings = KvXmlFile::parseFile (settingsFile))
                settingsTag = settings->getTagName();
            KvPluginStateHandler settings;
            settings.loadSettings();
        });
        watchdog.end();

        EXPECT_EQ (parsed, c.accepted) << c.what;
        // The preset reader also takes only a document whose root is KVZENTRAFREE. rfind with
        // position 0 is a starts-with test.
        EXPECT_EQ (presetRead, c.accepted && c.element.rfind ("<KVZENTRAFREE", 0) == 0) << c.what;
        EXPECT_EQ (blockRead, c.accepted) << c.what;
        // The tag read back from the settings file shows whether parseFile accepted it.
        EXPECT_EQ (settingsTag.isNotEmpty(), c.accepted) << c.what;
    }
}

namespace
{
    /** Names no earlier document of the process held, each document's sorting before the names
        of the ones before it: the costliest place in JUCE's sorted table of names. */
    std::string documentOfNewNames (int document)
    {
        // 52 letters. Names built from them sort in ASCII order, uppercase before lowercase.
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        // A rank from 0 to 2,703 that gets lower as the document number rises. So each later
        // document's names sort before the earlier ones. Document 100 gives rank 2,603 = 50 * 52 +
        // 3.
        const auto rank = 52 * 52 - 1 - document;
        std::string text = "<KVZENTRAFREE>";
        // maxDistinctNames - 1 child names. With the root tag, the document holds exactly as many
        // different names as it may.
        for (size_t k = 0; k + 1 < KvXmlFile::maxDistinctNames; ++k)
        {
            // Two leading letters fixed for each document. Different documents never share a name.
            std::string name { letters[rank / 52], letters[rank % 52] };
            // Appends k in base 52, least significant digit first. The size check forces one digit
            // for k = 0, giving "A". k = 53 gives "BB", and k = 52 gives "AB". The last digit is
            // never "A" for k > 0, so each k gives a different name.
            for (auto n = k; n > 0 || name.size() == 2; n /= 52)
                name += letters[n % 52];
            text += "<" + name + "/>";
        }
        return text + "</KVZENTRAFREE>";
    }

    double threadCpuMilliseconds()
    {
        timespec now {};
        // CLOCK_THREAD_CPUTIME_ID counts only this thread's CPU time. Waiting and other threads do
        // not inflate it.
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
    }
}

TEST_F (XmlFileReading, NoReadKeepsTheNamesEarlierReadsBrought)
{
    // Twelve documents of 4,095 names new to the process, read one after another as a project of
    // twelve instances brings them. JUCE keeps every name in one sorted table and inserts each new
    // one in place: were the names of earlier reads left there, each read would cost more than the
    // one before (the last ten to twenty times the first). Counted, not timed: what a read leaves
    // allocated once its element is gone, about one block for each name it leaves in the table.
    if (! kvz::alloc::isCounting())
        GTEST_SKIP() << "allocations are not counted under a sanitizer";

    // Documents 100 to 111, each sorting before the one read before it.
    std::vector<std::string> texts;
    for (int k = 0; k < 12; ++k)
        texts.push_back (documentOfNewNames (100 + k));

    for (size_t k = 0; k < texts.size(); ++k)
    {
        watchdog.begin (texts[k], "a document of new names");
        const auto start = threadCpuMilliseconds();
        // Discards what was counted before, so the counts read after the scope cover this read
        // alone.
        kvz::alloc::takeCounts();
        {
            // Counts only inside the braces. The element is destroyed at the closing brace, so its
            // own blocks are released within the count.
            kvz::alloc::ScopedCounting counting;
            auto element = KvXmlFile::parseBytes (texts[k].data(), texts[k].size());
            ASSERT_NE (element, nullptr);
            // Every child is read, so all maxDistinctNames - 1 new names went through the parse.
            ASSERT_EQ (element->getNumChildElements(), (int) KvXmlFile::maxDistinctNames - 1);
        }
        const auto counts = kvz::alloc::takeCounts();
        const auto milliseconds = threadCpuMilliseconds() - start;
        watchdog.end();

        // The first read may also rid the table of names of other tests, or leave its own there.
        if (k > 0)
        {
            // Blocks left allocated after the element is gone must stay under a quarter of
            // maxDistinctNames, far below the roughly one per name that a read leaving its names
            // in JUCE's table would leave.
            EXPECT_LT (counts.allocations - counts.releases, (int) KvXmlFile::maxDistinctNames / 4)
                << "read " << k + 1 << " left blocks allocated (" << milliseconds << " ms)";
        }
    }
}

namespace
{
    /** The element's children: each text as it reads, each element as "<name>". */
    std::vector<std::string> childrenOf (const juce::XmlElement& e)
    {
        // A text child is given as its text and an element as "<name>". Dropped, split or merged
        // texts show in the comparison.
        std::vector<std::string> children;
        for (auto* child : e.getChildIterator())
            children.push_back (child->isTextElement() ? child->getText().toStdString() : "<" + child->getTagName().toStdString() + ">");
        return children;
    }
}

TEST_F (XmlFileReading, EveryTextIsKeptInAnyLocaleButXmlWhiteSpaceAlone)
{
    // JUCE's parser drops text that iswspace calls white space: in a UTF-8 locale the Unicode
    // spaces and line separators, in every locale vertical tab and form feed. The reader drops
    // only text of space, tab, CR and LF, whatever the locale; every other text comes back whole.
    struct Case { std::string what, text; std::vector<std::string> children; };
    // Texts holding characters that iswspace counts as white space but XML does not. Each must
    // come back whole, while text of XML white space alone is dropped.
    std::vector<Case> cases {
        { "U+2028 before a child", "<r>\xe2\x80\xa8<c/></r>", { "\xe2\x80\xa8", "<c>" } },
        { "U+3000 after a child", "<r><c/>\xe3\x80\x80</r>", { "<c>", "\xe3\x80\x80" } },
        { "U+2029 between children, as a reference", "<r><c/>&#x2029;<c/></r>", { "<c>", "\xe2\x80\xa9", "<c>" } },
        { "U+3000 in XML white space", "<r> \xe3\x80\x80\n<c/></r>", { " \xe3\x80\x80\n", "<c>" } },
        { "U+3000 from an entity, before a child", "<!DOCTYPE r [<!ENTITY s '&#x3000;'>]><r>&s;<c/></r>", { "\xe3\x80\x80", "<c>" } },
        { "U+3000 in a CDATA section", "<r><![CDATA[\xe3\x80\x80]]></r>", { "\xe3\x80\x80" } },
        { "a vertical tab alone", "<r>&#11;</r>", { "\v" } },
        { "a form feed before a child", "<r>&#12;<c/></r>", { "\f", "<c>" } },
        { "control characters", "<r>&#1;&#x1F;<c/>&#127;</r>", { "\x01\x1f", "<c>", "\x7f" } },
        { "carriage returns as references", "<r>&#13;a&#13;&#10;b</r>", { "\ra\r\nb" } },
        { "line ends as they stand, read as XML reads them", "<r>a\r\nb\rc</r>", { "a\nb\nc" } },
        { "XML white space alone, as it stands and as references", "<r> \t\r\n<c/>&#13;&#32;&#9;</r>", { "<c>" } },
    };

    // Each space of Unicode but those XML knows, alone: U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
    for (const char* space : { "\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x85", "\xe2\x80\x8a",
                               "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80" })
        cases.push_back ({ "alone: " + std::string (space), "<r>" + std::string (space) + "</r>", { space } });

    // The same cases in the C locale and in a UTF-8 one. Only the latter makes JUCE's parser drop
    // the Unicode spaces.
    for (const char* locale : { "C", "C.UTF-8" })
    {
        // Set for this pass of the loop. isSet is asserted, since a machine without the locale
        // would not test what the case claims.
        ScopedLocale scoped (locale);
        ASSERT_TRUE (scoped.isSet) << locale;
        if (std::string (locale) != "C")
        {
            // Confirms that the UTF-8 locale really makes iswspace count U+3000 as space. Without
            // that, the cases would pass without testing anything.
            ASSERT_NE (std::iswspace (0x3000), 0) << locale << ": the locale must be one JUCE's parser drops U+3000 in";
        }

        for (auto& c : cases)
        {
            KvXmlFile::ReadCost cost;
            const auto element = parseWatched (c.text, c.what.c_str(), cost);
            ASSERT_NE (element, nullptr) << c.what << " in " << locale;
            EXPECT_EQ (childrenOf (*element), c.children) << c.what << " in " << locale;
            // Bounds what JUCE is handed, even for texts of references and entities.
            EXPECT_LE (cost.juceTextBytes, 5 * (cost.textBytes + cost.addedBytes)) << c.what;
        }
    }
}

TEST_F (XmlFileReading, ATreeJuceBuildsOtherwiseThanTheOneReadIsRefused)
{
    // The reader writes JUCE's parser a text it reads as meant. Were it to read one otherwise (in
    // a UTF-8 locale it drops a text that starts with U+3000 as it stands), the element is refused,
    // not taken with a text, an attribute or an element lost, moved, renamed or changed.
    const std::string text = "<r a='1' v='1'>x<b/>&#x3000;<c>y</c></r>";
    // The exact text the reader hands JUCE for text: double-quoted values, and U+3000 as the
    // decimal reference &#12288; (0x3000 = 12288).
    const std::string juceText = "<r a=\"1\" v=\"1\">x<b/>&#12288;<c>y</c></r>";

    struct Case { const char* what; std::string from, to; const char* locale; bool accepted; };
    // The first two cases hand JUCE's text on as written. Each of the others changes one thing in
    // it, and the tree JUCE then builds must be refused.
    const std::vector<Case> cases {
        { "as written", "", "", "C", true },
        { "as written, in a UTF-8 locale", "", "", "C.UTF-8", true },
        { "a text JUCE drops in a UTF-8 locale", "&#12288;", "\xe3\x80\x80", "C.UTF-8", false },
        { "a text lost", "x", "", "C", false },
        { "a text changed", ">y<", ">z<", "C", false },
        { "a text moved into the next element", "&#12288;<c>", "<c>&#12288;", "C", false },
        { "an attribute lost", " a=\"1\"", "", "C", false },
        { "an attribute more", "<b/>", "<b z=\"1\"/>", "C", false },
        { "a value changed", " v=\"1\"", " v=\"2\"", "C", false },
        { "an attribute renamed", " v=", " w=", "C", false },
        { "the attributes in another order", " a=\"1\" v=\"1\"", " v=\"1\" a=\"1\"", "C", false },
        { "an element renamed", "<b/>", "<c/>", "C", false },
        { "an element lost", "<b/>", "", "C", false },
        { "an element moved into the next", "<b/>&#12288;<c>", "&#12288;<c><b/>", "C", false },
        { "the elements after one nested in it, all in their order", "<b/>&#12288;<c>y</c>", "<b>&#12288;<c>y</c></b>", "C", false },
        { "a text moved out of its element, all in its order", "<c>y</c>", "<c/>y", "C", false },
    };

    for (auto& c : cases)
    {
        ScopedLocale scoped (c.locale);
        ASSERT_TRUE (scoped.isSet) << c.locale;

        std::string handed;
        // The callback gets the text about to go to JUCE, records it, and applies the case's
        // replacement. The tree JUCE builds from the changed text must then match the one the
        // reader read.
        const auto element = KvXmlFile::parseBytesWithJuceTextChanged (text.data(), text.size(), [&] (std::string& t)
        {
            handed = t;
            // Assumes from occurs in the text. Every from in the cases appears in juceText, which
            // the ASSERT below confirms the text equals.
            if (! c.from.empty())
                t.replace (t.find (c.from), c.from.size(), c.to);
        });

        // Checks the text handed over before the change, so a case can only fail because of its
        // own replacement.
        ASSERT_EQ (handed, juceText) << c.what;
        // Accepted only when the text reached JUCE unchanged and in a locale where JUCE reads it
        // as meant.
        EXPECT_EQ (element != nullptr, c.accepted) << c.what;
    }
}

namespace
{
    /** Bytes that end where an unreadable page begins: a read past them ends the process
        (SIGSEGV) in any build, not only where a sanitizer watches. */
    class BytesBeforeAGuardPage
    {
    public:
        // Maps two pages, and only if the bytes fit in one. The second page is made unreadable and
        // the bytes are copied to end right before it.
        explicit BytesBeforeAGuardPage (const std::string& bytes)
            : pageSize ((size_t) ::sysconf (_SC_PAGESIZE)),
              mapped (bytes.size() <= pageSize ? ::mmap (nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                               : MAP_FAILED)
        {
            // The mapping failed or the bytes are larger than a page. start stays null, and the
            // caller's ASSERT reports it.
            if (mapped == MAP_FAILED)
                return;

            auto* guard = static_cast<char*> (mapped) + pageSize;
            // If protecting the guard page fails, start stays null. The destructor still unmaps
            // both pages.
            if (::mprotect (guard, pageSize, PROT_NONE) != 0)
                return;

            // The last byte sits at the last address before the guard page. Ten bytes, for
            // example, occupy the final ten bytes of the first page.
            start = guard - bytes.size();
            std::memcpy (start, bytes.data(), bytes.size());
        }

        ~BytesBeforeAGuardPage()
        {
            // mapped is MAP_FAILED when no pages were taken, so only a real mapping is unmapped.
            if (mapped != MAP_FAILED)
                ::munmap (mapped, 2 * pageSize);
        }

        /** Null when the pages could not be had. */
        const char* data() const noexcept    { return start; }

        // Copying would unmap the same pages twice.
        BytesBeforeAGuardPage (const BytesBeforeAGuardPage&) = delete;
        BytesBeforeAGuardPage& operator= (const BytesBeforeAGuardPage&) = delete;

    private:
        // Declared before mapped, because mapped's initializer uses pageSize, and members are
        // initialized in declaration order.
        const size_t pageSize;
        void* const mapped;
        char* start = nullptr;
    };
}

TEST_F (XmlFileReading, ASequenceCutAtTheEndOfTheBytesIsRefusedWithoutReadingPastThem)
{
    // A UTF-8 sequence whose lead byte is the last or nearly the last byte: a decoder that took
    // the lead byte's word for the length read up to three bytes past the document. Each cut
    // of a two-, three- and four-byte sequence, in an element's name, an attribute's name, a
    // value and a text; the bytes in an allocation of their exact size (which AddressSanitizer
    // watches) and before an unreadable page.
    const std::string cuts[] = { "\xc3", "\xe2", "\xe2\x82", "\xf0", "\xf0\x9f", "\xf0\x9f\x8e" };
    // Places covering an element's name, an attribute's name, a value, text, an end tag and a
    // comment. Each is cut off at the end of the bytes.
    const std::string places[] = { "<", "<a", "<a b", "<a b='", "<a b=\"1\">", "<a b='1'>text", "<a><c", "<a></a", "<!--" };

    // 9 places times 6 cuts times 2 prefixes: 108 texts, each read twice.
    for (const auto& place : places)
        for (const auto& cut : cuts)
            for (const auto& prefix : { std::string(), declaration })
            {
                const auto text = prefix + place + cut;
                const auto what = "\"" + text + "\" (" + std::to_string (cut.size()) + " bytes of a sequence cut)";

                // An allocation of exactly the text's size, with no terminating zero after it. A
                // read past the end lands outside the allocation.
                const std::vector<char> exact (text.begin(), text.end());
                EXPECT_EQ (KvXmlFile::parseBytes (exact.data(), exact.size()), nullptr) << what;

                const BytesBeforeAGuardPage guarded (text);
                ASSERT_NE (guarded.data(), nullptr) << "no pages for " << what;
                // The same bytes right before the unreadable page. A read past them ends the
                // process in any build.
                EXPECT_EQ (KvXmlFile::parseBytes (guarded.data(), text.size()), nullptr) << what;
            }
}

TEST_F (XmlFileReading, ValuesOfNamesJuceReadsAsBinaryAreReadAsWritten)
{
    // JUCE reads a value whose name begins with "base64:" as binary where attributes are taken in
    // one pass (NamedValueSet): such values still come back as written, spelling and all.
    const auto encoded = juce::MemoryBlock ("ab", 2).toBase64Encoding().toStdString();
    // Each value carries a "base64:" name. One is a real encoding, one is not valid base64, and
    // the child's value has a leading space and digit. All must read as written.
    const std::string text = "<r base64:a='" + encoded + "' b='1' base64:c='0.'><e base64:a=' 0" + encoded + "'/></r>";
    const auto element = KvXmlFile::parseBytes (text.data(), text.size());
    ASSERT_NE (element, nullptr);
    // Order and spelling are kept: no decoding to binary and no normalizing of the encoded text.
    const std::vector<std::pair<juce::String, juce::String>> expected { { "base64:a", encoded }, { "b", "1" }, { "base64:c", "0." } };
    EXPECT_EQ (attributesOf (element.get()), expected);
    ASSERT_NE (element->getFirstChildElement(), nullptr);
    EXPECT_EQ (element->getFirstChildElement()->getStringAttribute ("base64:a"), juce::String (" 0" + encoded));
}

namespace
{
    /** A document of the readers' largest size of plain markup, to compare the others with. */
    std::string plainDocument()
    {
        // A document of plain markup close to the size bound. Its read time and peak memory are
        // the baseline for the cases.
        std::string s = "<r>";
        // Adds 14-byte units while at least 20 bytes of room remain. The closing "</r>" then keeps
        // the whole within maxTextBytes.
        while (s.size() + 20 < KvXmlFile::maxTextBytes)
            s += "<b a='1'>t</b>";
        return s + "</r>";
    }

    // Adds units while the text plus one more unit and the tail still fit in maxTextBytes. The
    // result never passes the bound if head and tail fit.
    std::string filled (const std::string& head, const std::string& unit, const std::string& tail)
    {
        auto s = head;
        while (s.size() + unit.size() + tail.size() <= KvXmlFile::maxTextBytes)
            s += unit;
        return s + tail;
    }

    /** Attribute-list declarations of the default, each of another element, up to the size bound. */
    std::string declarationsOf (const std::string& entities, const std::string& defaultValue)
    {
        // One attribute-list declaration per distinct element, b0, b1 and so on. Each default
        // counts where it is declared, even if no element uses it. The 40-byte margin leaves room
        // for the next declaration's own text and the closing "]><r/>".
        std::string s = "<!DOCTYPE r [" + entities;
        for (int k = 0; s.size() + defaultValue.size() + 40 < KvXmlFile::maxTextBytes; ++k)
            s += "<!ATTLIST b" + std::to_string (k) + " d CDATA '" + defaultValue + "'>";
        return s + "]><r/>";
    }

    struct ReadMeasure
    {
        bool accepted = false;
        KvXmlFile::ReadCost cost;
        double cpuMilliseconds = 0;     // the least of three reads
        long long peakBytes = 0;        // held at once while read (0 when not counted)
    };

    // Three timed reads keep the least CPU time, which cuts noise from other work. One further
    // read then counts the bytes held at once.
    ReadMeasure measureRead (const std::string& text)
    {
        ReadMeasure m;
        // Starts high so the first timed read always replaces it through std::min.
        m.cpuMilliseconds = 1.0e9;
        for (int k = 0; k < 3; ++k)
        {
            const auto start = threadCpuMilliseconds();
            // accepted and cost come from the last of the three reads. All three read the same
            // text.
            m.accepted = KvXmlFile::parseBytes (text.data(), text.size(), m.cost) != nullptr;
            m.cpuMilliseconds = std::min (m.cpuMilliseconds, threadCpuMilliseconds() - start);
        }

        kvz::alloc::takeCounts();
        {
            kvz::alloc::ScopedCounting counting;
            KvXmlFile::parseBytes (text.data(), text.size());
        }
        // Zero when allocations are not counted. The peak check below then does not run.
        m.peakBytes = kvz::alloc::takeCounts().peakBytes;
        return m;
    }
}

TEST_F (XmlFileReading, WhatDefaultsAddIsBoundedWhereverTheyAreExpanded)
{
    // Defaults are expanded where they are declared, given to an element or not, and each element
    // given one gets it again: subsets whose defaults would add far more than their text. Each is
    // read within the bound or refused once it passes it, at about the cost of a plain document of
    // its size (CPU time of this thread, the least of three reads; bytes held at once, counted).
    // Counted once, where an element is given it, such documents took seconds and 400 MB.
    const auto max = KvXmlFile::maxTextBytes;
    // An entity of the given name holding bytes repeated 'x's.
    const auto entityOf = [] (const char* name, size_t bytes) { return "<!ENTITY " + std::string (name) + " '" + std::string (bytes, 'x') + "'>"; };
    // e<level> holds ten references to e<level - 1>. With e0 at 80 bytes, e3 stands for 80 * 1,000
    // = 80,000 bytes.
    const auto layer = [] (int level)
    {
        const auto below = "&e" + std::to_string (level - 1) + ";";
        std::string s = "<!ENTITY e" + std::to_string (level) + " '";
        for (int k = 0; k < 10; ++k)
            s += below;
        return s + "'>";
    };
    // Twelve copies of "t&e;", so each default mixes text with references to the 10,000-byte
    // entity.
    std::string textBetween;
    for (int k = 0; k < 12; ++k)
        textBetween += "t&e;";
    constexpr size_t small = 100;
    // Each <b/> given d='&e;' adds small bytes plus the four of d=''. One small is kept back for
    // the entity added where the default is declared. This gives as many elements as fit the
    // bound.
    const auto elementsGiven = (KvXmlFile::maxAddedBytes - small) / (small + std::strlen ("d=''"));

    struct Case { const char* what; std::string text; bool accepted; };
    // The refused cases would add far more than the bound. The accepted ones stop at it: the fifth
    // takes maxAddedBytes / 1,000 whole 26-byte declarations, each adding the 1,000-byte entity
    // once.
    const std::vector<Case> cases {
        { "one wide entity named by the defaults of many declarations", declarationsOf (entityOf ("e", 64 * 1024), "&e;"), false },
        { "layered entities in many defaults", declarationsOf (entityOf ("e0", 80) + layer (1) + layer (2) + layer (3), "&e3;"), false },
        { "defaults of text between references", declarationsOf (entityOf ("e", 10000), textBetween), false },
        { "a default given to every element",
          filled ("<!DOCTYPE r [" + entityOf ("e", 1000) + "<!ATTLIST b d CDATA '&e;'>]><r>", "<b/>", "</r>"), false },
        { "defaults adding what the bound allows, given to no element",
          "<!DOCTYPE r [" + entityOf ("e", 1000) + filled ("", "<!ATTLIST b d CDATA '&e;'>", "").substr (0, 26 * (KvXmlFile::maxAddedBytes / 1000)) + "]><r/>",
          true },
        { "a default given to as many elements as the bound allows",
          "<!DOCTYPE r [" + entityOf ("e", small) + "<!ATTLIST b d CDATA '&e;'>]><r>" + repeated ("<b/>", (int) elementsGiven) + "</r>", true },
    };

    // Read first so each case is measured against a plain document of about the same size.
    const auto plain = measureRead (plainDocument());
    ASSERT_TRUE (plain.accepted);

    for (auto& c : cases)
    {
        // Every case fits the size bound, so any refusal comes from what its defaults add.
        ASSERT_LE (c.text.size(), max) << c.what;
        watchdog.begin (c.text, c.what);
        const auto m = measureRead (c.text);
        watchdog.end();

        // addedBytes is printed on failure, so a wrong verdict shows how far the count got.
        EXPECT_EQ (m.accepted, c.accepted) << c.what << " (" << m.cost.addedBytes << " bytes added)";
        // Refused as soon as it passes the bound, by at most the entity that passed it.
        EXPECT_LE (m.cost.addedBytes, KvXmlFile::maxAddedBytes + 64 * 1024) << c.what;
        // JUCE is handed text only for an accepted document. A refused one never reaches its
        // parser.
        EXPECT_EQ (m.cost.juceTextBytes > 0, m.accepted) << c.what;
        // Within five times the plain document's CPU time, plus a millisecond of slack for very
        // short reads.
        EXPECT_LT (m.cpuMilliseconds, 5.0 * plain.cpuMilliseconds + 1.0)
            << c.what << ": " << m.cpuMilliseconds << " ms, a plain document " << plain.cpuMilliseconds << " ms";
        if (kvz::alloc::isCounting())
        {
            // Bytes held at once stay under twice the plain document's. This is checked only when
            // allocations are counted.
            EXPECT_LT (m.peakBytes, 2 * plain.peakBytes) << c.what << ": " << m.peakBytes << " bytes, a plain document " << plain.peakBytes;
        }
    }
}
