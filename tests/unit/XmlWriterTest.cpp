// The XML writer behind settings, presets and state blocks: JUCE's text with bounded indentation,
// read back as written, at a cost linear in what it writes.

#include "StateTestHelpers.h"
#include "LargeXmlFixtures.h"
#include "support/AllocationCounter.h"
#include "files/KvXmlFile.h"
#include "files/KvXmlWriter.h"
#include "core/KvPluginStateHandler.h"
#include "ScopedLocale.h"
#include <gtest/gtest.h>
#include <expat.h>

using namespace kvz::test;

namespace
{
    // Copies the block's bytes into a std::string, checking for an empty block first so that
    // getData is never read for one; an empty block gives an empty string.
    std::string toStd (const juce::MemoryBlock& block)
    {
        return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // Gives the text JUCE's own writer makes for the element, which every comparison below treats
    // as the expected bytes. The default TextFormat is indented and has a header, so singleLine
    // and withoutHeader are only applied to switch those off.
    std::string juceText (const juce::XmlElement& e, KvXmlWriter::Layout layout, bool declaration)
    {
        auto format = juce::XmlElement::TextFormat();
        if (layout == KvXmlWriter::Layout::singleLine)
            format = format.singleLine();
        if (! declaration)
            format = format.withoutHeader();

        juce::MemoryOutputStream out;
        e.writeTo (out, format);
        return toStd (out.getMemoryBlock());
    }

    // maxBytes defaults to the largest size_t, so a call that passes no bound gives the writer no
    // limit that any test document could reach.
    KvXmlWriter::Options optionsFor (KvXmlWriter::Layout layout, bool declaration, size_t maxBytes = std::numeric_limits<size_t>::max())
    {
        KvXmlWriter::Options o;
        o.layout = layout;
        o.withDeclaration = declaration;
        o.maxBytes = maxBytes;
        return o;
    }

    // Writes through KvXmlWriter::toMemory and checks that the write finished and that the
    // reported byte count matches the block. These are non-fatal expectations, so the text is
    // still returned for the caller's own comparison when they fail.
    std::string ourText (const juce::XmlElement& e, KvXmlWriter::Layout layout = KvXmlWriter::Layout::indented, bool declaration = true)
    {
        juce::MemoryBlock text;
        const auto outcome = KvXmlWriter::toMemory (e, text, optionsFor (layout, declaration));
        EXPECT_TRUE (outcome.complete);
        EXPECT_EQ (outcome.bytesWritten, text.getSize());
        return toStd (text);
    }

    /** JUCE's text with every line's leading spaces cut to the writer's bound. */
    std::string withIndentationCapped (const std::string& text)
    {
        // Goes character by character; at the start of a line (the first character, or one after
        // '\n'), a run of spaces is replaced by min(run, maxIndent) spaces. For example, with a
        // bound of 32, a run of 50 becomes 32 and a run of 4 stays 4; every other character is
        // copied unchanged.
        std::string result;
        for (size_t i = 0; i < text.size();)
        {
            const bool lineStart = i == 0 || text[i - 1] == '\n';
            if (lineStart && text[i] == ' ')
            {
                size_t spaces = 0;
                while (i < text.size() && text[i] == ' ')
                    ++spaces, ++i;
                result.append (juce::jmin (spaces, KvXmlWriter::maxIndent), ' ');
                // i now points past the run, and text[i - 1] is a space, so the next character is
                // not treated as a line start and is copied by the line below.
                continue;
            }

            result += text[i++];
        }
        return result;
    }

    // Measures the longest run of leading spaces over all lines, including lines made only of
    // spaces; empty text gives 0. Positions inside a run are skipped by the check below, because
    // the character before them is not '\n'.
    size_t longestIndentation (const std::string& text)
    {
        size_t longest = 0;
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (i > 0 && text[i - 1] != '\n')
                continue;

            size_t spaces = 0;
            while (i + spaces < text.size() && text[i + spaces] == ' ')
                ++spaces;
            longest = juce::jmax (longest, spaces);
        }
        return longest;
    }

    // Decodes the bytes as UTF-8 and parses them with JUCE's XmlDocument, which gives null when
    // the text does not parse.
    std::unique_ptr<juce::XmlElement> parseWithJuce (const std::string& text)
    {
        return juce::XmlDocument::parse (juce::String::fromUTF8 (text.data(), (int) text.size()));
    }

    /** The element a conforming parser (expat) reads from the text, built as JUCE's parser builds
        it (text between elements that is only XML white space is dropped); null when not well-formed. */
    std::unique_ptr<juce::XmlElement> parseWithExpat (const std::string& text)
    {
        // root owns the whole tree, while open is a stack of raw pointers into that tree for the
        // elements whose end tag is still to come. Expat can deliver the text between two tags in
        // several callbacks, so pendingText gathers it until the next tag.
        struct Reading
        {
            std::unique_ptr<juce::XmlElement> root;
            std::vector<juce::XmlElement*> open;
            juce::MemoryOutputStream pendingText;

            // Called at every start and end tag, so the chunks between two tags become one text
            // child of the innermost open element. Text made only of space, tab, CR or LF is
            // dropped, as is text with no open element (such as text outside the root).
            void addPendingText()
            {
                const auto s = pendingText.toUTF8();
                pendingText.reset();
                if (! open.empty() && s.toStdString().find_first_not_of (" \t\r\n") != std::string::npos)
                    open.back()->addTextElement (s);
            }
        } r;

        // The parser is freed by XML_ParserFree when this function returns, on both the failing
        // and the succeeding path.
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> parser (XML_ParserCreate ("UTF-8"), &XML_ParserFree);
        XML_SetUserData (parser.get(), &r);
        XML_SetElementHandler (parser.get(),
            [] (void* data, const XML_Char* name, const XML_Char** attributes)
            {
                auto& reading = *static_cast<Reading*> (data);
                reading.addPendingText();
                auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
                // Expat passes the attributes as alternating name and value strings, ended by a
                // null pointer.
                for (auto** a = attributes; *a != nullptr; a += 2)
                    element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])), juce::String::fromUTF8 (a[1]));

                auto* raw = element.get();
                // The first element becomes the root. Later ones are handed to the innermost open
                // parent, which takes ownership through release(); the raw pointer stays usable
                // for the stack.
                if (reading.open.empty())
                    reading.root = std::move (element);
                else
                    reading.open.back()->addChildElement (element.release());
                reading.open.push_back (raw);
            },
            [] (void* data, const XML_Char*)
            {
                auto& reading = *static_cast<Reading*> (data);
                reading.addPendingText();
                // Popped only after the text is flushed, so text just before an end tag goes to
                // the element that is closing.
                reading.open.pop_back();
            });
        // The data is not null-terminated, so exactly length bytes are appended.
        XML_SetCharacterDataHandler (parser.get(), [] (void* data, const XML_Char* s, int length)
                                     { static_cast<Reading*> (data)->pendingText.write (s, (size_t) length); });

        // The whole text is given in one call marked as final; any error, including one at the end
        // of the input, gives null.
        if (XML_Parse (parser.get(), text.data(), (int) text.size(), XML_TRUE) != XML_STATUS_OK)
            return {};

        return std::move (r.root);
    }

    // The plug-in's own reading path, the one that applies KvXmlFile's size and depth limits used
    // elsewhere in these tests.
    std::unique_ptr<juce::XmlElement> parseWithTheReaders (const std::string& text)
    {
        return KvXmlFile::parseBytes (text.data(), text.size());
    }

    juce::String repeated (const char* piece, int times)    { return juce::String::repeatedString (piece, times); }

    /** A name of this many characters (JUCE counts characters, not bytes, for the indentation). */
    juce::String longName (int length)    { return "K" + repeated ("e", length - 1); }

    /** Elements with a long name and attributes on several lines, nested so deep. */
    std::unique_ptr<juce::XmlElement> nestedLongNames (int depth, int nameLength)
    {
        // Builds a single chain, depth elements deep, below "r". Each name is longName plus the
        // level number, so no two names are the same. Each element gets six attributes whose
        // values hold quotes, an ampersand and angle brackets, so escaping makes every value
        // longer than it is.
        auto root = std::make_unique<juce::XmlElement> ("r");
        auto* parent = root.get();
        for (int level = 0; level < depth; ++level)
        {
            auto* child = parent->createNewChildElement (longName (nameLength) + juce::String (level));
            for (int a = 0; a < 6; ++a)
                child->setAttribute ("attribute" + juce::String (a), "\"value " + juce::String (a) + "\" & <more>");
            parent = child;
        }
        return root;
    }

    // State taken from a hosted instance after setting a preset name that needs escaping (quotes,
    // ampersand, angle brackets and non-ASCII bytes) and a preset path. createStateXml returns the
    // element by value, and it is moved into a new heap element.
    std::unique_ptr<juce::XmlElement> stateElement()
    {
        kvz::host::PluginHost host;
        auto& p = kv (host);
        p.setPresetName (juce::String (juce::CharPointer_UTF8 ("Bass \"Deep\" & <Low> \xc3\xa9t\xc3\xa9")));
        p.curPresetPath = "/home/user/Presets/Bass.kvpreset";
        return std::make_unique<juce::XmlElement> (p.createStateXml());
    }

    /** The settings document a first instance writes, and one of another program with children. */
    std::unique_ptr<juce::XmlElement> otherSettings()
    {
        // The attribute value holds a tab, a newline, a carriage return and both kinds of quote.
        // NOTE holds mixed content (text, then an element, then text again), so the writer's
        // handling of text between children is exercised.
        auto root = std::make_unique<juce::XmlElement> ("PROPERTIES");
        root->setAttribute ("window_width", 1126);
        root->setAttribute ("presetLocation", "/home/user/.local/share/KV-Plugins/KV-ZENTRA_free/Presets");
        root->setAttribute ("midisettings_transpassignednote", 60);
        auto* values = root->createNewChildElement ("VALUE");
        values->setAttribute ("name", "recent");
        values->setAttribute ("val", "a\tb\nc\rd 'quoted' \"twice\"");
        auto* text = root->createNewChildElement ("NOTE");
        text->addTextElement ("one & two < three");
        text->createNewChildElement ("B")->setAttribute ("x", 1);
        text->addTextElement ("after");
        return root;
    }

    // The loop runs for levels 1 to 15, so with the root the tree has sixteen levels, each child
    // carrying a long label.
    std::unique_ptr<juce::XmlElement> nestedSixteenLevels()
    {
        auto root = std::make_unique<juce::XmlElement> ("TREE");
        auto* parent = root.get();
        for (int level = 1; level < 16; ++level)
        {
            parent = parent->createNewChildElement ("L" + juce::String (level));
            parent->setAttribute ("index", level);
            parent->setAttribute ("label", "level " + juce::String (level) + " of sixteen, written on a line of its own");
        }
        return root;
    }

    /** Starts and ends without a settings file. */
    class XmlWriterSettings : public ::testing::Test
    {
    protected:
        // Deleting the file in both SetUp and TearDown means each test starts with no settings
        // file and leaves none behind for the next one.
        void SetUp() override       { KvPluginStateHandler::getSettingsFile().deleteFile(); }
        void TearDown() override    { KvPluginStateHandler::getSettingsFile().deleteFile(); }
    };
}

TEST (XmlWriter, OrdinaryDocumentsComeOutAsJuceWritesThem)
{
    // Case holds a unique_ptr, so the array cannot be copied, and the loop below takes each case
    // by reference.
    struct Case { const char* what; std::unique_ptr<juce::XmlElement> element; };
    Case cases[] = {
        { "state element", stateElement() },
        { "settings of another program, with children and text", otherSettings() },
        { "sixteen levels", nestedSixteenLevels() },
        { "empty element", std::make_unique<juce::XmlElement> ("KVZENTRAFREE") },
    };

    for (auto& c : cases)
    {
        // Each element is compared byte for byte in three forms: indented with a header, single
        // line without one, and single line with one.
        EXPECT_EQ (ourText (*c.element), juceText (*c.element, KvXmlWriter::Layout::indented, true)) << c.what;
        EXPECT_EQ (ourText (*c.element, KvXmlWriter::Layout::singleLine, false),
                   juceText (*c.element, KvXmlWriter::Layout::singleLine, false)) << c.what;
        EXPECT_EQ (ourText (*c.element, KvXmlWriter::Layout::singleLine, true),
                   juceText (*c.element, KvXmlWriter::Layout::singleLine, true)) << c.what;
    }
}

TEST_F (XmlWriterSettings, TheFilesAndBlocksThePlugInWritesAreJucesText)
{
    // A first instance creates the settings file; a preset and a host block of the same state.
    {
        // The handler lives only in this scope, so it is destroyed before the file it created is
        // read back.
        KvPluginStateHandler first;
        first.loadSettings();
    }
    const auto settingsFile = KvPluginStateHandler::getSettingsFile();
    juce::MemoryBlock settingsBytes;
    ASSERT_TRUE (settingsFile.loadFileAsData (settingsBytes));
    const auto settings = parseWithJuce (toStd (settingsBytes));
    ASSERT_NE (settings, nullptr);
    // The file is parsed, written again by JUCE and compared byte for byte, which shows that the
    // stored text is exactly JUCE's text for its own content.
    EXPECT_EQ (toStd (settingsBytes), juceText (*settings, KvXmlWriter::Layout::indented, true));

    const auto state = stateElement();
    // The preset goes beside the settings file and is deleted once it has been read, so the
    // fixture's cleanup only has the settings file to handle.
    const auto preset = settingsFile.getSiblingFile ("Bass.kvpreset");
    ASSERT_TRUE (KvXmlFile::writeDocument (*state, preset).wasOk());
    juce::MemoryBlock presetBytes;
    ASSERT_TRUE (preset.loadFileAsData (presetBytes));
    EXPECT_EQ (toStd (presetBytes), juceText (*state, KvXmlWriter::Layout::indented, true));
    preset.deleteFile();

    kvz::host::PluginHost host;
    const auto block = getState (kv (host));
    // The host block's text is compared with JUCE's single-line form without a header, built from
    // a fresh state of the same instance.
    EXPECT_EQ (blockText (block).toStdString(), juceText (kv (host).createStateXml(), KvXmlWriter::Layout::singleLine, false));
}

TEST (XmlWriter, EscapesEveryCharacterAsJuceDoes)
{
    // Every code point, and one beyond Unicode as JUCE makes of a file name that is no UTF-8,
    // in an attribute value and in text, where a carriage return is the one difference.
    constexpr juce::juce_wchar lastCodePoint = 0x10ffff, chunk = 0x10000;

    // Starting at 1 (0 is the terminator) and stepping by 0x10000 gives 17 chunks. The last chunk
    // starts at 0x100001 and stops at 0x10ffff, and it is the only one where first + chunk passes
    // lastCodePoint.
    for (juce::juce_wchar first = 1; first <= lastCodePoint; first += chunk)
    {
        std::vector<juce::juce_wchar> codePoints;
        for (auto c = first; c < first + chunk && c <= lastCodePoint; ++c)
            codePoints.push_back (c);
        // CharPointer_UTF32 reads up to this zero, so the zero ends the chunk and does not become
        // part of the string.
        codePoints.push_back (0);

        auto text = juce::String (juce::CharPointer_UTF32 (codePoints.data()));
        // The extra bytes are added to the last chunk only.
        if (first + chunk > lastCodePoint)
            text += juce::String (juce::CharPointer_UTF8 ("\xf7\xbf\xbf\xbf"));

        juce::XmlElement e ("e");
        e.setAttribute ("v", text);
        e.addTextElement (text);

        // But a carriage return in text, which JUCE writes as it stands (its only one here).
        auto expected = juceText (e, KvXmlWriter::Layout::singleLine, false);
        // Only the first carriage return is replaced; each chunk is expected to hold just one in
        // its text.
        if (const auto cr = expected.find ('\r'); cr != std::string::npos)
            expected.replace (cr, 1, "&#13;");
        EXPECT_EQ (ourText (e, KvXmlWriter::Layout::singleLine, false), expected) << "code points from " << first;
    }
}

TEST (XmlWriter, IndentationStopsGrowingWhereJucesWould)
{
    // Everything else as JUCE writes it: line breaks, escaping, text and the restart of the
    // indentation after text.
    juce::XmlElement quotes (longName (3000));
    // 300 attributes of ten quotes each on a 3000-character name, so JUCE's output has lines
    // indented beyond the bound.
    for (int i = 0; i < 300; ++i)
        quotes.setAttribute ("a" + juce::String (i), repeated ("\"", 10));

    auto afterText = nestedLongNames (20, 10);
    // Puts a text child first in the second-level element, so the case covers the indentation
    // starting again after text.
    afterText->getChildElement (0)->getChildElement (0)->prependChildElement (juce::XmlElement::createTextElement ("text first"));

    struct Case { const char* what; const juce::XmlElement& element; };
    const auto nested = nestedLongNames (40, 50);
    const Case cases[] = {
        { "long name, quotes", quotes },
        { "long names, 40 levels", *nested },
        { "text before a child", *afterText },
    };

    for (auto& c : cases)
    {
        const auto juce = juceText (c.element, KvXmlWriter::Layout::indented, true);
        // The case must go past the bound in JUCE's text; if it did not, the comparison with
        // capped text would show nothing.
        ASSERT_GT (longestIndentation (juce), KvXmlWriter::maxIndent) << c.what << ": the case must need the bound";

        const auto ours = ourText (c.element);
        // Our text must equal JUCE's apart from leading spaces, and no line may be indented beyond
        // maxIndent.
        EXPECT_EQ (ours, withIndentationCapped (juce)) << c.what;
        EXPECT_LE (longestIndentation (ours), KvXmlWriter::maxIndent) << c.what;
    }
}

TEST (XmlWriter, TheWorstDocumentsTheReadersTakeCostBytesLinearInTheirText)
{
    // Each read from at most 128 KiB; JUCE's writer makes 225 MB of the first, 62 MB of the
    // second and 74 times the text of the third. Here the worst, deep nesting, turns 7 bytes
    // ("<d></d>") into two lines of at most 2 + 32 + 4 bytes.
    constexpr size_t bytesPerByteRead = 11;
    const std::pair<const char*, std::string> cases[] = {
        { "long name, 4,000 attributes of ten quotes", quotesSettingsText() },
        { "long name, short attributes", longNameSettingsText() },
        { "elements 256 deep", deepNestingText() },
    };

    for (auto& [what, text] : cases)
    {
        // Each input is within what the readers accept, so a failed read would be a real failure
        // and not a size refusal.
        ASSERT_LE (text.size(), KvXmlFile::maxTextBytes) << what;
        const auto element = parseWithTheReaders (text);
        ASSERT_NE (element, nullptr) << what;

        // Counted by the stream, not by the writer.
        juce::MemoryOutputStream whole;
        // The size is taken from the stream's own data, not from the outcome the writer reports.
        KvXmlWriter::write (*element, whole, optionsFor (KvXmlWriter::Layout::indented, true));
        const auto written = toStd (whole.getMemoryBlock());
        EXPECT_LE (written.size(), bytesPerByteRead * text.size()) << what;
        EXPECT_LE (longestIndentation (written), KvXmlWriter::maxIndent) << what;

        // Larger than the readers take: JUCE's parser reads it.
        const auto readBack = parseWithJuce (written);
        // JUCE's parser has no size limit, so it can read back text larger than the plug-in's
        // readers take. false asks that the attribute order also match.
        EXPECT_TRUE (readBack != nullptr && readBack->isEquivalentTo (element.get(), false)) << what;

        // With a bound it stops there, before building the rest.
        juce::MemoryOutputStream bounded;
        // With the reader limit as the bound, the outcome is complete only if the whole text fits.
        // The stream never passes the bound, bytesWritten matches the stream, and what was written
        // is the start of the full text.
        const auto outcome = KvXmlWriter::write (*element, bounded, optionsFor (KvXmlWriter::Layout::indented, true, KvXmlFile::maxTextBytes));
        EXPECT_EQ (outcome.complete, written.size() <= KvXmlFile::maxTextBytes) << what;
        EXPECT_LE (bounded.getDataSize(), KvXmlFile::maxTextBytes) << what;
        EXPECT_EQ (outcome.bytesWritten, bounded.getDataSize()) << what;
        EXPECT_EQ (toStd (bounded.getMemoryBlock()), written.substr (0, bounded.getDataSize())) << what;
    }
}

TEST (XmlWriter, WhatItWritesReadsBackEqual)
{
    // Read by the plug-in's readers, by JUCE's parser and by a conforming parser, each must give
    // back the element written (characters XML can hold only: others are refused by expat).
    juce::String everyCharacter;
    // Every code point from 0x20 to 0x7FF; the line below adds a tab, LF and CR, plus a four-byte
    // sequence.
    for (juce::juce_wchar c = 0x20; c < 0x800; ++c)
        everyCharacter += juce::String::charToString (c);
    everyCharacter += juce::String (juce::CharPointer_UTF8 ("\t\n\r\xf0\x9d\x84\x9e"));

    juce::XmlElement values ("KVZENTRAFREE");
    values.setAttribute ("presetName", everyCharacter);
    values.setAttribute ("curPresetPath", "/a b/\"c\"/&d;/<e>/f'g");

    juce::XmlElement quotes (longName (3000));
    for (int i = 0; i < 300; ++i)
        quotes.setAttribute ("a" + juce::String (i), repeated ("\"", 10));

    auto deepest = std::make_unique<juce::XmlElement> ("r");
    {
        auto* parent = deepest.get();
        // The loop adds maxDepth - 1 children below the root, so the tree is exactly maxDepth
        // levels deep, counting the root.
        for (int level = 1; level < KvXmlFile::maxDepth; ++level)
        {
            parent = parent->createNewChildElement ("d");
            parent->setAttribute ("level", level);
        }
    }

    // Text and child elements alternate, with no two texts next to each other, since the readers
    // would join those into one.
    juce::XmlElement mixed ("r");
    mixed.addTextElement ("one");
    mixed.createNewChildElement ("b")->setAttribute ("x", "1");
    mixed.addTextElement ("two & \"three\" <four>");
    mixed.createNewChildElement ("c")->addTextElement ("five");
    mixed.addTextElement ("six");
    mixed.createNewChildElement ("d")->createNewChildElement ("e")->setAttribute ("long", repeated ("attribute value ", 8));

    const auto state = stateElement();
    const auto settings = otherSettings();
    const auto nested = nestedLongNames (40, 200);

    struct Case { const char* what; const juce::XmlElement& element; };
    const Case cases[] = {
        { "state", *state },
        { "settings with children", *settings },
        { "every character up to U+07FF, line ends, a pair", values },
        { "long name, quotes", quotes },
        { "long names, 40 levels", *nested },
        { "256 levels", *deepest },
        { "text and elements", mixed },
    };

    for (auto& c : cases)
    {
        for (auto layout : { KvXmlWriter::Layout::indented, KvXmlWriter::Layout::singleLine })
        {
            const auto text = ourText (c.element, layout, true);
            // Every case must fit the readers' size limit in both layouts, or the round trip below
            // could not succeed.
            ASSERT_LE (text.size(), KvXmlFile::maxTextBytes) << c.what;
            if (layout == KvXmlWriter::Layout::singleLine)
            {
                // A single-line document may contain no raw CR or LF, so every line end in a value
                // or in text has to be escaped.
                EXPECT_EQ (text.find_first_of ("\r\n"), std::string::npos) << c.what;
            }

            const std::pair<const char*, std::unique_ptr<juce::XmlElement>> readings[] = {
                { "the plug-in's readers", parseWithTheReaders (text) },
                { "JUCE's parser", parseWithJuce (text) },
                { "expat", parseWithExpat (text) },
            };

            // All three readers must give back an element equivalent to the one written, with the
            // attributes in the same order.
            for (auto& [reader, element] : readings)
                EXPECT_TRUE (element != nullptr && element->isEquivalentTo (&c.element, false))
                    << c.what << ", read by " << reader << (layout == KvXmlWriter::Layout::singleLine ? ", single line" : "");
        }
    }
}

namespace
{
    /** A random tree of up to four levels, with attributes, and text of the pieces beside
        elements (never two texts side by side, which read back as one, nor a text of XML white
        space alone, which the readers drop). */
    class RandomTree
    {
    public:
        // A fixed seed makes every run build the same trees, so a failing tree number points to
        // the same tree each time.
        explicit RandomTree (int seed) : random (seed) {}

        std::unique_ptr<juce::XmlElement> make()
        {
            auto root = std::make_unique<juce::XmlElement> ("r");
            fill (*root, 0);
            return root;
        }

    private:
        // The pieces are line ends, vertical tab, form feed, tab, space, the markup characters,
        // several multi-byte sequences and a control byte.
        static constexpr const char* pieces[] = { "\r", "\r\n", "\n", "\v", "\f", "\t", " ", "a", "&", "<", ">", "\"",
                                                  "\xe3\x80\x80", "\xe2\x80\xa8", "\xc3\xa9", "\x01" };

        // Joins one to six random pieces, retrying until some character is not space, tab, CR or
        // LF, because the readers drop text made only of those. Vertical tab and form feed count
        // as other characters here.
        juce::String text()
        {
            for (;;)
            {
                std::string s;
                for (int n = 1 + random.nextInt (6); n > 0; --n)
                    s += pieces[random.nextInt ((int) std::size (pieces))];
                if (s.find_first_not_of (" \t\r\n") != std::string::npos)
                    return juce::String::fromUTF8 (s.data(), (int) s.size());
            }
        }

        // Adds zero to two attributes, named a2 and a1 in that order, and then zero to four
        // children below level 3 or zero to two at level 3. lastWasText makes a text always
        // followed by an element, so two texts are never next to each other.
        void fill (juce::XmlElement& e, int level)
        {
            for (int a = random.nextInt (3); a > 0; --a)
                e.setAttribute ("a" + juce::String (a), text());

            bool lastWasText = false;
            for (int c = random.nextInt (level < 3 ? 5 : 3); c > 0; --c)
            {
                // At level 3, every slot that may hold text does; after a text, the slot becomes a
                // nested element instead.
                if (! lastWasText && (level == 3 || random.nextBool()))
                {
                    e.addTextElement (text());
                    lastWasText = true;
                    continue;
                }

                fill (*e.createNewChildElement ("e" + juce::String (level)), level + 1);
                lastWasText = false;
            }
        }

        juce::Random random;
    };
}

TEST (XmlWriter, RandomTreesWithLineEndsAndControlsInTextReadBackEqual)
{
    // Text of carriage returns, CR LF pairs, vertical tabs and form feeds, beside Unicode spaces:
    // the readers give back the tree written, in the C locale and in a UTF-8 one; so does expat
    // where the tree holds only characters XML 1.0 can hold (no control characters).
    RandomTree trees (34);
    int withCarriageReturns = 0, withControls = 0;

    for (int k = 0; k < 3000; ++k)
    {
        const auto tree = trees.make();
        for (auto layout : { KvXmlWriter::Layout::indented, KvXmlWriter::Layout::singleLine })
        {
            const auto text = ourText (*tree, layout, true);
            // The control characters are found through their escapes in the written text; trees
            // that contain them are not given to expat, since XML 1.0 refuses those characters.
            const bool controls = text.find ("&#11;") != std::string::npos || text.find ("&#12;") != std::string::npos
                               || text.find ("&#1;") != std::string::npos;
            withCarriageReturns += text.find ("&#13;") != std::string::npos ? 1 : 0;
            withControls += controls ? 1 : 0;

            for (const char* locale : { "C", "C.UTF-8" })
            {
                // Each text is read in both the C locale and a UTF-8 locale, so the readers'
                // result must not depend on the process locale.
                ScopedLocale scoped (locale);
                ASSERT_TRUE (scoped.isSet) << locale;
                const auto read = parseWithTheReaders (text);
                ASSERT_TRUE (read != nullptr && read->isEquivalentTo (tree.get(), false)) << "tree " << k << " in " << locale << ":\n" << text;
            }

            if (! controls)
            {
                const auto read = parseWithExpat (text);
                ASSERT_TRUE (read != nullptr && read->isEquivalentTo (tree.get(), false)) << "tree " << k << ", read by expat:\n" << text;
            }
        }
    }

    // 3000 trees in two layouts give 6000 texts. More than 1000 of them must contain an escaped CR
    // and more than 1000 a control escape, so the random pieces really test those paths.
    EXPECT_GT (withCarriageReturns, 1000);
    EXPECT_GT (withControls, 1000);
}

TEST (XmlWriter, ADocumentTooLargeToReadBackIsNotWritten)
{
    // 4000 attributes of ten quotes make 40,000 quotes. If each quote is written as &quot;, the
    // values alone come to 240,000 bytes, above the 131,072 of 128 KiB.
    juce::XmlElement quotes (longName (1000));
    for (int i = 0; i < 4000; ++i)
        quotes.setAttribute ("a" + juce::String (i), repeated ("\"", 10));

    // The folder is made under XDG_DATA_HOME and checked afterwards to be empty, so the refused
    // write may leave neither the file nor any other entry.
    const auto folder = juce::File (getenv ("XDG_DATA_HOME")).getChildFile ("large-document");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Large.kvpreset");
    const auto written = KvXmlFile::writeDocument (quotes, file);
    EXPECT_TRUE (written.failed());
    // The refusal must name the 128 KiB limit in its message.
    EXPECT_TRUE (written.getErrorMessage().contains ("128 KiB")) << written.getErrorMessage();
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    folder.deleteRecursively();
}

TEST_F (XmlWriterSettings, StartingOnAFileThatCannotBeStoredBuildsNoLargeText)
{
    // Each start repairs the missing window size and writes the file back. The files written
    // back would pass 128 KiB: JUCE's writer built 225 MB and 62 MB of text to find that out.
    constexpr size_t largestAllowed = 8 * 1024 * 1024;
    const std::pair<const char*, std::string> cases[] = {
        { "long name, 4,000 attributes of ten quotes", quotesSettingsText() },
        { "long name, short attributes", longNameSettingsText() },
    };

    const auto file = KvPluginStateHandler::getSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    for (auto& [what, text] : cases)
    {
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

        KvPluginStateHandler s;
        // Calling takeCounts here clears the earlier counts, so the counts below cover
        // loadSettings alone.
        kvz::alloc::takeCounts();
        {
            const kvz::alloc::ScopedCounting counting;
            s.loadSettings();
        }
        const auto counts = kvz::alloc::takeCounts();

        // The counts are checked only when counting is active, since the build may not count
        // allocations.
        if (kvz::alloc::isCounting())
        {
            EXPECT_GT (counts.allocations, 0) << what;
            EXPECT_LT (counts.largestAllocation, largestAllowed) << what;
        }

        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        // The write-back is refused, so the file must still hold exactly the bytes it had, while
        // the width in memory is the default.
        EXPECT_TRUE (toStd (after) == text) << what << ": the file changed";
        EXPECT_EQ (s.windowWidth, KvPluginStateHandler::defaultWidth) << what;
    }
}

TEST_F (XmlWriterSettings, AFileWithALongNameThatFitsIsRepaired)
{
    // The same shape, smaller: the missing size is added and every attribute kept.
    juce::XmlElement original (longName (3000));
    // 500 attributes instead of 4000, so the repaired file fits the limit and is written back.
    for (int i = 0; i < 500; ++i)
        original.setAttribute ("a" + juce::String (i), repeated ("\"", 10));

    const auto file = KvPluginStateHandler::getSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // The file is written as JUCE's single-line text with a header, without window_width, which
    // loadSettings adds.
    ASSERT_TRUE (file.replaceWithText (juceText (original, KvXmlWriter::Layout::singleLine, true)));

    {
        KvPluginStateHandler s;
        s.loadSettings();
    }

    const auto repaired = KvXmlFile::parseFile (file);
    ASSERT_NE (repaired, nullptr);
    EXPECT_EQ (repaired->getIntAttribute ("window_width"), KvPluginStateHandler::defaultWidth);
    EXPECT_EQ (repaired->getTagName(), original.getTagName());
    // Every 99th attribute is checked (0, 99, 198, 297, 396 and 495), which covers both ends of
    // the list.
    for (int i = 0; i < 500; i += 99)
        EXPECT_EQ (repaired->getStringAttribute ("a" + juce::String (i)), original.getStringAttribute ("a" + juce::String (i)));
}
