#include "StateTestHelpers.h"
#include "HangWatchdog.h"
#include "SmallStackThread.h"
#include "KvXmlFile.h"
#include "KvStateCodec.h"
#include "editor/KvPresetFile.h"
#include <gtest/gtest.h>
#include <expat.h>
#include <map>
#include <set>
#include <unistd.h>

using namespace kvz::test;

namespace
{
    /** Damages bytes the way disks, hosts and hostile files do: flipped bits, odd bytes,
        spliced tokens, cuts, duplicated stretches, and (for host blocks) forged length fields. */
    class Mutator
    {
    public:
        explicit Mutator (juce::int64 seed, std::vector<std::string> donorTexts = {})
            : random (seed), donors (std::move (donorTexts)) {}

        std::string mutate (std::string data, bool hasLengthField)
        {
            // Mostly single faults, so that many blocks still parse and reach the reader's deeper paths.
            const auto roll = random.nextInt (20);
            const int count = roll < 12 ? 1 : (roll < 17 ? 2 : 3 + random.nextInt (2));
            for (int i = 0; i < count; ++i)
                mutateOnce (data, hasLengthField);
            return data;
        }

        juce::Random random;

    private:
        /** Real saved texts whose stretches are spliced in: a cut and a paste of whole attributes. */
        std::vector<std::string> donors;

        size_t position (const std::string& data)
        {
            return data.empty() ? 0 : (size_t) random.nextInt ((int) data.size());
        }

        void mutateOnce (std::string& data, bool hasLengthField)
        {
            static const char interesting[] = { '<', '>', '"', '\'', '/', '=', '&', ';', '#', ' ', '!', '?', 0,
                                                (char) 0xff, (char) 0xc3, (char) 0xe2, (char) 0x80, (char) 0xf0 };
            static const char* const tokens[] = {
                "nan", "inf", "-inf", "1e999", "-1e999", "1e-400", "-0", "0x10", "   ", "&#0;", "&#1114112;",
                "&#xD800;", "&amp;", "&bogus;", "<a>", "</a>", "/>", "\"", "<!-- c -->", "<![CDATA[x]]>",
                "<!DOCTYPE a [<!ENTITY x \"&x;&x;\">]>", "<?xml version=\"1.0\"?>", " pluginVersion=\"1.0\"",
                " pluginVersion=\"1.18\"", " zentra_midichlock=\"0\"", " zentra_midi_midich=\"0.8\"",
                " presetName=\"x\"", " window_width=\"-1\"", " basemidinote=\"999\"", " midisettings_retriggernote1=\"-7\"",
                "99999999999999999999", "\xc3\xa4", "\xe2\x99\xab", "\xf0\x9f\x8e\xb9",
                // What JUCE's parser once looped on, read past the end of, or took though it is no XML.
                "<?x?>", "<?" "?>", "<?x?>t", "<?xml?>", "?>", "<!", "<!x>", "<!--", "-->", "<![CDATA[", "]]>", "<!-- c -->t",
                "&", "&&&&", "&#", "&#x", "&#x;", "&#;", "&lt;", "&#60;", "&#x3C;", "&<a b='&#x;", "&<a><?x?>t;",
                "=", "'", "\"\"", "=\"", "< ", "\t", "\r\n", " 2velo=\"1\"", " .x=\"1\"", "1e2147483648", "-1e2147483648",
                "1e-2147483649", "4294967297", "-2147483648",
                // Well-formed forms the readers must take: markup and '&' inside comments and CDATA
                // sections, instructions around the element, references with leading zeros.
                "<!-- drums & bass -->", "<!-- &nbsp; <?x?> <a> -->", "<![CDATA[a & b < c]]>", "<![CDATA[<?x?>]]>",
                "<?xml-stylesheet type=\"text/xsl\" href=\"p.xsl\"?>", "<?x <a> & ?>", "&#0000000233;",
                "&#x00000000041;", "&#00000000000000065;", "<!DOCTYPE KVZENTRAFREE>", "&#55296;", "\t\r\n",
                // Names beyond ASCII, entities and defaults of an internal subset, deep nesting.
                " \xc3\xa9t\xc3\xa9=\"1\"", "<\xce\xb1\xce\xb2 \xc3\xa4=''/>", "\xc3\xa9", "\xc2\xb7", "&lol;", "&lols;", "&x;",
                "<!ENTITY x 'y'>", "<!ENTITY x '<a/>'>", "<!ATTLIST KVZENTRAFREE zentra_row1_step1velo CDATA '0.5'>",
                "<!ATTLIST KVZENTRAFREE presetName NMTOKENS #IMPLIED>", "<!ENTITY % p ''>", "%p;", "<!ELEMENT d ANY>",
                "<!DOCTYPE KVZENTRAFREE [<!ENTITY x \"&#38;#60;\"><!ATTLIST KVZENTRAFREE d CDATA '&x;'>]>",
                "<d><d><d><d><d><d><d><d>", "</d></d></d></d></d></d></d></d>",
                // Comments of every spelling beside instructions, text and references.
                "<!---->", "<!-->", "<!--->", "<!----->", "--", "---", "-->", "<!-->-->", "<!--->-->", "<?x?><!--><-->t",
                "<?x?><!--->-->t", "<?x?><!---->&#32;", "<?x?>t", "<?x?>&amp;", "<!-- - -- -->", "<?x?><?y?>u",
            };

            switch (random.nextInt (hasLengthField ? 11 : 10))
            {
                case 9:
                {
                    // A character (markup, mostly) in a form that is no UTF-8: overlong in two,
                    // three or four bytes, past U+10FFFF, a byte that starts nothing, or cut.
                    if (data.empty()) break;
                    auto at = position (data);
                    for (int tries = 0; tries < 16 && std::strchr ("<>/=&;\"'?!-[]", data[at]) == nullptr; ++tries)
                        at = position (data);
                    const auto c = (unsigned char) data[at] & 0x7f;
                    const std::string forms[] = {
                        { (char) (0xc0 | (c >> 6)), (char) (0x80 | (c & 0x3f)) },
                        { (char) 0xe0, (char) (0x80 | (c >> 6)), (char) (0x80 | (c & 0x3f)) },
                        { (char) 0xf0, (char) 0x80, (char) (0x80 | (c >> 6)), (char) (0x80 | (c & 0x3f)) },
                        { (char) 0xc1, (char) (0x80 | (c & 0x3f)) },
                        { (char) 0xf4, (char) 0x90, (char) 0x80, (char) (0x80 | (c & 0x3f)) },
                        { (char) (0xf5 + random.nextInt (11)) },
                        { (char) 0xe2, (char) 0x99 },
                        { (char) 0xed, (char) 0xa0, (char) (0x80 | (c & 0x3f)) },   // a surrogate: read on purpose
                    };
                    data.replace (at, 1, forms[random.nextInt ((int) (sizeof (forms) / sizeof (forms[0])))]);
                    break;
                }
                case 0:
                    if (! data.empty()) data[position (data)] ^= (char) (1 << random.nextInt (8));
                    break;
                case 1:
                    if (! data.empty()) data[position (data)] = interesting[random.nextInt ((int) sizeof (interesting))];
                    break;
                case 2:
                    data.insert (position (data), tokens[random.nextInt ((int) (sizeof (tokens) / sizeof (tokens[0])))]);
                    break;
                case 3:
                {
                    const auto start = position (data);
                    data.erase (start, (size_t) random.nextInt (64) + 1);
                    break;
                }
                case 4:
                    data.resize (position (data));
                    break;
                case 5:
                {
                    const auto start = position (data);
                    const auto chunk = data.substr (start, (size_t) random.nextInt (256) + 1);
                    data.insert (position (data), chunk);
                    break;
                }
                case 6:
                {
                    std::string bytes ((size_t) random.nextInt (16) + 1, ' ');
                    for (auto& b : bytes) b = (char) random.nextInt (256);
                    data.insert (position (data), bytes);
                    break;
                }
                case 7:
                {
                    // A stretch moved elsewhere: what a cut and paste in an editor does.
                    const auto start = position (data);
                    const auto chunk = data.substr (start, (size_t) random.nextInt (128) + 1);
                    data.erase (start, chunk.size());
                    data.insert (position (data), chunk);
                    break;
                }
                case 8:
                {
                    if (donors.empty()) break;
                    const auto& donor = donors[(size_t) random.nextInt ((int) donors.size())];
                    const auto start = donor.empty() ? 0 : (size_t) random.nextInt ((int) donor.size());
                    data.insert (position (data), donor.substr (start, (size_t) random.nextInt (256) + 1));
                    break;
                }
                default:
                {
                    if (data.size() < 8) break;
                    const juce::uint32 lengths[] = { 0, 0xffffffffu, 0x80000000u, 0x7fffffffu, (juce::uint32) (data.size() - 8),
                                                     (juce::uint32) (data.size() - 9), (juce::uint32) data.size(), (juce::uint32) random.nextInt() };
                    const auto length = lengths[random.nextInt ((int) (sizeof (lengths) / sizeof (lengths[0])))];
                    std::memcpy (&data[4], &length, 4);
                    break;
                }
            }
        }
    };

    std::string toBytes (const juce::MemoryBlock& block)
    {
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    /** What a restore can change, cheaper to take than a whole state block. */
    struct Snapshot
    {
        std::array<float, ParamLayout::numParameters> values {};
        juce::String name, path;
        bool applyChannelSettings = true;

        bool sameValues (const Snapshot& other) const
        {
            return values == other.values && name == other.name && path == other.path;
        }

        bool operator== (const Snapshot& other) const
        {
            return values == other.values && name == other.name && path == other.path
                && applyChannelSettings == other.applyChannelSettings;
        }
    };

    /** How the test itself reads a host block or file, without the plug-in's reader: for the simple
        shape the plug-in writes (one empty element with quoted attributes, no entities), what a
        restore must set; texts that are clearly broken (among them names that are no XML names,
        and attributes with no white space between them) must change nothing; anything else is
        not judged. */
    struct ReferenceReading
    {
        enum class Verdict { whole, damaged, notJudged };

        Verdict verdict = Verdict::notJudged;
        juce::String tag;
        std::map<juce::String, juce::String> attributes;
        int numAttributes = 0;

        const juce::String* find (const juce::String& name) const
        {
            const auto found = attributes.find (name);
            return found != attributes.end() ? &found->second : nullptr;
        }
    };

    /** XML reads tabs and line breaks in an attribute value as spaces, a CR LF pair as one. */
    std::string normaliseValue (const std::string& value)
    {
        std::string result;
        for (size_t k = 0; k < value.size(); ++k)
        {
            const auto c = value[k];
            if (c == '\r' && k + 1 < value.size() && value[k + 1] == '\n')
                continue;
            result += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
        }
        return result;
    }

    /** How a conforming parser (expat) reads a text: whether it is well-formed, and if so its root
        element's name and attributes (defaults of the internal subset included), and the walk
        through all its elements. Well-formed documents that the readers refuse on purpose are
        marked as not judged: an internal subset that refers to a parameter
        entity (declarations after it are not applied) or declares an entity holding markup, more
        entity expansion and defaults than the readers' bound (judged roughly: more than a quarter
        of it in values and text), attributes the readers would set themselves past their bound
        (judged roughly: counting every element's where there is a subset or a name beyond
        ASCII), another declared encoding, nesting deeper than the readers' bound, more different
        names and more bytes than they take. */
    /** One step of a walk through a document's elements in document order: an element's start
        (its name and attributes), a text (only text that is not all white space: JUCE's parser
        drops such text), or an element's end. */
    struct DocumentStep
    {
        enum class Kind { start, text, end } kind;
        std::string name;
        std::vector<std::pair<std::string, std::string>> attributes;

        bool operator== (const DocumentStep& other) const
        {
            return kind == other.kind && name == other.name && attributes == other.attributes;
        }
    };

    bool isAllXmlWhiteSpace (const std::string& text)
    {
        return text.find_first_not_of (" \t\r\n") == std::string::npos;
    }

    std::string describe (const DocumentStep& step)
    {
        std::string s = step.kind == DocumentStep::Kind::start ? "<" : (step.kind == DocumentStep::Kind::end ? "</" : "text ");
        s += step.name;
        for (auto& [name, value] : step.attributes)
            s += " " + name + "=\"" + value + "\"";
        return s;
    }

    /** A reader's element as the same walk (without recursion: it may nest deep). */
    std::vector<DocumentStep> walk (const juce::XmlElement& root)
    {
        std::vector<DocumentStep> steps;
        std::vector<std::pair<const juce::XmlElement*, bool>> pending { { &root, false } };

        while (! pending.empty())
        {
            const auto [element, closing] = pending.back();
            pending.pop_back();

            if (closing)
            {
                steps.push_back ({ DocumentStep::Kind::end, element->getTagName().toStdString(), {} });
                continue;
            }

            if (element->isTextElement())
            {
                steps.push_back ({ DocumentStep::Kind::text, element->getText().toStdString(), {} });
                continue;
            }

            DocumentStep start { DocumentStep::Kind::start, element->getTagName().toStdString(), {} };
            for (int k = 0; k < element->getNumAttributes(); ++k)
                start.attributes.emplace_back (element->getAttributeName (k).toStdString(), element->getAttributeValue (k).toStdString());
            steps.push_back (std::move (start));

            pending.push_back ({ element, true });
            const auto firstChild = pending.size();
            for (auto* child : element->getChildIterator())
                pending.push_back ({ child, false });
            std::reverse (pending.begin() + (std::ptrdiff_t) firstChild, pending.end());
        }

        return steps;
    }

    struct ConformingReading
    {
        bool wellFormed = false, judged = true;
        juce::String tag;
        std::vector<std::pair<juce::String, juce::String>> attributes;
        std::vector<DocumentStep> steps;
        std::string pendingText;
        int depth = 0;
        bool inDocumentType = false, internalSubset = false, namesBeyondAscii = false;

        /** Text read since the last tag, as one step unless it is all white space. */
        void endText()
        {
            if (! isAllXmlWhiteSpace (pendingText))
                steps.push_back ({ DocumentStep::Kind::text, pendingText, {} });
            pendingText.clear();
        }
        size_t bytesRead = 0, setAttributeCost = 0;
        std::set<std::string> names;
        XML_Parser parser = nullptr;
        const std::string* text = nullptr;
    };

    ConformingReading readConforming (const std::string& text)
    {
        ConformingReading r;
        r.text = &text;
        auto bytes = text.size();
        if (text.compare (0, 3, "\xef\xbb\xbf") == 0)
            bytes -= 3;
        r.judged = bytes <= KvXmlFile::maxTextBytes;

        std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> parser (XML_ParserCreate (nullptr), &XML_ParserFree);
        r.parser = parser.get();
        XML_SetUserData (parser.get(), &r);

        XML_SetElementHandler (parser.get(),
            [] (void* data, const XML_Char* name, const XML_Char** attributes)
            {
                auto& c = *static_cast<ConformingReading*> (data);
                size_t count = 0;
                c.names.insert (name);
                for (auto** a = attributes; *a != nullptr; a += 2, ++count)
                {
                    c.names.insert (a[0]);
                    c.bytesRead += std::strlen (a[0]) + std::strlen (a[1]);
                    for (auto* n = a[0]; *n != 0; ++n)
                        c.namesBeyondAscii = c.namesBeyondAscii || (unsigned char) *n >= 0x80;
                }
                c.setAttributeCost += count * count;

                if (++c.depth > KvXmlFile::maxDepth)
                    c.judged = false;

                if (c.depth == 1)
                {
                    c.tag = juce::String::fromUTF8 (name);
                    for (auto** a = attributes; *a != nullptr; a += 2)
                        c.attributes.emplace_back (juce::String::fromUTF8 (a[0]), juce::String::fromUTF8 (a[1]));
                }

                c.endText();
                DocumentStep start { DocumentStep::Kind::start, name, {} };
                for (auto** a = attributes; *a != nullptr; a += 2)
                    start.attributes.emplace_back (a[0], a[1]);
                c.steps.push_back (std::move (start));
            },
            [] (void* data, const XML_Char* name)
            {
                auto& c = *static_cast<ConformingReading*> (data);
                --c.depth;
                c.endText();
                c.steps.push_back ({ DocumentStep::Kind::end, name, {} });
            });

        XML_SetCharacterDataHandler (parser.get(), [] (void* data, const XML_Char* s, int length)
        {
            auto& c = *static_cast<ConformingReading*> (data);
            c.bytesRead += (size_t) length;
            c.pendingText.append (s, (size_t) length);
        });

        XML_SetStartDoctypeDeclHandler (parser.get(), [] (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int internalSubset)
        {
            auto& c = *static_cast<ConformingReading*> (data);
            c.inDocumentType = true;
            c.internalSubset = internalSubset != 0;
        });

        XML_SetEndDoctypeDeclHandler (parser.get(), [] (void* data) { static_cast<ConformingReading*> (data)->inDocumentType = false; });

        // What expat does not report otherwise: a reference to a parameter entity in the subset.
        XML_SetDefaultHandlerExpand (parser.get(), [] (void* data, const XML_Char* s, int length)
        {
            auto& c = *static_cast<ConformingReading*> (data);
            if (c.inDocumentType && length > 1 && s[0] == '%')
                c.judged = false;
        });

        XML_SetEntityDeclHandler (parser.get(), [] (void* data, const XML_Char*, int, const XML_Char* value, int length,
                                                    const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
        {
            if (value != nullptr && std::memchr (value, '<', (size_t) length) != nullptr)
                static_cast<ConformingReading*> (data)->judged = false;
        });

        XML_SetXmlDeclHandler (parser.get(), [] (void* data, const XML_Char*, const XML_Char* encoding, int)
        {
            if (encoding != nullptr && ! juce::String (encoding).equalsIgnoreCase ("UTF-8"))
                static_cast<ConformingReading*> (data)->judged = false;
        });

        r.wellFormed = XML_Parse (parser.get(), text.data(), (int) text.size(), XML_TRUE) == XML_STATUS_OK;

        if (r.internalSubset && r.bytesRead > KvXmlFile::maxTextBytes / 4)
            r.judged = false;
        if (r.names.size() > KvXmlFile::maxDistinctNames)
            r.judged = false;
        if ((r.internalSubset || r.namesBeyondAscii) && r.setAttributeCost > KvXmlFile::maxSetAttributeCost)
            r.judged = false;
        return r;
    }

    /** The bytes follow the table of well-formed UTF-8 byte sequences of the Unicode standard,
        but that encoded surrogates (ED A0..BF ..), which the readers keep on purpose, count too. */
    bool isWellFormedUtf8 (const std::string& text)
    {
        struct Row { unsigned char first, last, secondFirst, secondLast; int length; };
        static const Row rows[] = {
            { 0x00, 0x7f, 0, 0, 1 },       { 0xc2, 0xdf, 0x80, 0xbf, 2 }, { 0xe0, 0xe0, 0xa0, 0xbf, 3 },
            { 0xe1, 0xef, 0x80, 0xbf, 3 }, { 0xf0, 0xf0, 0x90, 0xbf, 4 }, { 0xf1, 0xf3, 0x80, 0xbf, 4 },
            { 0xf4, 0xf4, 0x80, 0x8f, 4 },
        };

        for (size_t k = 0; k < text.size();)
        {
            const auto b = (unsigned char) text[k];
            const Row* row = nullptr;
            for (auto& r : rows)
                if (b >= r.first && b <= r.last)
                    row = &r;

            if (row == nullptr || k + (size_t) row->length > text.size())
                return false;

            for (int n = 1; n < row->length; ++n)
            {
                const auto c = (unsigned char) text[k + (size_t) n];
                if (n == 1 ? (c < row->secondFirst || c > row->secondLast) : (c < 0x80 || c > 0xbf))
                    return false;
            }

            k += (size_t) row->length;
        }

        return true;
    }

    /** The judgement of one document's text: the plug-in's state element or settings, with or
        without the XML declaration the files start with. */
    ReferenceReading readReferenceText (std::string text)
    {
        using Verdict = ReferenceReading::Verdict;
        ReferenceReading r;
        const auto damaged = [&r] { r.verdict = Verdict::damaged; return r; };

        // The byte-order mark and declaration the files are written with.
        if (text.compare (0, 3, "\xef\xbb\xbf") == 0)
            text.erase (0, 3);
        const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        if (text.compare (0, declaration.size(), declaration) == 0)
            text.erase (0, declaration.size());

        if (std::count (text.begin(), text.end(), '<') != 1 || text.find ('&') != std::string::npos)
            return r;

        size_t i = 0;
        const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        const auto isNameStart = [] (char c) { return std::isalpha ((unsigned char) c) || c == '_' || c == ':'; };
        const auto isNameChar = [] (char c) { return std::isalnum ((unsigned char) c) || c == '_' || c == '-' || c == ':' || c == '.'; };
        const auto skipSpace = [&] { while (i < text.size() && isSpace (text[i])) ++i; };
        const auto readName = [&]
        {
            const auto start = i;
            while (i < text.size() && isNameChar (text[i])) ++i;
            return text.substr (start, i - start);
        };

        // Before the element JUCE steps over white space of any kind, which XML does not know:
        // such a prolog is not judged.
        while (i < text.size() && std::isspace ((unsigned char) text[i]))
            if (! isSpace (text[i++]))
                return r;
        if (i == text.size() || text[i] != '<')
            return damaged();
        ++i;

        // XML allows no space between the bracket and the name, and no digit, '-' or '.' first.
        if (i < text.size() && (unsigned char) text[i] >= 0x80)
            return r;
        const auto tag = readName();
        if (tag.empty() || ! isNameStart (tag[0]))
            return damaged();
        if (i < text.size() && (unsigned char) text[i] >= 0x80)
            return r;           // JUCE takes letters beyond ASCII as name characters
        std::vector<std::pair<std::string, std::string>> attributes;

        for (bool first = true;; first = false)
        {
            // A name must be parted from the tag or the value before it.
            const auto before = i;
            skipSpace();
            if (i == text.size())
                return damaged();

            const char c = text[i];
            if (c == '/')
            {
                if (i + 1 == text.size() || text[i + 1] != '>')
                    return damaged();
                i += 2;
                break;
            }

            if (c == '>')
                return damaged();   // an element with content, but no closing tag

            if ((unsigned char) c >= 0x80)
                return r;

            if (i == before && ! first)
                return damaged();

            const auto name = readName();
            if (name.empty() || ! isNameStart (name[0]))
                return damaged();
            if (i < text.size() && (unsigned char) text[i] >= 0x80)
                return r;

            skipSpace();
            if (i == text.size() || text[i] != '=')
                return damaged();
            ++i;
            skipSpace();
            if (i == text.size() || (text[i] != '"' && text[i] != '\''))
                return damaged();

            const auto end = text.find (text[i], i + 1);
            if (end == std::string::npos)
                return damaged();

            attributes.emplace_back (name, normaliseValue (text.substr (i + 1, end - i - 1)));
            i = end + 1;
        }

        skipSpace();
        if (i != text.size() || ! isWellFormedUtf8 (text))
            return r;

        // A name given twice has no single reading.
        for (auto& [name, value] : attributes)
            if (! r.attributes.emplace (juce::String::fromUTF8 (name.data(), (int) name.size()),
                                        juce::String::fromUTF8 (value.data(), (int) value.size())).second)
                return damaged();

        r.numAttributes = (int) attributes.size();
        r.tag = juce::String::fromUTF8 (tag.data(), (int) tag.size());
        r.verdict = Verdict::whole;
        return r;
    }

    /** The text a host block holds: the length's worth of bytes, cut to the data and at the
        first zero byte; false when the block's header is damaged. */
    bool blockText (const std::string& block, std::string& text)
    {
        juce::int32 length = 0;
        if (block.size() < 9 || block.compare (0, 4, "VC2!") != 0)
            return false;

        std::memcpy (&length, block.data() + 4, 4);
        if (length <= 0)
            return false;

        text = block.substr (8, std::min ((size_t) length, block.size() - 8));
        text = text.substr (0, text.find ('\0'));
        return true;
    }

    /** A saved text with comments, an instruction and a CDATA section around and inside its
        element, each holding what would be markup outside them, and children named beyond ASCII. */
    std::string withWellFormedForms (const std::string& text)
    {
        const auto start = text.find ("<KVZENTRAFREE");
        const auto end = text.rfind ("/>");
        if (start == std::string::npos || end == std::string::npos || end < start)
            return text;

        // Short element names beyond ASCII: what JUCE is given for each must be no longer.
        std::string elementsBeyondAscii;
        for (int k = 0; k < 64; ++k)
            elementsBeyondAscii += "<\xc3\xa9/>";

        return text.substr (0, start) + "<!-- drums & bass -->\n<?xml-stylesheet type=\"text/xsl\" href=\"p.xsl\"?>\n"
             + text.substr (start, end - start) + "><![CDATA[a & b < c]]><!-- <?x?> -->" + elementsBeyondAscii + "</KVZENTRAFREE>\n<?x &?>\n";
    }

    /** A saved text with an internal subset whose entities and defaults it uses, names beyond
        ASCII, and elements nested deep inside it. */
    std::string withDeclaredForms (const std::string& text)
    {
        const auto start = text.find ("<KVZENTRAFREE");
        const auto end = text.rfind ("/>");
        if (start == std::string::npos || end == std::string::npos || end < start)
            return text;

        std::string nested = "&lols;";
        for (int k = 0; k < KvXmlFile::maxDepth - 2; ++k)
            nested = "<d>" + nested + "</d>";

        return text.substr (0, start)
             + "<!DOCTYPE KVZENTRAFREE [\n<!ENTITY lol \"l&#38;#111;l\"><!ENTITY lols \"&lol;&#9;&lol;\">\n"
               "<!ATTLIST KVZENTRAFREE d\xc3\xa9" "faut CDATA \"&lols; x\" presetName CDATA \"Preset\" window_width NMTOKEN #IMPLIED>\n"
               "<!ATTLIST d n CDATA 'x'><!-- & --><?p?>\n]>\n"
             + text.substr (start, 13) + " \xc3\xa9t\xc3\xa9=\"&lols; &#233;\"" + text.substr (start + 13, end - start - 13)
             + "><\xce\xb1\xce\xb2 \xc3\xa4='&lol;'/>" + nested + "</KVZENTRAFREE>\n";
    }

    /** The text with a document type in a file of its own, declarations of every kind and
        references to entities that file may declare, in a value and as text. */
    std::string withExternalDocumentType (const std::string& text)
    {
        const auto start = text.find ("<KVZENTRAFREE");
        const auto end = text.rfind ("/>");
        if (start == std::string::npos || end == std::string::npos || end < start)
            return text;

        return text.substr (0, start)
             + "<!DOCTYPE KVZENTRAFREE PUBLIC \"-//KV//DTD Zentra 1.5//EN\" \"kv.dtd\" [\n"
               "<!ELEMENT KVZENTRAFREE (#PCDATA|b)*><!ELEMENT b ((c,d?)|e+)*><!ELEMENT d EMPTY><!NOTATION n PUBLIC '-//n//EN'>\n"
               "<!ENTITY u SYSTEM 'u.bin' NDATA n><!ENTITY % p SYSTEM 'p.ent'><!ENTITY t 'te&#120;t'>\n"
               "<!ATTLIST b x (one|two) 'one' y NOTATION (n) #IMPLIED>\n]>\n"
             + text.substr (start, 13) + " f=\"&t;&outside;\"" + text.substr (start + 13, end - start - 13)
             + ">&t;<b/>&elsewhere;<b x='two'/></KVZENTRAFREE>\n";
    }

    /** Where the reader's walk through its element leaves the conforming parser's; empty when
        they are the same. */
    std::string firstDifference (const std::vector<DocumentStep>& read, const std::vector<DocumentStep>& conforming)
    {
        for (size_t k = 0; k < std::max (read.size(), conforming.size()); ++k)
        {
            if (k == read.size())
                return "the element ends early, before " + describe (conforming[k]);
            if (k == conforming.size())
                return "the element goes on with " + describe (read[k]);
            if (! (read[k] == conforming[k]))
                return "step " + std::to_string (k) + " reads " + describe (read[k]) + " for " + describe (conforming[k]);
        }

        return {};
    }

    ReferenceReading readReference (const std::string& block)
    {
        ReferenceReading r;
        std::string text;

        if (! blockText (block, text))
        {
            r.verdict = ReferenceReading::Verdict::damaged;
            return r;
        }

        return readReferenceText (text);
    }

    /** A reader's element agrees with the test's own whole reading: same tag, and every attribute
        with the same text, none more. Empty when it does, else what differs. */
    std::string disagreement (const juce::XmlElement& e, const ReferenceReading& r)
    {
        if (e.getTagName() != r.tag)
            return "tag " + e.getTagName().toStdString();
        if (e.getNumAttributes() != r.numAttributes || e.getNumChildElements() != 0)
            return "attribute count " + std::to_string (e.getNumAttributes());

        for (auto& [name, text] : r.attributes)
            if (e.getStringAttribute (name) != text)
                return name.toStdString() + " reads " + e.getStringAttribute (name).toStdString();

        return {};
    }

    /** A number as JUCE reads one (white space, a sign, the longest decimal number at the start,
        "nan" and "inf"; 0 when there is none), by the C library: exact however long the exponent. */
    double referenceNumber (const juce::String& text)
    {
        const auto utf8 = text.toStdString();
        size_t i = 0;
        auto p = text.getCharPointer();
        while (juce::CharacterFunctions::isWhitespace (*p))
            i += juce::CharPointer_UTF8::getBytesRequiredFor (p.getAndAdvance());

        std::string clean;
        if (i < utf8.size() && (utf8[i] == '-' || utf8[i] == '+'))
            clean += utf8[i++];

        const auto word = juce::String (utf8.substr (i, 3)).toLowerCase();
        if (word == "nan" || word == "inf")
            return std::strtod ((clean + word.toStdString()).c_str(), nullptr);

        auto digits = [&]
        {
            const auto start = i;
            while (i < utf8.size() && std::isdigit ((unsigned char) utf8[i])) clean += utf8[i++];
            return i > start;
        };

        bool any = digits();
        if (i < utf8.size() && utf8[i] == '.')
        {
            clean += utf8[i++];
            any = digits() || any;
        }

        if (! any)
            return 0.0;

        if (i + 1 < utf8.size() && (utf8[i] == 'e' || utf8[i] == 'E'))
        {
            auto j = i + 1;
            if (utf8[j] == '-' || utf8[j] == '+')
                ++j;
            if (j < utf8.size() && std::isdigit ((unsigned char) utf8[j]))
            {
                clean += utf8.substr (i, j - i);
                i = j;
                digits();
            }
        }

        return std::strtod (clean.c_str(), nullptr);
    }

    bool isStepOctave (int index)
    {
        return index >= ParamLayout::firstStepIndex && index < ParamLayout::seqDir
            && (index - ParamLayout::firstStepIndex) % numStepKinds == StepKind::oct;
    }

    /** The state a restore of a whole reading leaves, by the rules of the state element: values
        brought into 0..1 (missing ones 0), older versions migrated, the output channel and its
        lock guarded. */
    Snapshot expectedAfter (const ReferenceReading& r, const Snapshot& before, const juce::StringArray& ids)
    {
        if (! r.tag.equalsIgnoreCase ("KVZENTRAFREE"))
            return before;

        auto number = [&r] (const juce::String& name)
        {
            const auto* text = r.find (name);
            const auto x = text != nullptr ? referenceNumber (*text) : 0.0;
            return std::isnan (x) ? 0.0 : x;
        };

        Snapshot s = before;
        const auto* name = r.find ("presetName");
        const auto* path = r.find ("curPresetPath");
        s.name = name != nullptr ? *name : juce::String ("Preset");
        s.path = path != nullptr ? *path : juce::String();

        const auto version = number ("pluginVersion");
        const bool locked = before.values[ParamLayout::midiChannelLock] >= 0.5f;

        for (int i = 0; i < ParamLayout::numParameters; ++i)
        {
            if ((i == ParamLayout::midiChannel && locked && ! before.applyChannelSettings)
                || (i == ParamLayout::midiChannelLock && ! before.applyChannelSettings))
                continue;

            auto x = juce::jlimit (0.0, 1.0, number (ids[i]));

            if (version < 1.1 && isStepOctave (i))
                x = x < 0.34 ? 0.25 : (x < (double) 0.6f ? 0.5 : 0.75);

            if (version < 1.19 && i == ParamLayout::seqSpeed)
                x = (x < 0.2 ? 0 : (x < 0.4 ? 1 : (x < 0.6 ? 2 : 3))) / 11.0;

            if (i == ParamLayout::midiChannelLock)
                x = (float) x >= 0.5f ? 1.0 : 0.0;

            s.values[(size_t) i] = (float) x;
        }

        return s;
    }

    /** Moves every value away from the snapshot's, so that a restore has to set each of them. */
    void makeDifferent (KvzentraAudioProcessor& p, const Snapshot& s)
    {
        for (int i = 0; i < ParamLayout::numParameters; ++i)
            p.getParameters()[i]->setValueNotifyingHost (s.values[(size_t) i] < 0.5f ? 1.0f : 0.0f);
        p.setPresetName ("elsewhere");
        p.curPresetPath = "/elsewhere";
    }

    /** A folder in memory where there is one (many small writes), else in the test's temporary folder. */
    struct FastFolder
    {
        explicit FastFolder (const char* prefix)
        {
            const juce::File shm ("/dev/shm");
            const auto name = prefix + juce::String ((int) getpid());
            folder = shm.isDirectory() ? shm.getChildFile (name) : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
            if (! folder.createDirectory())
                folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
            folder.createDirectory();
        }

        ~FastFolder() { folder.deleteRecursively(); }
        juce::String path() const { return folder.getFullPathName(); }

        juce::File folder;
    };

    Snapshot snapshot (KvzentraAudioProcessor& p)
    {
        Snapshot s;
        for (int i = 0; i < ParamLayout::numParameters; ++i)
            s.values[(size_t) i] = value (p, i);
        s.name = p.getPresetName();   // also off the message thread, where the shared value follows later
        s.path = p.curPresetPath;
        s.applyChannelSettings = p.applyChannelSettingsOnLoad;
        return s;
    }
}

TEST (StateFuzz, DamagedHostBlocksNeverCrashAndAreReadWholeOrNotAtAll)
{
    constexpr int iterations = 20000;
    std::vector<std::string> seeds;

    {
        kvz::host::PluginHost host;
        auto& p = kv (host);
        seeds.push_back (toBytes (getState (p)));

        juce::Random random (42);
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (random.nextFloat());
        p.presetNameValue = juce::String (juce::CharPointer_UTF8 ("Fuzz \xc3\xa4 <&> \"q\""));
        p.curPresetPath = "/presets/fuzz.kvpreset";
        seeds.push_back (toBytes (getState (p)));

        seeds.push_back (toBytes (makeBlock ("<kvzentrafree pluginVersion=\"1.0\" presetName=\"old\" zentra_row1_step1oct=\"0.4\""
                                             " zentra_row1_seqspd=\"0.55\" zentra_midi_midich=\"0.3\" zentra_midichlock=\"0\"/>")));
    }

    kvz::host::PluginHost host, mirrorHost;
    auto& p = kv (host);
    auto& mirror = kv (mirrorHost);
    Mutator mutator (0x5eed, seeds);
    HangWatchdog watchdog;
    auto current = snapshot (p);
    int changed = 0, unchanged = 0, judgedWhole = 0, judgedDamaged = 0;

    // Every read on a thread of a small host's stack, as a host may load the plug-in.
    runOnSmallStack ([&]
    {
        for (int i = 0; i < iterations; ++i)
        {
            const auto block = mutator.mutate (seeds[(size_t) mutator.random.nextInt ((int) seeds.size())], true);
            watchdog.begin (block, "setStateInformation");
            p.setStateInformation (block.data(), (int) block.size());
            watchdog.end();
            const auto after = snapshot (p);
            const auto reference = readReference (block);

            if (reference.verdict == ReferenceReading::Verdict::damaged)
            {
                ++judgedDamaged;
                ASSERT_TRUE (after == current) << "iteration " << i << ": a damaged block changed the state";
            }
            else if (reference.verdict == ReferenceReading::Verdict::whole)
            {
                ++judgedWhole;
                const auto expected = expectedAfter (reference, current, p.parameterIDs);
                for (int k = 0; k < ParamLayout::numParameters; ++k)
                    ASSERT_NEAR (after.values[(size_t) k], expected.values[(size_t) k], 1.0e-6f) << "iteration " << i << ", " << p.parameterIDs[k];
                ASSERT_EQ (after.name, expected.name) << "iteration " << i;
                ASSERT_EQ (after.path, expected.path) << "iteration " << i;
            }

            if (after == current)
            {
                ++unchanged;
            }
            else
            {
                ++changed;
                ASSERT_FALSE (after.applyChannelSettings) << "iteration " << i;
                for (auto v : after.values)
                    ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << "iteration " << i;

                // What an accepted block left is saved whole: a new instance restores exactly it.
                // (Every fourth time: the restore costs as much as the rest of an iteration.)
                if (changed % 4 != 0)
                {
                    current = after;
                    continue;
                }

                const auto saved = getState (p);
                makeDifferent (mirror, after);
                mirror.applyChannelSettingsOnLoad = true;
                setState (mirror, saved);
                ASSERT_TRUE (snapshot (mirror).sameValues (after)) << "iteration " << i;
                ASSERT_EQ (getState (mirror), saved) << "iteration " << i;
            }

            current = after;
        }
    });

    // Both paths were exercised in earnest.
    EXPECT_GT (changed, iterations / 20);
    EXPECT_GT (unchanged, iterations / 20);
    EXPECT_GT (judgedWhole, iterations / 50);
    EXPECT_GT (judgedDamaged, iterations / 50);
    std::cout << "[ fuzz     ] host blocks: " << changed << " changed the state, " << unchanged << " did not; "
              << judgedWhole << " read whole and " << judgedDamaged << " found damaged by the test's own reading" << std::endl;
}

TEST (StateFuzz, DamagedSettingsFilesAreRepairedOrKeptAside)
{
    constexpr int iterations = 5000;

    // Many writes with fsync each: a memory-backed folder keeps the run short where there is one.
    FastFolder fast ("kvz-settings-fuzz-");
    ScopedEnv config ("XDG_CONFIG_HOME", fast.path().toRawUTF8());

    const auto file = KvPluginStateHandler::getSettingsFile();
    file.deleteFile();

    std::vector<std::string> seeds;
    {
        // A fixed folder, so that the seed (and so every mutation) is the same on every run.
        KvPluginStateHandler s;
        s.presetFolderValue = "/home/user/.local/share/KV-Plugins/KV-ZENTRA_free/Presets";
        s.loadSettings();
        seeds.push_back (file.loadFileAsString().toStdString());
    }
    seeds.push_back ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<KVZENTRAFREE presetLocation=\"/home/u/Presets\" window_width=\"1500\"\n"
                     "              window_height=\"576\" midisettings_transpassignednote=\"48\" basemidinote=\"24\"\n"
                     "              midisettings_retriggernote1=\"37\" midisettings_retriggernote2=\"-1\" midisettings_retriggernote3=\"5\"\n"
                     "              skincolor=\"2\" extra=\"x\"/>\n");

    Mutator mutator (0xc0ffee, seeds);
    HangWatchdog watchdog;
    int keptAside = 0, repaired = 0, leftAlone = 0;

    auto bytesOf = [] (const juce::File& f)
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        return data.getSize() == 0 ? std::string() : std::string (static_cast<const char*> (data.getData()), data.getSize());
    };

    // Every read on a thread of a small host's stack, as a host may load the plug-in.
    runOnSmallStack ([&]
    {
        for (int i = 0; i < iterations; ++i)
        {
            const auto bytes = mutator.mutate (seeds[(size_t) mutator.random.nextInt ((int) seeds.size())], false);
            // No bytes is an empty file here, not a missing one (JUCE would delete it).
            ASSERT_TRUE (bytes.empty() ? file.deleteFile() && file.create().wasOk() : file.replaceWithData (bytes.data(), bytes.size()));
            const auto before = KvXmlFile::parseFile (file);

            KvPluginStateHandler s;
            s.retriggerNotes[1] = 11;   // a value in memory that only a rebuild writes

            watchdog.begin (bytes, "the settings file");
            switch (i % 3)
            {
                case 0:  s.loadSettings(); break;
                case 1:  s.saveWindowSize(); break;
                default: s.saveMidiSettings(); break;
            }
            watchdog.end();

            ASSERT_TRUE (juce::isPositiveAndNotGreaterThan (s.baseMidiNote.load(), 127)) << i;
            ASSERT_TRUE (juce::isPositiveAndNotGreaterThan (s.midiTransposeCentreNote.load(), 127)) << i;
            for (auto& note : s.retriggerNotes)
                ASSERT_TRUE (note >= -1 && note <= 127) << i;
            ASSERT_TRUE (s.windowWidth >= 500 && s.windowWidth <= 6260 && s.windowHeight >= 192 && s.windowHeight <= 2400) << i;

            // A file the plug-in cannot read is never written over: a start-up leaves it alone, a
            // write renames it aside unchanged. Any other is read and changed in place.
            const auto copies = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".unreadable-*");
            if (before == nullptr && i % 3 == 0)
            {
                ASSERT_EQ (bytesOf (file), bytes) << i;
                ASSERT_EQ (copies.size(), 0) << i;
                ++leftAlone;
                continue;
            }

            if (before == nullptr)
            {
                ASSERT_EQ (copies.size(), 1) << i;
                ASSERT_EQ (bytesOf (copies[0]), bytes) << i;
                copies[0].deleteFile();
                ++keptAside;
            }
            else
            {
                ASSERT_EQ (copies.size(), 0) << i;
                ++repaired;
            }

            // What was written is read back by the plug-in's own reader.
            auto xml = KvXmlFile::parseFile (file);
            ASSERT_NE (xml, nullptr) << i << "\n" << bytes << "\n" << bytesOf (file);
            ASSERT_EQ (xml->getTagName(), before != nullptr ? before->getTagName() : juce::String ("KVZENTRAFREE")) << i;
            if (i % 3 == 0)
            {
                ASSERT_EQ (xml->getIntAttribute ("window_width"), s.windowWidth) << i;
            }
            else if (i % 3 == 1)
            {
                ASSERT_EQ (xml->getIntAttribute ("window_width"), before != nullptr ? s.windowWidth : KvPluginStateHandler::defaultWidth) << i;
            }
            else
            {
                ASSERT_EQ (xml->getIntAttribute ("midisettings_retriggernote2", -100), s.retriggerNotes[1].load()) << i;
            }

            // Only a new file takes this key from memory in the first two writers.
            if (i % 3 == 1)
            {
                ASSERT_EQ (xml->getStringAttribute ("midisettings_retriggernote2") == "11", before == nullptr) << i;
            }
        }
    });

    EXPECT_GT (keptAside, iterations / 50);
    EXPECT_GT (leftAlone, iterations / 50);
    EXPECT_GT (repaired, iterations / 50);
    std::cout << "[ fuzz     ] settings files: " << repaired << " read and updated, " << leftAlone << " unreadable left alone at start-up, "
              << keptAside << " unreadable kept aside by a write" << std::endl;

    file.deleteFile();
}

TEST (StateFuzz, EveryReaderFinishesEveryInputAndTakesOnlyWholeDocuments)
{
    // Many inputs straight through each reader of outside text, every one within the watchdog's
    // bound, judged against the test's own reading.
    constexpr int blockInputs = 60000, presetInputs = 12000, settingsInputs = 12000;

    FastFolder fast ("kvz-reader-fuzz-");
    std::vector<std::string> blockSeeds, presetSeeds, settingsSeeds;
    {
        ScopedEnv config ("XDG_CONFIG_HOME", fast.path().toRawUTF8());

        // Before any instance writes the file: a fixed folder in it, so every run mutates the same seed.
        KvPluginStateHandler settings;
        settings.presetFolderValue = "/home/user/Presets";
        settings.loadSettings();
        settingsSeeds.push_back (KvPluginStateHandler::getSettingsFile().loadFileAsString().toStdString());

        kvz::host::PluginHost host;
        auto& p = kv (host);
        const auto presetFile = fast.folder.getChildFile ("seed.kvpreset");

        auto addSeeds = [&]
        {
            blockSeeds.push_back (toBytes (getState (p)));
            ASSERT_TRUE (KvPresetFile::write (p.createStateXml(), presetFile));
            presetSeeds.push_back (presetFile.loadFileAsString().toStdString());
        };

        addSeeds();
        juce::Random random (7);
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (random.nextFloat());
        p.presetNameValue = juce::String (juce::CharPointer_UTF8 ("Fuzz \xc3\xa4 <&> \"q\" '\t'"));
        p.curPresetPath = "/presets/fuzz.kvpreset";
        addSeeds();

        // The same documents with what XML allows around and inside the element.
        blockSeeds.push_back (toBytes (makeBlock (juce::String::fromUTF8 (withWellFormedForms (blockText (getState (p)).toStdString()).c_str()))));
        presetSeeds.push_back (withWellFormedForms (presetSeeds.back()));
        settingsSeeds.push_back (withWellFormedForms (settingsSeeds.back()));

        // And with an internal subset, names beyond ASCII and deep nesting.
        blockSeeds.push_back (toBytes (makeBlock (juce::String::fromUTF8 (withDeclaredForms (blockText (getState (p)).toStdString()).c_str()))));
        presetSeeds.push_back (withDeclaredForms (presetSeeds[1]));
        settingsSeeds.push_back (withDeclaredForms (settingsSeeds[0]));
        blockSeeds.push_back (toBytes (makeBlock (juce::String::fromUTF8 (withExternalDocumentType (blockText (getState (p)).toStdString()).c_str()))));
        presetSeeds.push_back (withExternalDocumentType (presetSeeds[1]));
        settingsSeeds.push_back (withExternalDocumentType (settingsSeeds[0]));
    }

    std::vector<std::string> allSeeds (blockSeeds);
    allSeeds.insert (allSeeds.end(), presetSeeds.begin(), presetSeeds.end());
    allSeeds.insert (allSeeds.end(), settingsSeeds.begin(), settingsSeeds.end());

    HangWatchdog watchdog;
    const auto file = fast.folder.getChildFile ("input");
    using Verdict = ReferenceReading::Verdict;

    struct Counts { int accepted = 0, whole = 0, damaged = 0, wellFormed = 0, wellFormedWithMarkup = 0, wellFormedDeclared = 0; };
    auto judge = [] (const std::unique_ptr<juce::XmlElement>& e, const std::string& text, const ReferenceReading& r,
                     bool tagFits, Counts& counts) -> std::string
    {
        counts.accepted += e != nullptr ? 1 : 0;

        // Whatever the input, JUCE's parser is handed no more than five bytes for each byte of
        // the text and of what the internal subset adds (text escaped, '<' as "&lt;").
        KvXmlFile::ReadCost cost;
        const auto measured = KvXmlFile::parseBytes (text.data(), text.size(), cost);
        if (measured != nullptr && (cost.juceTextBytes == 0 || cost.textBytes == 0))
            return "an accepted document reports no text read or handed to JUCE";
        if (cost.juceTextBytes > 5 * (cost.textBytes + cost.addedBytes))
            return "JUCE was handed " + std::to_string (cost.juceTextBytes) + " bytes for " + std::to_string (cost.textBytes);

        // A well-formed document with our root is read as a conforming parser reads it.
        if (const auto conforming = readConforming (text); conforming.wellFormed && conforming.judged)
        {
            ++counts.whole;
            ++counts.wellFormed;
            if (text.find ('&') != std::string::npos || std::count (text.begin(), text.end(), '<') > 2)
                ++counts.wellFormedWithMarkup;
            if (conforming.internalSubset || conforming.namesBeyondAscii)
                ++counts.wellFormedDeclared;

            if (! tagFits)
                return e == nullptr ? std::string() : "another element was read";
            if (e == nullptr)
                return "a well-formed document was refused";
            if (e->getTagName() != conforming.tag)
                return "tag " + e->getTagName().toStdString();
            if (e->getNumAttributes() != (int) conforming.attributes.size())
                return "attribute count " + std::to_string (e->getNumAttributes());
            for (int k = 0; k < e->getNumAttributes(); ++k)
                if (e->getAttributeName (k) != conforming.attributes[(size_t) k].first
                     || e->getAttributeValue (k) != conforming.attributes[(size_t) k].second)
                    return e->getAttributeName (k).toStdString() + " reads " + e->getAttributeValue (k).toStdString();
            return firstDifference (walk (*e), conforming.steps);
        }

        if (r.verdict == Verdict::damaged)
        {
            ++counts.damaged;
            return e == nullptr ? std::string() : "a damaged document was read";
        }

        if (r.verdict == Verdict::whole)
        {
            ++counts.whole;
            if (! tagFits)
                return e == nullptr ? std::string() : "another element was read";
            return e == nullptr ? "a whole document was refused" : disagreement (*e, r);
        }

        return {};
    };

    auto textOf = [] (const std::string& bytes) { return bytes.substr (0, bytes.find ('\0')); };

    const auto start = juce::Time::getMillisecondCounterHiRes();
    Counts blocks, presets, settingsFiles;

    {
        Mutator mutator (0xb10c, allSeeds);
        // Every read on a thread of a small host's stack, as a host may load the plug-in.
        runOnSmallStack ([&]
        {
            for (int i = 0; i < blockInputs; ++i)
            {
                const auto bytes = mutator.mutate (blockSeeds[(size_t) mutator.random.nextInt ((int) blockSeeds.size())], true);
                watchdog.begin (bytes, "KvStateCodec::readBlock");
                const auto element = KvStateCodec::readBlock (bytes.data(), (int) bytes.size());
                watchdog.end();

                std::string text;
                if (! blockText (bytes, text))
                    text.clear();

                const auto fault = judge (element, text, readReference (bytes), true, blocks);
                ASSERT_TRUE (fault.empty()) << "host block " << i << ": " << fault << "\n" << bytes.substr (8);
            }
        });
    }

    {
        Mutator mutator (0xf11e, allSeeds);
        // Every read on a thread of a small host's stack, as a host may load the plug-in.
        runOnSmallStack ([&]
        {
            for (int i = 0; i < presetInputs + settingsInputs; ++i)
            {
                const bool preset = i < presetInputs;
                const auto& seeds = preset ? presetSeeds : settingsSeeds;
                const auto bytes = mutator.mutate (seeds[(size_t) mutator.random.nextInt ((int) seeds.size())], false);
                ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

                watchdog.begin (bytes, preset ? "KvPresetFile::read" : "the settings file's reader");
                const auto element = preset ? KvPresetFile::read (file) : KvXmlFile::parseFile (file);
                watchdog.end();

                const auto reference = readReferenceText (textOf (bytes));
                const auto conformingTag = readConforming (textOf (bytes)).tag;
                const bool tagFits = ! preset || (conformingTag.isNotEmpty() ? conformingTag : reference.tag).equalsIgnoreCase ("KVZENTRAFREE");
                const auto fault = judge (element, textOf (bytes), reference, tagFits, preset ? presets : settingsFiles);
                ASSERT_TRUE (fault.empty()) << (preset ? "preset " : "settings file ") << i << ": " << fault << "\n" << bytes;
            }
        });
    }

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    for (auto* counts : { &blocks, &presets, &settingsFiles })
    {
        EXPECT_GT (counts->whole, 200);
        EXPECT_GT (counts->damaged, 200);
        EXPECT_GT (counts->accepted, 200);
        EXPECT_GT (counts->wellFormedWithMarkup, 200);
        EXPECT_GT (counts->wellFormedDeclared, 100);
    }

    std::cout << "[ fuzz     ] readers: " << blockInputs << " host blocks (" << blocks.accepted << " read, " << blocks.whole
              << " whole, " << blocks.damaged << " damaged by the test's reading), " << presetInputs << " presets ("
              << presets.accepted << ", " << presets.whole << ", " << presets.damaged << "), " << settingsInputs
              << " settings files (" << settingsFiles.accepted << ", " << settingsFiles.whole << ", " << settingsFiles.damaged
              << ") in " << seconds << " s; well-formed by expat (with comments, sections, instructions or references): "
              << blocks.wellFormed << " (" << blocks.wellFormedWithMarkup << "), " << presets.wellFormed << " ("
              << presets.wellFormedWithMarkup << "), " << settingsFiles.wellFormed << " (" << settingsFiles.wellFormedWithMarkup
              << "); with an internal subset or names beyond ASCII: " << blocks.wellFormedDeclared << ", " << presets.wellFormedDeclared
              << ", " << settingsFiles.wellFormedDeclared << std::endl;
}
