#include "KvXmlFile.h"
#include "KvRegularFile.h"
#include "KvXmlWriter.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
    bool isAsciiNameStart (juce::juce_wchar c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    bool isNameStartChar (juce::juce_wchar c) noexcept
    {
        return isAsciiNameStart (c)
            || (c >= 0xc0 && c <= 0xd6) || (c >= 0xd8 && c <= 0xf6) || (c >= 0xf8 && c <= 0x2ff)
            || (c >= 0x370 && c <= 0x37d) || (c >= 0x37f && c <= 0x1fff) || (c >= 0x200c && c <= 0x200d)
            || (c >= 0x2070 && c <= 0x218f) || (c >= 0x2c00 && c <= 0x2fef) || (c >= 0x3001 && c <= 0xd7ff)
            || (c >= 0xf900 && c <= 0xfdcf) || (c >= 0xfdf0 && c <= 0xfffd) || (c >= 0x10000 && c <= 0xeffff);
    }

    bool isNameChar (juce::juce_wchar c) noexcept
    {
        return isNameStartChar (c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xb7
            || (c >= 0x300 && c <= 0x36f) || (c >= 0x203f && c <= 0x2040);
    }

    /** The code point of the (valid) UTF-8 sequence at p, and its length. */
    juce::juce_wchar decodeUtf8 (const char* p, size_t& length) noexcept
    {
        const auto b = (juce::uint8) p[0];
        if (b < 0x80)  { length = 1; return b; }
        if (b < 0xe0)  { length = 2; return ((b & 0x1f) << 6) | (p[1] & 0x3f); }
        if (b < 0xf0)  { length = 3; return ((b & 0x0f) << 12) | ((p[1] & 0x3f) << 6) | (p[2] & 0x3f); }
        length = 4;
        return ((b & 0x07) << 18) | ((p[1] & 0x3f) << 12) | ((p[2] & 0x3f) << 6) | (p[3] & 0x3f);
    }

    /** UTF-8 of any code point up to U+10FFFF, lone surrogates as JUCE decodes them back. */
    void appendUtf8 (std::string& out, juce::juce_wchar c)
    {
        if (c < 0x80)          out += (char) c;
        else if (c < 0x800)    { out += (char) (0xc0 | (c >> 6)); out += (char) (0x80 | (c & 0x3f)); }
        else if (c < 0x10000)  { out += (char) (0xe0 | (c >> 12)); out += (char) (0x80 | ((c >> 6) & 0x3f)); out += (char) (0x80 | (c & 0x3f)); }
        else                   { out += (char) (0xf0 | (c >> 18)); out += (char) (0x80 | ((c >> 12) & 0x3f));
                                 out += (char) (0x80 | ((c >> 6) & 0x3f)); out += (char) (0x80 | (c & 0x3f)); }
    }

    /** The bytes form an XML name (of any letters); nonAscii tells whether any is beyond ASCII. */
    bool isXmlName (const char* p, size_t n, bool& nonAscii) noexcept
    {
        nonAscii = false;
        for (size_t k = 0, length = 0; k < n; k += length)
        {
            const auto c = decodeUtf8 (p + k, length);
            nonAscii = nonAscii || c >= 0x80;
            if (k + length > n || ! (k == 0 ? isNameStartChar (c) : isNameChar (c)))
                return false;
        }

        return n > 0;
    }

    /** The code point of a character reference's text between "&#" and ';', or -1. */
    juce::int64 characterReference (const char* p, size_t n) noexcept
    {
        const bool hex = n > 0 && p[0] == 'x';
        juce::int64 code = 0;
        size_t digits = 0;

        for (size_t k = hex ? 1 : 0; k < n; ++k, ++digits)
        {
            const auto c = p[k];
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) c)
                                   : (c >= '0' && c <= '9' ? (int) (c - '0') : -1);
            if (digit < 0)
                return -1;

            code = code * (hex ? 16 : 10) + digit;
            if (code > 0x10ffff)
                return -1;
        }

        return digits == 0 || code == 0 ? -1 : code;
    }

    const char* predefinedEntity (const char* p, size_t n) noexcept
    {
        static const char* const names[][2] = { { "amp", "&" }, { "lt", "<" }, { "gt", ">" }, { "quot", "\"" }, { "apos", "'" } };
        for (auto& [name, text] : names)
            if (std::strlen (name) == n && std::memcmp (name, p, n) == 0)
                return text;
        return nullptr;
    }

    /** Reads a document's bytes as XML does, as far as the plug-in's readers need it, and makes
        the text of the element for JUCE's parser in a form it reads exactly as XML would. JUCE's
        parser is laxer than XML in some places and wrong in others: it loops for ever on an
        instruction followed by text inside an element, searches the rest of the text for a ';'
        after an unknown '&' (and expands DTD entities recursively without bound, ignoring
        attribute defaults), stops at more than 12 decimal or 8 hex digits in a character
        reference, keeps tabs and line breaks in attribute values that XML reads as spaces, and
        ends names at letters beyond ASCII (in the C locale). What it cannot read is done here:
        an element's name beyond ASCII goes to JUCE as a stand-in, and the attributes of an
        element that has a name beyond ASCII or a value JUCE cannot make (entities, defaults,
        declared types) not at all; both are set, by position, in the element JUCE returns.
        Every edit of the text is no longer than what it replaces, but for an entity's text in
        content (escaped, at most five bytes a character), so JUCE's text stays within the
        document plus five times what the subset adds. */
    class XmlScan
    {
    public:
        XmlScan (const char* bytes, size_t numBytes) : text (bytes), size (numBytes) {}

        /** False when the text is refused. */
        bool run()
        {
            if (! (readProlog() && readElements() && readEpilog()))
                return false;

            if (! keepDifferentNames())
                return false;

            copyUpTo (rootEnd);
            return true;
        }

        /** The root element alone, with the edits that make JUCE read it as XML does. */
        const std::string& elementText() const noexcept     { return juceText; }

        /** Bytes the internal subset added: entity texts and defaults. */
        size_t addedBytes() const noexcept                  { return added; }

        /** Element and attribute names read, each time it stands (defaults included). */
        size_t namesInDocument() const noexcept             { return namesRead; }

        /** Attributes in the text JUCE is given. */
        int attributesGiven() const noexcept                { return numAttributesGiven; }

        /** Gives the elements JUCE read their real names and the attributes JUCE was not given,
            walking both in document order; false when JUCE's element does not match the scan. */
        bool mend (juce::XmlElement& root) const
        {
            if (elementMends.empty())
                return true;

            auto next = elementMends.begin();
            size_t elementIndex = 0;
            std::vector<juce::XmlElement*> pending { &root };

            while (! pending.empty() && next != elementMends.end())
            {
                auto* element = pending.back();
                pending.pop_back();

                // Children in document order: pushed last to first.
                const auto firstPending = pending.size();
                for (auto* child : element->getChildIterator())
                    if (! child->isTextElement())
                        pending.push_back (child);
                std::reverse (pending.begin() + (std::ptrdiff_t) firstPending, pending.end());

                if (next->element == elementIndex)
                {
                    if (next->name.size > 0)
                        element->setTagName (toString (next->name));

                    if (next->setsAttributes)
                    {
                        if (element->getNumAttributes() != 0)
                            return false;

                        const auto first = attributeMends.begin() + (std::ptrdiff_t) next->firstAttribute;
                        for (auto a = first; a != first + (std::ptrdiff_t) next->numAttributes; ++a)
                            element->setAttribute (juce::Identifier (toString (a->name)),
                                                   toString ({ attributeValues.data() + a->valueStart, a->valueSize }));

                        // Fewer when a name came twice (a document that is not well-formed).
                        if (element->getNumAttributes() != (int) next->numAttributes)
                            return false;
                    }

                    ++next;
                }

                ++elementIndex;
            }

            return next == elementMends.end();
        }

    private:
        /** Bytes of the document (or of a declaration's name, which lies in it). */
        struct Span
        {
            const char* data = nullptr;
            size_t size = 0;
        };

        static juce::String toString (Span s)
        {
            return juce::String (juce::CharPointer_UTF8 (s.data), juce::CharPointer_UTF8 (s.data + s.size));
        }

        static bool precedes (Span a, Span b) noexcept
        {
            const auto c = std::memcmp (a.data, b.data, std::min (a.size, b.size));
            return c < 0 || (c == 0 && a.size < b.size);
        }

        static bool same (Span a, Span b) noexcept
        {
            return a.size == b.size && std::memcmp (a.data, b.data, a.size) == 0;
        }

        /** No two of the names are the same (sorts them). */
        static bool namesDiffer (std::vector<Span>& spans)
        {
            std::sort (spans.begin(), spans.end(), precedes);
            return std::adjacent_find (spans.begin(), spans.end(), same) == spans.end();
        }

        /** Leaves only different names in 'names'; false when there are more than a document may hold. */
        bool keepDifferentNames()
        {
            if (names.size() > KvXmlFile::maxDistinctNames)
            {
                std::sort (names.begin(), names.end(), precedes);
                names.erase (std::unique (names.begin(), names.end(), same), names.end());
            }

            return names.size() <= KvXmlFile::maxDistinctNames;
        }

        /** A name as it stands in the document; false past the names a document may hold. Kept
            short by dropping repeats now and then, so the list stays small however many there are. */
        bool addName (Span name)
        {
            ++namesRead;
            names.push_back (name);
            return names.size() < 2 * KvXmlFile::maxDistinctNames || keepDifferentNames();
        }

        /** An element JUCE is not given as it is: its name (when JUCE has a stand-in) and, when the
            reader sets its attributes, where they are in attributeMends. */
        struct ElementMend
        {
            size_t element;
            Span name;
            bool setsAttributes;
            size_t firstAttribute, numAttributes;
        };

        /** One attribute the reader sets: its name and its value in attributeValues. */
        struct AttributeMend
        {
            Span name;
            size_t valueStart, valueSize;
        };

        struct Entity
        {
            std::string replacement;
            bool external = false, unparsed = false, open = false;
        };

        struct AttributeDeclaration
        {
            Span name;
            bool isCdata = true, hasDefault = false;
            std::string value;
            size_t givenIn = 0;   // 1 + the index of the last element that gave it
        };

        struct ElementDeclaration
        {
            std::vector<AttributeDeclaration> attributes;
            std::map<std::string, size_t> index;
            std::vector<size_t> defaulted;   // those with a default, looked at in every such element
        };

        /** What JUCE is given for an element's name beyond ASCII: its real name is set by position. */
        static constexpr const char* standInName = "_";

        const char* text;
        size_t size, i = 0, rootStart = 0, rootEnd = 0, markupCheckedUpTo = 0, added = 0;
        std::vector<std::pair<size_t, size_t>> openNames;   // of the elements not yet closed
        size_t elementsStarted = 0, setAttributeCost = 0, namesRead = 0;
        int numAttributesGiven = 0;
        bool hasExternalSubset = false, standaloneDocument = false;
        char valueQuote = 0;         // of the value being read
        int referencesKept = 0;      // in it, for JUCE's parser to read

        // The element's text for JUCE: the document's text from rootStart up to 'copied', with edits.
        std::string juceText;
        static constexpr size_t notCopying = std::numeric_limits<size_t>::max();
        size_t copied = notCopying;

        // Every element and attribute name in document order, and the attributes of the tag being read.
        std::vector<Span> names, tagNames;

        std::vector<ElementMend> elementMends;
        std::vector<AttributeMend> attributeMends;
        std::string attributeValues;

        std::map<std::string, Entity> entities;
        std::map<std::string, ElementDeclaration> elementDeclarations;

        char at (size_t k) const noexcept                    { return k < size ? text[k] : 0; }
        bool startsWith (size_t k, const char* s) const noexcept
        {
            const auto n = std::strlen (s);
            return k + n <= size && std::memcmp (text + k, s, n) == 0;
        }

        static bool isSpace (char c) noexcept               { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        void skipSpace() noexcept                            { while (i < size && isSpace (text[i])) ++i; }

        bool budget (size_t bytes) noexcept
        {
            added += bytes;
            return added <= KvXmlFile::maxAddedBytes;
        }

        /** JUCE's text gets the document's text up to 'start', then the replacement for what lies
            between 'start' and 'end'. Outside the element (in the subset) nothing is copied. */
        void replace (size_t start, size_t end, const char* replacement, size_t length)
        {
            if (copied == notCopying)
                return;

            juceText.append (text + copied, start - copied);
            juceText.append (replacement, length);
            copied = end;
        }

        void copyUpTo (size_t end)                           { replace (end, end, "", 0); }

        /** Where JUCE's text stands, to take back the edits made after it. */
        struct Mark
        {
            size_t textSize, copied;
        };

        Mark mark() const noexcept                           { return { juceText.size(), copied }; }
        void restore (Mark m)                                { juceText.resize (m.textSize); copied = m.copied; }

        /** Steps past the first 'close' at or after k; false when there is none. */
        bool skipPast (size_t k, const char* close) noexcept
        {
            const auto n = std::strlen (close);
            for (; k + n <= size; ++k)
            {
                if (std::memcmp (text + k, close, n) == 0)
                {
                    i = k + n;
                    return true;
                }
            }

            return false;
        }

        /** An XML name; nonAscii tells whether it has letters beyond ASCII. */
        bool readName (bool& nonAscii) noexcept
        {
            nonAscii = false;
            for (const auto start = i; i < size;)
            {
                const auto b = (juce::uint8) text[i];
                size_t length = 1;
                const auto c = b < 0x80 ? (juce::juce_wchar) b : decodeUtf8 (text + i, length);

                if (! (i == start ? isNameStartChar (c) : isNameChar (c)))
                    return i > start;

                nonAscii = nonAscii || c >= 0x80;
                i += length;
            }

            return false;
        }

        bool readName() noexcept
        {
            bool nonAscii = false;
            return readName (nonAscii);
        }
        /** A comment: "--" may stand in it only before its closing '>'. */
        bool readComment() noexcept
        {
            if (! skipPast (i + 4, "--") || at (i) != '>')
                return false;

            ++i;
            return true;
        }

        /** A processing instruction: a target name other than "xml" in any case (that is the XML
            declaration, only at the very start), then nothing or white space and any text. */
        bool readInstruction() noexcept
        {
            i += 2;
            const auto target = i;
            if (! readName())
                return false;

            if (i - target == 3 && (text[target] | 0x20) == 'x' && (text[target + 1] | 0x20) == 'm' && (text[target + 2] | 0x20) == 'l')
                return false;

            if (startsWith (i, "?>"))
            {
                i += 2;
                return true;
            }

            return isSpace (at (i)) && skipPast (i, "?>");
        }

        /** Comments, instructions and white space before or after the element. */
        bool readMisc() noexcept
        {
            if (startsWith (i, "<!--"))
                return readComment();

            if (startsWith (i, "<?"))
                return readInstruction();

            return false;
        }

        /** At white space before name="value" in the XML declaration: steps past it when it is there. */
        bool readPseudoAttribute (const char* name, Span& value) noexcept
        {
            auto k = i;
            while (isSpace (at (k)))
                ++k;

            if (k == i || ! startsWith (k, name))
                return false;

            for (k += std::strlen (name); isSpace (at (k));)
                ++k;
            if (at (k) != '=')
                return false;

            for (++k; isSpace (at (k));)
                ++k;
            const auto quote = at (k);
            if (quote != '"' && quote != '\'')
                return false;

            const auto* end = static_cast<const char*> (std::memchr (text + k + 1, quote, size - k - 1));
            if (end == nullptr)
                return false;

            value = { text + k + 1, (size_t) (end - text) - k - 1 };
            i = (size_t) (end - text) + 1;
            return true;
        }

        static bool equalsIgnoringCase (Span s, const char* expected) noexcept
        {
            return s.size == std::strlen (expected)
                && std::equal (s.data, s.data + s.size, expected, [] (char a, char b) { return (a | 0x20) == (b | 0x20); });
        }

        /** The declaration at the start of the document: a version, no encoding or UTF-8 (how
            every reader decodes the bytes), and whether the document says it stands alone. */
        bool readXmlDeclaration() noexcept
        {
            i = 5;
            Span version, encoding, standalone;
            // Any version, as expat takes it: it names no syntax that the readers would read otherwise.
            if (! readPseudoAttribute ("version", version))
                return false;

            if (readPseudoAttribute ("encoding", encoding) && ! equalsIgnoringCase (encoding, "UTF-8"))
                return false;

            if (readPseudoAttribute ("standalone", standalone))
            {
                const std::string answer (standalone.data, standalone.size);
                if (answer != "yes" && answer != "no")
                    return false;
                standaloneDocument = answer == "yes";
            }

            skipSpace();
            if (! startsWith (i, "?>"))
                return false;

            i += 2;
            return true;
        }

        /** i is at a quote: steps past the literal; false when it does not end. */
        bool skipLiteral() noexcept
        {
            const auto quote = text[i];
            const auto* end = static_cast<const char*> (std::memchr (text + i + 1, quote, size - i - 1));
            if (end == nullptr)
                return false;

            i = (size_t) (end - text) + 1;
            return true;
        }

        /** Steps past white space that must be there; false when there is none. */
        bool requireSpace() noexcept
        {
            if (! isSpace (at (i)))
                return false;

            skipSpace();
            return true;
        }

        /** A public identifier's literal: only the characters XML allows there. */
        bool readPublicLiteral() noexcept
        {
            const auto quote = at (i);
            if (quote != '"' && quote != '\'')
                return false;

            for (++i; i < size && text[i] != quote; ++i)
            {
                const auto c = text[i];
                if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '\r' || c == '\n'
                       || std::strchr ("-'()+,./:=?;!*#@$_%", c) != nullptr))
                    return false;
            }

            if (i == size)
                return false;

            ++i;
            return true;
        }

        /** SYSTEM and a literal, or PUBLIC and two literals (the second may be missing where a
            notation is declared): where a file outside the document lies, which is not read. */
        bool readExternalId (bool systemLiteralOptional) noexcept
        {
            if (startsWith (i, "SYSTEM"))
            {
                i += 6;
                return requireSpace() && (at (i) == '"' || at (i) == '\'') && skipLiteral();
            }

            if (! startsWith (i, "PUBLIC"))
                return false;

            i += 6;
            if (! requireSpace() || ! readPublicLiteral())
                return false;

            const auto afterPublic = i;
            skipSpace();
            if (i > afterPublic && (at (i) == '"' || at (i) == '\''))
                return skipLiteral();

            i = afterPublic;
            return systemLiteralOptional;
        }

        /** White space, then the declaration's '>'. */
        bool readDeclarationEnd() noexcept
        {
            skipSpace();
            if (at (i) != '>')
                return false;

            ++i;
            return true;
        }

        /** A name token: name characters, any first. */
        bool readNameToken() noexcept
        {
            const auto start = i;
            for (size_t length = 1; i < size; i += length)
            {
                const auto b = (juce::uint8) text[i];
                length = 1;
                if (! isNameChar (b < 0x80 ? (juce::juce_wchar) b : decodeUtf8 (text + i, length)))
                    break;
            }

            return i > start;
        }

        /** i is at '(': names or name tokens parted by '|', up to ')'. */
        bool readEnumeration (bool names) noexcept
        {
            for (++i;;)
            {
                skipSpace();
                if (! (names ? readName() : readNameToken()))
                    return false;

                skipSpace();
                const auto c = at (i++);
                if (c == ')')
                    return true;
                if (c != '|')
                    return false;
            }
        }

        /** What an element declared in the subset may hold: EMPTY, ANY, mixed content or a model
            of groups, read without recursion (groups may nest as deep as the text allows). */
        bool readContentSpecification()
        {
            if (startsWith (i, "EMPTY") || startsWith (i, "ANY"))
            {
                i += at (i) == 'E' ? 5u : 3u;
                return true;
            }

            if (at (i) != '(')
                return false;

            ++i;
            skipSpace();
            if (startsWith (i, "#PCDATA"))
            {
                i += 7;
                bool named = false;
                for (;;)
                {
                    skipSpace();
                    if (at (i) != '|')
                        break;

                    ++i;
                    skipSpace();
                    if (! readName())
                        return false;
                    named = true;
                }

                if (at (i) != ')')
                    return false;

                ++i;
                if (at (i) == '*')
                    ++i;
                else if (named)
                    return false;
                return true;
            }

            const auto skipSuffix = [this] { if (at (i) == '?' || at (i) == '*' || at (i) == '+') ++i; };
            std::vector<char> separators (1, 0);   // of each open group: none yet, '|' or ','

            for (;;)
            {
                skipSpace();
                if (at (i) == '(')
                {
                    ++i;
                    separators.push_back (0);
                    continue;
                }

                if (! readName())
                    return false;
                skipSuffix();

                for (bool nextParticle = false; ! nextParticle;)
                {
                    skipSpace();
                    const auto c = at (i++);
                    if (c == '|' || c == ',')
                    {
                        if (separators.back() != 0 && separators.back() != c)
                            return false;
                        separators.back() = c;
                        nextParticle = true;
                    }
                    else if (c == ')')
                    {
                        separators.pop_back();
                        skipSuffix();
                        if (separators.empty())
                            return true;
                    }
                    else
                    {
                        return false;
                    }
                }
            }
        }

        bool readElementDeclaration()
        {
            i += 9;
            return requireSpace() && readName() && requireSpace() && readContentSpecification() && readDeclarationEnd();
        }

        bool readNotationDeclaration() noexcept
        {
            i += 10;
            return requireSpace() && readName() && requireSpace() && readExternalId (true) && readDeclarationEnd();
        }

        /** The document type: its name, external identifier and internal subset, whose entity
            declarations and attribute defaults apply as a non-validating parser applies them. */
        bool readDocumentType()
        {
            i += 9;
            if (! requireSpace() || ! readName())
                return false;

            const auto afterName = i;
            skipSpace();
            if (i > afterName && (startsWith (i, "SYSTEM") || startsWith (i, "PUBLIC")))
            {
                if (! readExternalId (false))
                    return false;

                hasExternalSubset = true;
                skipSpace();
            }

            if (at (i) == '[')
            {
                ++i;
                if (! readInternalSubset())
                    return false;
            }

            return readDeclarationEnd();
        }

        /** Declarations up to the subset's ']'. A reference to a parameter entity is refused: after
            one, a non-validating parser applies no later declaration, and it could hold any. */
        bool readInternalSubset()
        {
            for (;;)
            {
                skipSpace();

                if (at (i) == ']')
                {
                    ++i;
                    return true;
                }

                bool ok = false;
                if (startsWith (i, "<!--"))
                    ok = readComment();
                else if (startsWith (i, "<?"))
                    ok = readInstruction();
                else if (startsWith (i, "<!ENTITY"))
                    ok = readEntityDeclaration();
                else if (startsWith (i, "<!ATTLIST"))
                    ok = readAttributeListDeclaration();
                else if (startsWith (i, "<!ELEMENT"))
                    ok = readElementDeclaration();
                else if (startsWith (i, "<!NOTATION"))
                    ok = readNotationDeclaration();

                if (! ok)
                    return false;
            }
        }

        /** i is at a literal's quote: the replacement text of an entity's value, with character
            references resolved and those to entities kept (they are expanded where used). */
        bool readEntityValue (std::string& replacement)
        {
            const auto quote = text[i++];

            while (i < size && text[i] != quote)
            {
                const auto c = text[i];

                if (c == '%')
                    return false;

                if (c == '&')
                {
                    const auto* semicolon = static_cast<const char*> (std::memchr (text + i, ';', size - i));
                    if (semicolon == nullptr)
                        return false;

                    const auto end = (size_t) (semicolon - text);
                    if (at (i + 1) == '#')
                    {
                        const auto code = characterReference (text + i + 2, end - i - 2);
                        if (code < 0)
                            return false;
                        appendUtf8 (replacement, (juce::juce_wchar) code);
                    }
                    else
                    {
                        bool nonAscii = false;
                        if (! isXmlName (text + i + 1, end - i - 1, nonAscii))
                            return false;
                        replacement.append (text + i, end + 1 - i);
                    }

                    i = end + 1;
                    continue;
                }

                if (c == '\r')
                {
                    replacement += '\n';
                    i += at (i + 1) == '\n' ? 2u : 1u;
                    continue;
                }

                replacement += c;
                ++i;
            }

            if (i == size)
                return false;

            ++i;
            return true;
        }

        bool readEntityDeclaration()
        {
            i += 8;
            if (! requireSpace())
                return false;

            // A parameter entity is only used by a reference, which is refused: its value is read and dropped.
            const bool parameter = at (i) == '%';
            if (parameter && (++i, ! requireSpace()))
                return false;

            const auto nameStart = i;
            if (! readName())
                return false;

            const std::string name (text + nameStart, i - nameStart);
            if (! requireSpace())
                return false;

            Entity entity;
            if (at (i) == '"' || at (i) == '\'')
            {
                if (! readEntityValue (entity.replacement))
                    return false;
            }
            else
            {
                if (! readExternalId (false))
                    return false;

                entity.external = true;
                const auto afterId = i;
                skipSpace();
                if (i > afterId && startsWith (i, "NDATA") && ! parameter)
                {
                    i += 5;
                    if (! requireSpace() || ! readName())
                        return false;
                    entity.unparsed = true;
                }
            }

            if (! readDeclarationEnd())
                return false;

            if (! parameter)
                entities.emplace (name, std::move (entity));   // the first declaration binds
            return true;
        }

        bool readAttributeListDeclaration()
        {
            i += 9;
            if (! requireSpace())
                return false;
            const auto elementStart = i;
            if (! readName())
                return false;

            auto& element = elementDeclarations[std::string (text + elementStart, i - elementStart)];

            for (;;)
            {
                const auto before = i;
                skipSpace();
                if (at (i) == '>')
                {
                    ++i;
                    return true;
                }

                const auto nameStart = i;
                if (i == before || ! readName() || ! isSpace (at (i)))
                    return false;

                AttributeDeclaration declaration;
                declaration.name = { text + nameStart, i - nameStart };
                skipSpace();

                // The type: CDATA, a tokenised type, NOTATION (names) or an enumeration (name tokens).
                bool notation = false;
                if (at (i) == '(')
                {
                    declaration.isCdata = false;
                }
                else
                {
                    const auto typeStart = i;
                    while (i < size && text[i] >= 'A' && text[i] <= 'Z')
                        ++i;

                    const std::string type (text + typeStart, i - typeStart);
                    static const char* const types[] = { "CDATA", "ID", "IDREF", "IDREFS", "ENTITY", "ENTITIES", "NMTOKEN", "NMTOKENS", "NOTATION" };
                    if (std::find_if (std::begin (types), std::end (types), [&] (const char* t) { return type == t; }) == std::end (types)
                         || ! isSpace (at (i)))
                        return false;

                    declaration.isCdata = type == "CDATA";
                    notation = type == "NOTATION";
                    skipSpace();
                    if (notation && at (i) != '(')
                        return false;
                }

                if (at (i) == '(' && ! (readEnumeration (notation) && requireSpace()))
                    return false;

                // The default.
                if (startsWith (i, "#REQUIRED") || startsWith (i, "#IMPLIED"))
                {
                    i += at (i + 1) == 'R' ? 9u : 8u;
                }
                else
                {
                    if (startsWith (i, "#FIXED"))
                    {
                        i += 6;
                        if (! isSpace (at (i)))
                            return false;
                        skipSpace();
                    }

                    if (at (i) != '"' && at (i) != '\'')
                        return false;

                    bool computed = false;
                    if (! readAttributeValue (declaration.isCdata, declaration.value, computed))
                        return false;
                    declaration.hasDefault = true;
                }

                // The first declaration of an attribute binds.
                if (element.index.emplace (std::string (declaration.name.data, declaration.name.size), element.attributes.size()).second)
                {
                    if (declaration.hasDefault)
                        element.defaulted.push_back (element.attributes.size());
                    element.attributes.push_back (std::move (declaration));
                }
            }
        }

        bool readProlog()
        {
            if (startsWith (0, "<?xml") && isSpace (at (5)) && ! readXmlDeclaration())
                return false;

            for (bool seenDocumentType = false;;)
            {
                skipSpace();

                if (startsWith (i, "<!DOCTYPE") && ! seenDocumentType)
                {
                    seenDocumentType = true;
                    if (! readDocumentType())
                        return false;
                }
                else if (at (i) == '<' && (at (i + 1) & 0x80 || isAsciiNameStart ((juce::uint8) at (i + 1))))
                {
                    rootStart = i;
                    copied = rootStart;
                    return true;
                }
                else if (! readMisc())
                {
                    return false;
                }
            }
        }

        bool readEpilog()
        {
            for (;;)
            {
                skipSpace();
                if (i == size)
                    return true;

                if (! readMisc())
                    return false;
            }
        }

        /** Appends the replacement text of the entity, read as it is read where it is referenced
            (in a value tabs and line breaks become spaces), with the entities it refers to in
            turn. Each replacement text counts against the bound each time it is used. False for
            a reference to itself, to an entity not declared (but where the DTD lies outside), to
            one outside the document in a value or unparsed, for markup, and past the bound. */
        bool expand (const std::string& name, bool inValue, std::string& out)
        {
            struct Frame { Entity* entity; size_t position; };
            std::vector<Frame> stack;

            // An entity in a file of its own is left unread in content, as XML parsers do that do
            // not read such files, and so is one the document does not declare when its DTD lies
            // in such a file (the declaration may be there), unless it says it stands alone.
            const auto open = [&] (const std::string& n)
            {
                const auto found = entities.find (n);
                if (found == entities.end())
                    return hasExternalSubset && ! standaloneDocument;

                auto& entity = found->second;
                if (entity.unparsed || entity.open || (entity.external && inValue))
                    return false;

                if (entity.external)
                    return true;

                if (! budget (entity.replacement.size()))
                    return false;

                entity.open = true;
                stack.push_back ({ &entity, 0 });
                return true;
            };

            if (! open (name))
                return false;

            while (! stack.empty())
            {
                auto& frame = stack.back();
                const auto& replacement = frame.entity->replacement;

                if (frame.position == replacement.size())
                {
                    frame.entity->open = false;
                    stack.pop_back();
                    continue;
                }

                const auto c = replacement[frame.position];
                if (c == '<')
                    return false;

                if (c != '&')
                {
                    out += inValue && (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
                    ++frame.position;
                    continue;
                }

                const auto semicolon = replacement.find (';', frame.position);
                if (semicolon == std::string::npos)
                    return false;

                const auto* reference = replacement.data() + frame.position + 1;
                const auto length = semicolon - frame.position - 1;
                frame.position = semicolon + 1;

                if (length > 0 && reference[0] == '#')
                {
                    const auto code = characterReference (reference + 1, length - 1);
                    if (code < 0)
                        return false;
                    appendUtf8 (out, (juce::juce_wchar) code);
                }
                else if (auto* predefined = predefinedEntity (reference, length))
                {
                    out += predefined;
                }
                else
                {
                    bool nonAscii = false;
                    if (! isXmlName (reference, length, nonAscii) || ! open (std::string (reference, length)))
                        return false;
                }
            }

            return true;
        }

        /** In a value, JUCE's text gets the character a reference at 'start' stands for (no longer
            than the reference): JUCE's parser grows a value by its exact size for each reference
            it reads there, which is quadratic. An ampersand and the value's quote stay references,
            and a value with more than a few of them is set by the reader. */
        void writeLiterally (size_t start, const std::string& character)
        {
            if (character != "&" && character[0] != valueQuote)
                replace (start, i, character.data(), character.size());
            else
                ++referencesKept;
        }

        /** i is at '&': one of the five named references, a character reference to a code point
            (JUCE's parser reads lone surrogates back as written), or an entity of the internal
            subset. What it stands for is appended to value; in content, an entity's text is
            written escaped into JUCE's text, and one in an external file is skipped as XML
            parsers do that do not read it. In a value the character is written as it is, in
            content a reference with more digits than JUCE reads is written shorter. */
        bool readReference (std::string& value, bool inValue, bool& computed)
        {
            const auto start = i++;
            const auto* semicolon = static_cast<const char*> (std::memchr (text + i, ';', size - i));
            if (semicolon == nullptr)
                return false;

            const auto end = (size_t) (semicolon - text);
            if (auto* predefined = predefinedEntity (text + i, end - i))
            {
                value += predefined;
                i = end + 1;
                if (inValue)
                    writeLiterally (start, predefined);
                return true;
            }

            if (at (i) != '#')
            {
                // An entity the internal subset declares, or one left unread (see expand).
                if (! readName() || i != end)
                    return false;

                const std::string name (text + start + 1, end - start - 1);
                ++i;
                std::string expansion;
                if (! expand (name, inValue, expansion))
                    return false;

                // Nothing for JUCE to read: an empty entity, or one left unread.
                if (expansion.empty())
                {
                    replace (start, i, "", 0);
                    return true;
                }

                if (inValue)
                {
                    value += expansion;
                    computed = true;
                    return true;
                }

                std::string escaped;
                escaped.reserve (expansion.size());
                for (auto c : expansion)
                    escaped += c == '&' ? "&amp;" : (c == '<' ? "&lt;" : std::string (1, c));

                replace (start, i, escaped.data(), escaped.size());
                return true;
            }

            const bool hex = at (++i) == 'x';
            const auto code = characterReference (text + i, end - i);
            i = end + 1;
            if (code < 0)
                return false;

            std::string character;
            appendUtf8 (character, (juce::juce_wchar) code);
            value += character;

            if (inValue)
            {
                writeLiterally (start, character);
                return true;
            }

            constexpr size_t maxDecimalDigits = 12, maxHexDigits = 8;
            if (end - start - 2 - (hex ? 1 : 0) > (hex ? maxHexDigits : maxDecimalDigits))
            {
                // At most 10 bytes, for at least 13.
                const auto shorter = "&#x" + juce::String::toHexString ((int) code).toStdString() + ";";
                replace (start, i, shorter.data(), shorter.size());
            }

            return true;
        }

        /** i is at a value's quote: the value as XML reads it (references resolved, tabs and line
            breaks as spaces, and for a declared type other than CDATA, spaces trimmed and runs of
            them made one). computed: JUCE would not read it so. */
        bool readAttributeValue (bool isCdata, std::string& value, bool& computed)
        {
            const auto quote = text[i++];
            valueQuote = quote;
            referencesKept = 0;
            computed = ! isCdata;

            while (i < size && text[i] != quote)
            {
                const auto c = text[i];

                if (c == '&')
                {
                    if (! readReference (value, true, computed))
                        return false;

                    continue;
                }

                // XML reads tabs and line breaks in a value as spaces (a CR LF pair as one).
                if (c == '\t' || c == '\n' || c == '\r')
                {
                    const auto end = (c == '\r' && at (i + 1) == '\n') ? i + 2 : i + 1;
                    replace (i, end, " ", 1);
                    value += ' ';
                    i = end;
                    continue;
                }

                value += c;
                ++i;
            }

            if (i == size)
                return false;

            ++i;
            computed = computed || referencesKept > KvXmlFile::maxReferencesInAValue;

            if (! isCdata)
            {
                std::string collapsed;
                for (auto c : value)
                    if (c != ' ' || (! collapsed.empty() && collapsed.back() != ' '))
                        collapsed += c;
                if (! collapsed.empty() && collapsed.back() == ' ')
                    collapsed.pop_back();
                value.swap (collapsed);
            }

            return true;
        }

        /** i is after the element's name: its attributes up to '>' or "/>", then those the
            internal subset gives a default. An element with an attribute JUCE cannot read as XML
            does is given to JUCE without attributes, and all of its attributes are set later. */
        bool readTag (size_t nameStart, size_t nameEnd, bool nameBeyondAscii, bool& isEmpty)
        {
            const auto declared = elementDeclarations.find (std::string (text + nameStart, nameEnd - nameStart));
            auto* declarations = declared != elementDeclarations.end() ? &declared->second : nullptr;
            const auto element = elementsStarted++;
            copyUpTo (nameEnd);
            const auto afterName = mark();
            const auto firstAttribute = attributeMends.size();
            const auto firstValue = attributeValues.size();
            bool setsAttributes = false;
            size_t numAttributes = 0;
            std::string value;

            tagNames.clear();
            if (! addName ({ text + nameStart, nameEnd - nameStart }))
                return false;

            bool namesFit = true;
            const auto keep = [&] (Span name, const std::string& v)
            {
                namesFit = addName (name) && namesFit;
                attributeMends.push_back ({ name, attributeValues.size(), v.size() });
                attributeValues += v;
                ++numAttributes;
            };

            for (;;)
            {
                const auto before = i;
                skipSpace();

                const auto tagEnd = i;
                if (startsWith (i, "/>") || at (i) == '>')
                {
                    isEmpty = at (i) == '/';
                    i += isEmpty ? 2 : 1;

                    if (! namesDiffer (tagNames))
                        return false;

                    if (declarations != nullptr)
                    {
                        for (auto k : declarations->defaulted)
                        {
                            auto& d = declarations->attributes[k];
                            if (d.givenIn == element + 1)
                                continue;

                            // As if written: the name, '=', the value in quotes.
                            if (! budget (d.name.size + d.value.size() + 3))
                                return false;

                            keep (d.name, d.value);
                            setsAttributes = true;
                        }
                    }

                    if (! namesFit)
                        return false;

                    if (! setsAttributes)
                    {
                        attributeMends.resize (firstAttribute);
                        attributeValues.resize (firstValue);
                        numAttributesGiven += (int) numAttributes;
                        if (nameBeyondAscii)
                            elementMends.push_back ({ element, { text + nameStart, nameEnd - nameStart }, false, 0, 0 });
                        return true;
                    }

                    setAttributeCost += numAttributes * numAttributes;
                    if (setAttributeCost > KvXmlFile::maxSetAttributeCost)
                        return false;

                    // JUCE gets the name (or its stand-in) and the tag's end, nothing between.
                    restore (afterName);
                    if (copied != notCopying)
                        copied = tagEnd;

                    elementMends.push_back ({ element, { nameBeyondAscii ? text + nameStart : nullptr, nameBeyondAscii ? nameEnd - nameStart : 0 },
                                              true, firstAttribute, numAttributes });
                    return true;
                }

                // A name must be parted from the tag's name or the value before it.
                const auto attributeStart = i;
                bool nonAscii = false;
                if (i == before || ! readName (nonAscii))
                    return false;

                const Span name { text + attributeStart, i - attributeStart };
                setsAttributes = setsAttributes || nonAscii;
                tagNames.push_back (name);

                skipSpace();
                if (at (i) != '=')
                    return false;

                ++i;
                skipSpace();
                if (at (i) != '"' && at (i) != '\'')
                    return false;

                bool isCdata = true;
                if (declarations != nullptr)
                {
                    const auto found = declarations->index.find (std::string (name.data, name.size));
                    if (found != declarations->index.end())
                    {
                        auto& d = declarations->attributes[found->second];
                        isCdata = d.isCdata;
                        d.givenIn = element + 1;
                    }
                }

                value.clear();
                bool computed = false;
                if (! readAttributeValue (isCdata, value, computed))
                    return false;

                setsAttributes = setsAttributes || computed;
                keep (name, value);
                if (! namesFit)
                    return false;
            }
        }

        /** After an instruction inside an element JUCE's parser steps over white space,
            comments and instructions, and loops for ever when text follows. */
        bool markupFollows() noexcept
        {
            // Instructions in one run share the answer: each is looked past once.
            if (i <= markupCheckedUpTo)
                return true;

            for (auto k = i; k < size;)
            {
                const auto c = text[k];
                if (juce::CharacterFunctions::isWhitespace (c))
                {
                    ++k;
                    continue;
                }

                const char* close = startsWith (k, "<!--") ? "-->" : (startsWith (k, "<?") ? "?>" : nullptr);
                if (close == nullptr)
                {
                    markupCheckedUpTo = k;
                    return c == '<';
                }

                const auto n = std::strlen (close);
                auto end = k + 2;
                while (end + n <= size && std::memcmp (text + end, close, n) != 0)
                    ++end;

                k = end + n;
            }

            return false;
        }

        /** The root element and everything inside it, up to its end tag. */
        bool readElements()
        {
            for (;;)
            {
                // At '<' followed by a name start: an element's start tag.
                const auto nameStart = ++i;
                bool nonAscii = false;
                if (! readName (nonAscii))
                    return false;
                const auto nameEnd = i;
                if (nonAscii)
                    replace (nameStart, nameEnd, standInName, std::strlen (standInName));

                if (openNames.size() >= (size_t) KvXmlFile::maxDepth)
                    return false;

                bool isEmpty = false;
                if (! readTag (nameStart, nameEnd, nonAscii, isEmpty))
                    return false;

                if (! isEmpty)
                    openNames.emplace_back (nameStart, nameEnd);

                for (;;)
                {
                    if (openNames.empty())
                    {
                        rootEnd = i;
                        return true;
                    }

                    if (! readContent())
                        return false;

                    if (! startsWith (i, "</"))
                        break;   // another start tag

                    // The end tag names the element it closes (JUCE looks only for its '>').
                    const auto [openStart, openEnd] = openNames.back();
                    const auto nameLength = openEnd - openStart;
                    i += 2;
                    const auto closeStart = i;

                    if (! readName() || i - closeStart != nameLength
                         || std::memcmp (text + openStart, text + closeStart, nameLength) != 0)
                        return false;

                    skipSpace();
                    if (at (i) != '>')
                        return false;

                    ++i;
                    openNames.pop_back();
                }
            }
        }

        /** Text, references, comments, CDATA sections and instructions up to the next start or
            end tag. */
        bool readContent()
        {
            std::string unused;
            bool computed = false;

            while (i < size)
            {
                const auto c = text[i];

                if (c == '&')
                {
                    unused.clear();
                    if (! readReference (unused, false, computed))
                        return false;
                }
                else if (c != '<')
                {
                    // "]]>" ends only a CDATA section.
                    if (c == ']' && startsWith (i, "]]>"))
                        return false;
                    ++i;
                }
                else if (startsWith (i, "<!--"))
                {
                    if (! readComment())
                        return false;
                }
                else if (startsWith (i, "<![CDATA["))
                {
                    if (! skipPast (i + 9, "]]>"))
                        return false;
                }
                else if (startsWith (i, "<?"))
                {
                    if (! readInstruction() || ! markupFollows())
                        return false;
                }
                else
                {
                    return startsWith (i, "</") || (at (i + 1) & 0x80) != 0 || isAsciiNameStart ((juce::uint8) at (i + 1));
                }
            }

            return false;
        }
    };
}

std::unique_ptr<juce::XmlElement> KvXmlFile::parseBytes (const void* data, size_t numBytes)
{
    ReadCost cost;
    return parseBytes (data, numBytes, cost);
}

std::unique_ptr<juce::XmlElement> KvXmlFile::parseBytes (const void* data, size_t numBytes, ReadCost& cost)
{
    cost = {};
    if (data == nullptr || numBytes == 0)
        return {};

    auto* bytes = static_cast<const char*> (data);
    if (auto* zero = static_cast<const char*> (std::memchr (bytes, 0, numBytes)))
        numBytes = (size_t) (zero - bytes);

    // A byte-order mark is legal at the start of a UTF-8 document.
    if (numBytes >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        numBytes -= 3;
    }

    cost.textBytes = numBytes;
    if (numBytes == 0 || numBytes > maxTextBytes)
        return {};

    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes))
        return {};

    XmlScan scan (bytes, numBytes);
    const bool scanned = scan.run();
    cost.addedBytes = scan.addedBytes();
    if (! scanned)
        return {};

    collectNamesOfEarlierReads (scan.namesInDocument());

    // JUCE's parser hands back what it read before a fault: after an error it notes (and goes on
    // past), and after a value without quotes, where it stops without one. Either way the values
    // after the fault would be lost, so only a document read whole counts.
    const auto& elementText = scan.elementText();
    cost.juceTextBytes = elementText.size();
    juce::XmlDocument document (juce::String::fromUTF8 (elementText.data(), (int) elementText.size()));
    auto element = document.getDocumentElement();

    if (element == nullptr || document.getLastParseError().isNotEmpty()
         || countAttributes (*element) != scan.attributesGiven() || ! scan.mend (*element))
        return {};

    return element;
}

void KvXmlFile::collectNamesOfEarlierReads (size_t namesAboutToBeRead)
{
    // JUCE keeps every element and attribute name in one sorted table and inserts each new one
    // in place; it drops the names no one holds only every 30 s. Names that earlier reads left
    // there would make every read cost more than the one before, so once reads have brought as
    // many names as one document may hold, the table is rid of those no longer held.
    static std::atomic<size_t> namesSinceCollection { 0 };

    if (namesSinceCollection.fetch_add (namesAboutToBeRead) + namesAboutToBeRead >= maxDistinctNames)
    {
        namesSinceCollection = 0;
        juce::StringPool::getGlobalPool().garbageCollect();
    }
}

std::unique_ptr<juce::XmlElement> KvXmlFile::parseFile (const juce::File& file)
{
    juce::MemoryBlock content;
    if (! KvRegularFile::read (file, maxDocumentBytes, content).wasOk())
        return {};

    return parseBytes (content.getData(), content.getSize());
}

int KvXmlFile::countAttributes (const juce::XmlElement& element)
{
    // Text is kept as elements without a tag; what they hold is no attribute.
    int count = element.isTextElement() ? 0 : element.getNumAttributes();

    for (auto* child : element.getChildIterator())
        count += countAttributes (*child);

    return count;
}

namespace
{
    constexpr juce::juce_wchar replacementCharacter = 0xfffd;

    bool isHighSurrogate (juce::juce_wchar c) noexcept   { return c >= 0xd800 && c <= 0xdbff; }
    bool isLowSurrogate (juce::juce_wchar c) noexcept    { return c >= 0xdc00 && c <= 0xdfff; }

    bool isXmlCharacter (juce::juce_wchar c) noexcept
    {
        return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xd7ff)
            || (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
    }

    bool isReadableCharacter (juce::juce_wchar c) noexcept
    {
        return c > 0 && c <= 0x10ffff;
    }

    juce::String replaced (const juce::String& text, bool (*keep) (juce::juce_wchar), bool joinSurrogates)
    {
        bool clean = true;
        for (auto p = text.getCharPointer(); ! p.isEmpty() && clean;)
            clean = keep (p.getAndAdvance());

        if (clean)
            return text;

        juce::MemoryOutputStream result (text.getNumBytesAsUTF8() + 16);

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            auto c = p.getAndAdvance();

            if (joinSurrogates && isHighSurrogate (c) && isLowSurrogate (*p))
                c = 0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00);

            result.appendUTF8Char (keep (c) ? c : replacementCharacter);
        }

        return result.toUTF8();
    }
}

juce::String KvXmlFile::withXmlCharacters (const juce::String& text)
{
    return replaced (text, isXmlCharacter, true);
}

juce::String KvXmlFile::withReadableCharacters (const juce::String& text)
{
    return replaced (text, isReadableCharacter, false);
}

juce::Result KvXmlFile::writeDocument (const juce::XmlElement& element, const juce::File& file)
{
    // JUCE's own file writer takes a short write (a full disk) as success and renames the
    // truncated file over the good one: the text is made in memory and written with checks.
    // A text longer than the readers take is not written at all: no one could open it.
    juce::MemoryBlock text;
    KvXmlWriter::Options options;
    options.maxBytes = maxTextBytes;
    if (! KvXmlWriter::toMemory (element, text, options).complete)
        return juce::Result::fail ("the document would be larger than " + juce::String (maxTextBytes / 1024) + " KiB, more than can be read back");

    return KvRegularFile::replace (file, text.getData(), text.getSize());
}
