#include "KvXmlFile.h"
#include "KvRegularFile.h"
#include <cstring>
#include <string>
#include <vector>

namespace
{
    /** Reads a document's bytes as XML does, as far as the plug-in's readers need it, and keeps
        the element for JUCE's parser in a form it reads exactly as XML would. JUCE's parser is
        laxer than XML in some places and wrong in others: it loops for ever on an instruction
        followed by text inside an element, searches the rest of the text for a ';' after an
        unknown '&' (and expands DTD entities recursively), stops at more than 12 decimal or 8
        hex digits in a character reference, keeps tabs and line breaks in attribute values that
        XML reads as spaces, and ends names at letters beyond ASCII (in the C locale). */
    class XmlScan
    {
    public:
        XmlScan (const char* bytes, size_t numBytes) : text (bytes), size (numBytes) {}

        /** False when the text is refused. */
        bool run()
        {
            return readProlog() && readElements() && readEpilog();
        }

        /** The root element alone, with the edits that make JUCE read it as XML does. */
        std::string elementText() const
        {
            std::string result;
            result.reserve (rootEnd - rootStart);
            auto from = rootStart;

            for (auto& edit : edits)
            {
                result.append (text + from, edit.start - from);
                result += edit.replacement;
                from = edit.end;
            }

            result.append (text + from, rootEnd - from);
            return result;
        }

        int attributesWritten = 0;

    private:
        struct Edit
        {
            size_t start, end;
            std::string replacement;
        };

        const char* text;
        size_t size, i = 0, rootStart = 0, rootEnd = 0, markupCheckedUpTo = 0;
        std::vector<Edit> edits;
        std::vector<std::pair<size_t, size_t>> openNames;   // of the elements not yet closed

        char at (size_t k) const noexcept                    { return k < size ? text[k] : 0; }
        bool startsWith (size_t k, const char* s) const noexcept
        {
            const auto n = std::strlen (s);
            return k + n <= size && std::memcmp (text + k, s, n) == 0;
        }

        static bool isSpace (char c) noexcept               { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
        static bool isNameStart (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        }
        static bool isNameChar (char c) noexcept
        {
            return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
        }

        void skipSpace() noexcept                            { while (i < size && isSpace (text[i])) ++i; }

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

        /** A name of ASCII letters, digits and "_:-." not starting with a digit, '-' or '.'.
            Names with other letters are XML names too, but JUCE's parser ends them early. */
        bool readName() noexcept
        {
            if (! isNameStart (at (i)))
                return false;

            while (isNameChar (at (i)))
                ++i;

            return true;
        }

        bool readComment() noexcept                          { return skipPast (i + 4, "-->"); }
        bool readInstruction() noexcept                      { return skipPast (i + 2, "?>"); }

        /** Comments, instructions and white space before or after the element. */
        bool readMisc()
        {
            if (startsWith (i, "<!--"))
                return readComment();

            if (startsWith (i, "<?"))
            {
                const auto start = i;
                return readInstruction() && declaresUtf8 (start);
            }

            return false;
        }

        /** The declaration names no encoding, or UTF-8 (which is how every reader decodes the bytes). */
        bool declaresUtf8 (size_t start) const
        {
            if (! (startsWith (start, "<?xml") && isSpace (at (start + 5))))
                return true;

            const juce::String declaration (juce::CharPointer_UTF8 (text + start), juce::CharPointer_UTF8 (text + i));
            const auto encoding = declaration.fromFirstOccurrenceOf ("encoding", false, false);
            if (encoding.isEmpty())
                return true;

            const auto value = encoding.fromFirstOccurrenceOf ("=", false, false).trimStart();
            return value.substring (1, 6).equalsIgnoreCase ("UTF-8") && value[0] == value[6]
                && (value[0] == '"' || value[0] == '\'');
        }

        /** A document type without an internal subset: what one declares (entities, attribute
            defaults) would change the values XML reads, and JUCE's parser cannot apply it. */
        bool readDocumentType()
        {
            i += 9;
            if (! isSpace (at (i)))
                return false;

            skipSpace();
            if (! readName())
                return false;

            for (char quote = 0; i < size; ++i)
            {
                const auto c = text[i];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    ++i;
                    return true;
                }
                else if (c == '[' || c == '<')
                {
                    return false;
                }
            }

            return false;
        }

        bool readProlog()
        {
            for (bool seenDocumentType = false;;)
            {
                skipSpace();

                if (startsWith (i, "<!DOCTYPE") && ! seenDocumentType)
                {
                    seenDocumentType = true;
                    if (! readDocumentType())
                        return false;
                }
                else if (at (i) == '<' && isNameStart (at (i + 1)))
                {
                    rootStart = i;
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

        /** i is at '&': one of the five named references or a character reference to a code
            point (JUCE's parser reads lone surrogates back as written). Digits beyond what JUCE
            reads are rewritten. */
        bool readReference()
        {
            const auto start = i++;
            for (auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            {
                if (startsWith (i, name))
                {
                    i += std::strlen (name);
                    return true;
                }
            }

            if (at (i++) != '#')
                return false;

            const bool hex = at (i) == 'x';
            if (hex)
                ++i;

            juce::int64 code = 0;
            int digits = 0;

            for (; at (i) != ';'; ++i)
            {
                const auto c = at (i);
                const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) c)
                                       : (c >= '0' && c <= '9' ? (int) (c - '0') : -1);
                if (digit < 0)
                    return false;

                code = code * (hex ? 16 : 10) + digit;
                if (code > 0x10ffff)
                    return false;

                ++digits;
            }

            ++i;
            if (digits == 0 || code == 0)
                return false;

            constexpr int maxDecimalDigits = 12, maxHexDigits = 8;
            if (digits > (hex ? maxHexDigits : maxDecimalDigits))
                edits.push_back ({ start, i, "&#x" + juce::String::toHexString ((int) code).toStdString() + ";" });

            return true;
        }

        bool readAttributeValue()
        {
            const auto quote = text[i++];

            while (i < size && text[i] != quote)
            {
                const auto c = text[i];

                if (c == '&')
                {
                    if (! readReference())
                        return false;

                    continue;
                }

                // XML reads tabs and line breaks in a value as spaces (a CR LF pair as one).
                if (c == '\t' || c == '\n' || c == '\r')
                {
                    const auto end = (c == '\r' && at (i + 1) == '\n') ? i + 2 : i + 1;
                    edits.push_back ({ i, end, " " });
                    i = end;
                    continue;
                }

                ++i;
            }

            if (i == size)
                return false;

            ++i;
            return true;
        }

        /** i is after the element's name: its attributes up to '>' or "/>". */
        bool readTag (bool& isEmpty)
        {
            for (;;)
            {
                const auto before = i;
                skipSpace();

                if (startsWith (i, "/>"))
                {
                    i += 2;
                    isEmpty = true;
                    return true;
                }

                if (at (i) == '>')
                {
                    ++i;
                    isEmpty = false;
                    return true;
                }

                // A name must be parted from the tag's name or the value before it.
                if (i == before || ! readName())
                    return false;

                skipSpace();
                if (at (i) != '=')
                    return false;

                ++i;
                skipSpace();
                if (at (i) != '"' && at (i) != '\'')
                    return false;

                if (! readAttributeValue())
                    return false;

                ++attributesWritten;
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
                readName();
                const auto nameEnd = i;

                if (openNames.size() >= (size_t) KvXmlFile::maxDepth)
                    return false;

                bool isEmpty = false;
                if (! readTag (isEmpty))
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

                    // The end tag names the element it closes.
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
            while (i < size)
            {
                const auto c = text[i];

                if (c == '&')
                {
                    if (! readReference())
                        return false;
                }
                else if (c != '<')
                {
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
                    return startsWith (i, "</") || isNameStart (at (i + 1));
                }
            }

            return false;
        }
    };
}

std::unique_ptr<juce::XmlElement> KvXmlFile::parseBytes (const void* data, size_t numBytes)
{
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

    if (numBytes == 0 || numBytes > maxTextBytes)
        return {};

    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes))
        return {};

    XmlScan scan (bytes, numBytes);
    if (! scan.run())
        return {};

    // JUCE's parser hands back what it read before a fault: after an error it notes (and goes on
    // past), and after a value without quotes, where it stops without one. Either way the values
    // after the fault would be lost, so only a document read whole counts.
    const auto elementText = scan.elementText();
    juce::XmlDocument document (juce::String::fromUTF8 (elementText.data(), (int) elementText.size()));
    auto element = document.getDocumentElement();

    if (element == nullptr || document.getLastParseError().isNotEmpty()
         || countAttributes (*element) != scan.attributesWritten)
        return {};

    return element;
}

std::unique_ptr<juce::XmlElement> KvXmlFile::parseFile (const juce::File& file)
{
    juce::MemoryBlock content;
    if (! KvRegularFile::read (file, maxTextBytes + byteOrderMarkBytes, content).wasOk())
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
    juce::MemoryOutputStream text;
    element.writeTo (text, juce::XmlElement::TextFormat());
    return KvRegularFile::replace (file, text.getData(), text.getDataSize());
}
