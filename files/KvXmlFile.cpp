#include "KvXmlFile.h"
#include "KvRegularFile.h"
#include "KvXmlWriter.h"
#include "KvUtf8Name.h"
#include <algorithm>
#include <atomic>
#include <cstring>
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

    /** The element tree as JUCE's parser is to build it, in document order, as tagged records:
        each element's start with its name, each attribute JUCE is given with its name and value
        (in order), each text, each end; each a tag, then (but for an end) a length and that many
        bytes. The reader makes it as it writes JUCE's text, and the element JUCE returns is
        compared with it byte for byte. At most a few bytes more than JUCE's text for each tag,
        attribute and text. */
    class TreeRecord
    {
    public:
        void startElement (const char* name, size_t nameSize)   { add ('<', name, nameSize); }
        void endElement()                                        { bytes += '>'; }
        void text (const char* data, size_t size)                { add ('"', data, size); }

        void attribute (const char* name, size_t nameSize, const char* value, size_t valueSize)
        {
            add ('=', name, nameSize);
            add ('\'', value, valueSize);
        }

        /** Made, it keeps no room to grow while JUCE builds its element. */
        void close()                                             { bytes.shrink_to_fit(); }

        /** Whether JUCE's element is the tree recorded: walked without recursion (the reader runs
            on whatever stack the host gives it), compared as it goes. JUCE's element reaches its
            attributes only by index, each from the first; a NamedValueSet takes them all in one
            pass, but reads a value as binary when its name begins with "base64:", which the reader
            never gives JUCE: one is a tree apart. */
        bool matches (const juce::XmlElement& root) const
        {
            size_t position = 0;
            const auto next = [&] (char tag, const juce::String& s)
            {
                char head[maxHeaderBytes];
                const auto size = s.getNumBytesAsUTF8();
                const auto headSize = header (tag, size, head);
                const auto left = bytes.size() - position;
                if (left < headSize || left - headSize < size
                     || std::memcmp (bytes.data() + position, head, headSize) != 0
                     || std::memcmp (bytes.data() + position + headSize, s.toRawUTF8(), size) != 0)
                    return false;

                position += headSize + size;
                return true;
            };

            juce::NamedValueSet attributes;
            const auto start = [&] (const juce::XmlElement& element)
            {
                if (! next ('<', element.getTagName()))
                    return false;

                attributes.setFromXmlAttributes (element);
                for (auto& a : attributes)
                    if (a.value.isBinaryData() || ! next ('=', a.name.toString()) || ! next ('\'', a.value.toString()))
                        return false;

                return true;
            };

            if (! start (root))
                return false;

            std::vector<const juce::XmlElement*> nextChild { root.getFirstChildElement() };
            while (! nextChild.empty())
            {
                const auto* child = nextChild.back();
                if (child == nullptr)
                {
                    nextChild.pop_back();
                    if (position == bytes.size() || bytes[position++] != '>')
                        return false;
                    continue;
                }

                nextChild.back() = child->getNextElement();
                if (child->isTextElement())
                {
                    if (! next ('"', child->getText()))
                        return false;
                    continue;
                }

                if (! start (*child))
                    return false;
                nextChild.push_back (child->getFirstChildElement());
            }

            return position == bytes.size();
        }

    private:
        static constexpr size_t maxHeaderBytes = 1 + (sizeof (size_t) * 8 + 6) / 7;

        /** The tag, then the length, seven bits a byte, the last without its top bit. */
        static size_t header (char tag, size_t size, char* out) noexcept
        {
            size_t n = 0;
            out[n++] = tag;
            for (;; size >>= 7)
            {
                out[n++] = (char) ((size & 0x7f) | (size > 0x7f ? 0x80 : 0));
                if (size <= 0x7f)
                    return n;
            }
        }

        void add (char tag, const char* data, size_t size)
        {
            char head[maxHeaderBytes];
            bytes.append (head, header (tag, size, head));
            bytes.append (data, size);
        }

        std::string bytes;
    };

    const char* predefinedEntity (const char* p, size_t n) noexcept
    {
        static const char* const names[][2] = { { "amp", "&" }, { "lt", "<" }, { "gt", ">" }, { "quot", "\"" }, { "apos", "'" } };
        for (auto& [name, text] : names)
            if (std::strlen (name) == n && std::memcmp (name, p, n) == 0)
                return text;
        return nullptr;
    }

    /** Reads a document's bytes as XML does, as far as the plug-in's readers need it, and writes
        the element anew for JUCE's parser: start and end tags, attributes and text, each in one
        spelling that JUCE's parser reads exactly as written. Nothing of the document's own markup
        reaches JUCE (no comment, instruction, CDATA section, declaration or reference it would
        read on its own), so the two cannot disagree on what a byte is. JUCE's parser is laxer
        than XML in some places and wrong in others (it loops for ever on an instruction followed
        by text inside an element, and ends names at letters beyond ASCII in the C locale), and
        it grows a value by its exact size for each reference it reads there. So an element's name
        beyond ASCII goes to JUCE as a stand-in, and the attributes of an element that has a name
        beyond ASCII or beginning with "base64:" (see TreeRecord::matches), or a value that needs
        more than a few references, not at all: both are set, by position, in the element JUCE
        returns. What JUCE is given is at most five bytes for each byte of the document and of
        what its internal subset adds. */
    class XmlScan
    {
    public:
        XmlScan (const char* bytes, size_t numBytes) : text (bytes), size (numBytes) {}

        /** False when the text is refused. */
        bool run()
        {
            if (! (readProlog() && readElements() && readEpilog() && keepDifferentNames()))
                return false;

            tree.close();
            return true;
        }

        /** The root element as written for JUCE's parser. */
        std::string takeElementText() noexcept              { return std::move (juceText); }

        /** Bytes the internal subset added: entity texts and defaults. */
        size_t addedBytes() const noexcept                  { return added; }

        /** Element and attribute names read, each time it stands (defaults included). */
        size_t namesInDocument() const noexcept             { return namesRead; }

        /** The tree JUCE's parser is to build of the element's text. */
        const TreeRecord& treeGiven() const noexcept        { return tree; }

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
        size_t size, i = 0, added = 0;
        struct OpenElement
        {
            size_t nameStart, nameEnd;
            bool beyondAscii;
        };

        std::vector<OpenElement> openNames;   // the elements not yet closed
        size_t elementsStarted = 0, setAttributeCost = 0, namesRead = 0;
        TreeRecord tree;
        bool hasExternalSubset = false, standaloneDocument = false;

        // The element as written for JUCE, and the text of the element being read that is not yet in it.
        std::string juceText, content;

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

        /** The text read since the last tag, as JUCE's parser reads it back. Text of XML white
            space alone is dropped, and nothing else: JUCE drops text of what iswspace calls white
            space, which depends on the locale (U+3000 and U+2028 among them in a UTF-8 one) and
            holds vertical tab and form feed in every locale, and skips such characters before a
            tag. So it is parsed keeping every text, and a text that starts with anything but a
            visible ASCII character starts with a reference, where JUCE's skipping stops. '<' and
            '&' are written as references too, and so is a carriage return (which only a
            reference or an entity brings here): JUCE reads one as it stands as a line feed. */
        void writeContent()
        {
            if (content.find_first_not_of (" \t\r\n") == std::string::npos)
            {
                content.clear();
                return;
            }

            tree.text (content.data(), content.size());

            size_t start = 0;
            if (const auto first = (juce::uint8) content[0]; first <= ' ' || first >= 0x7f)
            {
                const auto c = decodeUtf8 (content.data(), start);
                juceText += "&#" + std::to_string (c) + ";";
            }

            for (auto k = start; k < content.size(); ++k)
            {
                const auto c = content[k];
                if (c == '&')        juceText += "&amp;";
                else if (c == '<')   juceText += "&lt;";
                else if (c == '\r')  juceText += "&#13;";
                else                 juceText += c;
            }

            content.clear();
        }

        /** The references a value needs in JUCE's text: its ampersands, and the quotes of the
            kind it holds fewer of, which then encloses it. */
        static size_t referencesNeeded (const char* value, size_t valueSize, char& quote) noexcept
        {
            const auto count = [=] (char c) { return (size_t) std::count (value, value + valueSize, c); };
            const auto doubleQuotes = count ('"'), singleQuotes = count ('\'');
            quote = doubleQuotes > singleQuotes ? '\'' : '"';
            return count ('&') + std::min (doubleQuotes, singleQuotes);
        }

        /** name="value" for JUCE: every character as it stands but the ampersands and the quote. */
        void writeAttribute (Span name, const char* value, size_t valueSize)
        {
            char quote = '"';
            referencesNeeded (value, valueSize, quote);
            juceText += ' ';
            juceText.append (name.data, name.size);
            juceText += '=';
            juceText += quote;
            for (size_t k = 0; k < valueSize; ++k)
            {
                const auto c = value[k];
                if (c == '&')          juceText += "&amp;";
                else if (c == quote)   juceText += quote == '"' ? "&#34;" : "&#39;";
                else                   juceText += c;
            }
            juceText += quote;
        }

        /** A name whose value the check after parsing would take from JUCE as binary (see TreeRecord::matches). */
        static bool isReadAsBinary (Span name) noexcept
        {
            static constexpr char prefix[] = "base64:";
            return name.size >= sizeof (prefix) - 1 && std::memcmp (name.data, prefix, sizeof (prefix) - 1) == 0;
        }

        /** An element's name for JUCE: itself, or the stand-in for one beyond ASCII. */
        Span juceName (size_t nameStart, size_t nameEnd, bool beyondAscii) const noexcept
        {
            return beyondAscii ? Span { standInName, std::strlen (standInName) } : Span { text + nameStart, nameEnd - nameStart };
        }

        void writeName (size_t nameStart, size_t nameEnd, bool beyondAscii)
        {
            const auto name = juceName (nameStart, nameEnd, beyondAscii);
            juceText.append (name.data, name.size);
        }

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

            // Every value of the declaration is letters, digits, '.', '_' and '-', as expat reads it.
            const auto start = ++k;
            while (k < size && text[k] != quote)
            {
                const auto c = text[k++];
                if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'))
                    return false;
            }

            if (k == size)
                return false;

            value = { text + start, k - start };
            i = k + 1;
            return true;
        }

        static bool equalsIgnoringCase (Span s, const char* expected) noexcept
        {
            const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
            return s.size == std::strlen (expected)
                && std::equal (s.data, s.data + s.size, expected, [&] (char a, char b) { return lower (a) == lower (b); });
        }

        /** The declaration at the start of the document: a version, no encoding or UTF-8 (how
            every reader decodes the bytes), and whether the document says it stands alone. */
        bool readXmlDeclaration() noexcept
        {
            i = 5;
            Span version, encoding, standalone;
            // Any version of the characters a declaration's values take, as expat takes it: it
            // names no syntax that the readers would read otherwise.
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
        bool readEnumeration (bool ofNames) noexcept
        {
            for (++i;;)
            {
                skipSpace();
                if (! (ofNames ? readName() : readNameToken()))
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
                const bool enumerated = at (i) == '(';
                if (enumerated)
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

                // An enumeration stands in place of a type, or after NOTATION, nowhere else.
                if ((enumerated || notation) && ! (readEnumeration (notation) && requireSpace()))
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

                    // The references are expanded here, for every declaration (also one that
                    // does not bind, or that no element is given): what they add counts now, and
                    // the default, as written, again for each element given it.
                    if (! readAttributeValue (declaration.isCdata, declaration.value))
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

                // In content an entity's text is read as content, where "]]>" may not stand.
                auto& entity = found->second;
                if (entity.unparsed || entity.open || (entity.external && inValue)
                     || (! inValue && entity.replacement.find ("]]>") != std::string::npos))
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

        /** i is at '&': one of the five named references, a character reference to a code point
            (lone surrogates included, as earlier versions wrote them), or an entity of the internal
            subset (one a DTD in another file may declare is left unread, as XML parsers do that
            do not read it). What it stands for is appended to 'out'. */
        bool readReference (std::string& out, bool inValue)
        {
            const auto start = i++;
            const auto* semicolon = static_cast<const char*> (std::memchr (text + i, ';', size - i));
            if (semicolon == nullptr)
                return false;

            const auto end = (size_t) (semicolon - text);
            if (auto* predefined = predefinedEntity (text + i, end - i))
            {
                out += predefined;
                i = end + 1;
                return true;
            }

            if (at (i) != '#')
            {
                if (! readName() || i != end)
                    return false;

                ++i;
                return expand (std::string (text + start + 1, end - start - 1), inValue, out);
            }

            const auto code = characterReference (text + i + 1, end - i - 1);
            i = end + 1;
            if (code < 0)
                return false;

            appendUtf8 (out, (juce::juce_wchar) code);
            return true;
        }

        /** i is at a value's quote: the value as XML reads it (references resolved, tabs and line
            breaks as spaces, and for a declared type other than CDATA, spaces trimmed and runs of
            them made one). */
        bool readAttributeValue (bool isCdata, std::string& value)
        {
            const auto quote = text[i++];

            while (i < size && text[i] != quote)
            {
                const auto c = text[i];

                if (c == '&')
                {
                    if (! readReference (value, true))
                        return false;

                    continue;
                }

                // XML reads tabs and line breaks in a value as spaces (a CR LF pair as one).
                if (c == '\t' || c == '\n' || c == '\r')
                {
                    i += (c == '\r' && at (i + 1) == '\n') ? 2u : 1u;
                    value += ' ';
                    continue;
                }

                value += c;
                ++i;
            }

            if (i == size)
                return false;

            ++i;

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
            internal subset gives a default; then the start tag is written for JUCE. An element
            with an attribute JUCE cannot read as XML does (a name beyond ASCII, a value that needs
            many references) or that the check after parsing cannot take back as JUCE holds it (a
            name beginning with "base64:") is given to JUCE without attributes, and all of them are
            set later. */
        bool readTag (size_t nameStart, size_t nameEnd, bool nameBeyondAscii, bool& isEmpty)
        {
            const auto declared = elementDeclarations.find (std::string (text + nameStart, nameEnd - nameStart));
            auto* declarations = declared != elementDeclarations.end() ? &declared->second : nullptr;
            const auto element = elementsStarted++;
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
                char quote = '"';
                const auto beyondAscii = std::any_of (name.data, name.data + name.size, [] (char c) { return (c & 0x80) != 0; });
                setsAttributes = setsAttributes || beyondAscii || isReadAsBinary (name)
                              || referencesNeeded (v.data(), v.size(), quote) > (size_t) KvXmlFile::maxReferencesInAValue;
            };

            for (;;)
            {
                const auto before = i;
                skipSpace();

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
                        }
                    }

                    if (! namesFit)
                        return false;

                    juceText += '<';
                    writeName (nameStart, nameEnd, nameBeyondAscii);
                    const auto name = juceName (nameStart, nameEnd, nameBeyondAscii);
                    tree.startElement (name.data, name.size);

                    if (setsAttributes)
                    {
                        setAttributeCost += numAttributes * numAttributes;
                        if (setAttributeCost > KvXmlFile::maxSetAttributeCost)
                            return false;

                        elementMends.push_back ({ element, { nameBeyondAscii ? text + nameStart : nullptr, nameBeyondAscii ? nameEnd - nameStart : 0 },
                                                  true, firstAttribute, numAttributes });
                    }
                    else
                    {
                        for (auto a = attributeMends.begin() + (std::ptrdiff_t) firstAttribute; a != attributeMends.end(); ++a)
                        {
                            writeAttribute (a->name, attributeValues.data() + a->valueStart, a->valueSize);
                            tree.attribute (a->name.data, a->name.size, attributeValues.data() + a->valueStart, a->valueSize);
                        }

                        attributeValues.resize (firstValue);
                        attributeMends.resize (firstAttribute);
                        if (nameBeyondAscii)
                            elementMends.push_back ({ element, { text + nameStart, nameEnd - nameStart }, false, 0, 0 });
                    }

                    if (isEmpty)
                        tree.endElement();

                    juceText += isEmpty ? "/>" : ">";
                    return true;
                }

                // A name must be parted from the tag's name or the value before it.
                const auto attributeStart = i;
                if (i == before || ! readName())
                    return false;

                const Span name { text + attributeStart, i - attributeStart };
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
                if (! readAttributeValue (isCdata, value))
                    return false;

                keep (name, value);
                if (! namesFit)
                    return false;
            }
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

                if (openNames.size() >= (size_t) KvXmlFile::maxDepth)
                    return false;

                writeContent();
                bool isEmpty = false;
                if (! readTag (nameStart, nameEnd, nonAscii, isEmpty))
                    return false;

                if (! isEmpty)
                    openNames.push_back ({ nameStart, nameEnd, nonAscii });

                for (;;)
                {
                    if (openNames.empty())
                        return true;

                    if (! readContent())
                        return false;

                    if (! startsWith (i, "</"))
                        break;   // another start tag

                    // The end tag names the element it closes.
                    const auto open = openNames.back();
                    const auto nameLength = open.nameEnd - open.nameStart;
                    i += 2;
                    const auto closeStart = i;

                    if (! readName() || i - closeStart != nameLength
                         || std::memcmp (text + open.nameStart, text + closeStart, nameLength) != 0)
                        return false;

                    skipSpace();
                    if (at (i) != '>')
                        return false;

                    ++i;
                    openNames.pop_back();

                    writeContent();
                    tree.endElement();
                    juceText += "</";
                    writeName (open.nameStart, open.nameEnd, open.beyondAscii);
                    juceText += '>';
                }
            }
        }

        /** Text, references, comments, CDATA sections and instructions up to the next start or
            end tag; the text they make is kept for JUCE, with line ends as XML reads them. */
        bool readContent()
        {
            const auto appendText = [this] (size_t start, size_t end)
            {
                for (auto k = start; k < end; ++k)
                {
                    if (text[k] != '\r')
                        content += text[k];
                    else if (k + 1 == end || text[k + 1] != '\n')
                        content += '\n';
                }
            };

            while (i < size)
            {
                const auto c = text[i];

                if (c == '&')
                {
                    if (! readReference (content, false))
                        return false;
                }
                else if (c != '<')
                {
                    // Up to the next markup; "]]>" ends only a CDATA section.
                    auto end = i;
                    while (end < size && text[end] != '<' && text[end] != '&')
                    {
                        if (text[end] == ']' && startsWith (end, "]]>"))
                            return false;
                        ++end;
                    }

                    appendText (i, end);
                    i = end;
                }
                else if (startsWith (i, "<!--"))
                {
                    if (! readComment())
                        return false;
                }
                else if (startsWith (i, "<![CDATA["))
                {
                    const auto start = i + 9;
                    if (! skipPast (start, "]]>"))
                        return false;
                    appendText (start, i - 3);
                }
                else if (startsWith (i, "<?"))
                {
                    if (! readInstruction())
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
    return read (data, numBytes, cost, nullptr);
}

std::unique_ptr<juce::XmlElement> KvXmlFile::parseBytesWithJuceTextChanged (const void* data, size_t numBytes,
                                                                           const std::function<void (std::string&)>& change)
{
    ReadCost cost;
    return read (data, numBytes, cost, &change);
}

std::unique_ptr<juce::XmlElement> KvXmlFile::read (const void* data, size_t numBytes, ReadCost& cost,
                                                  const std::function<void (std::string&)>* changeJuceText)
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

    // UTF-8 as XML decodes it, but for encoded surrogates, which other programs write for lone ones.
    if (! KvUtf8Name::isValid (bytes, numBytes, KvUtf8Name::EncodedSurrogates::taken))
        return {};

    XmlScan scan (bytes, numBytes);
    const bool scanned = scan.run();
    cost.addedBytes = scan.addedBytes();
    if (! scanned)
        return {};

    collectNamesOfEarlierReads (scan.namesInDocument());

    auto elementText = scan.takeElementText();
    if (changeJuceText != nullptr)
        (*changeJuceText) (elementText);

    cost.juceTextBytes = elementText.size();
    juce::XmlDocument document (juce::String::fromUTF8 (elementText.data(), (int) elementText.size()));
    // JUCE's parser reads its own copy: the reader's is let go before JUCE builds the element.
    std::string().swap (elementText);
    // Text is dropped by the reader, by XML's white space alone: JUCE's parser keeps it all.
    document.setEmptyTextElementsIgnored (false);
    auto element = document.getDocumentElement();

    if (element == nullptr || document.getLastParseError().isNotEmpty())
        return {};

    // The text is the reader's own, in a spelling JUCE's parser reads as the reader means it; that
    // it built the tree the reader read (element names, nesting, the names and values of the
    // attributes given in order, every text) is checked all the same, exactly: its parser depends
    // on the locale, and a reading apart is refused.
    if (! scan.treeGiven().matches (*element) || ! scan.mend (*element))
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
