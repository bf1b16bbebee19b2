#include "KvXmlFile.h"
#include "KvRegularFile.h"
#include <cstring>

std::unique_ptr<juce::XmlElement> KvXmlFile::parseBytes (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    auto* bytes = static_cast<const char*> (data);
    if (auto* zero = static_cast<const char*> (std::memchr (bytes, 0, numBytes)))
        numBytes = (size_t) (zero - bytes);

    if (numBytes == 0 || numBytes > maxTextBytes)
        return {};

    // A terminated copy, so that neither the check nor the decoder can run past the data.
    juce::HeapBlock<char> copy (numBytes + 1, true);
    std::memcpy (copy.get(), bytes, numBytes);

    if (! juce::CharPointer_UTF8::isValidString (copy.get(), (int) numBytes))
        return {};

    auto text = juce::String::fromUTF8 (copy.get(), (int) numBytes);
    if (! looksSafeToParse (text))
        return {};

    // Checked on the text before the parser sees it, which builds elements of any name it takes.
    const auto attributesWritten = countAttributesWritten (text);
    if (attributesWritten < 0)
        return {};

    // JUCE's parser hands back what it read before a fault: after an error it notes (and goes on
    // past), and after a value without quotes, where it stops without one. Either way the values
    // after the fault would be lost, so only a document read whole counts.
    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();

    if (element == nullptr || document.getLastParseError().isNotEmpty()
         || countAttributes (*element) != attributesWritten)
        return {};

    return element;
}

std::unique_ptr<juce::XmlElement> KvXmlFile::parseFile (const juce::File& file)
{
    juce::MemoryBlock content;
    if (! readRegularFile (file, content))
        return {};

    auto* bytes = static_cast<const char*> (content.getData());
    size_t size = content.getSize();

    // A byte-order mark is legal in a UTF-8 file.
    if (size >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    return parseBytes (bytes, size);
}

bool KvXmlFile::readRegularFile (const juce::File& file, juce::MemoryBlock& content)
{
    return KvRegularFile::read (file, maxTextBytes, content).wasOk();
}

namespace
{
    bool isNameStartChar (juce::juce_wchar c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'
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

    /** The characters [start, end) form an XML name. */
    bool isXmlName (juce::String::CharPointerType start, juce::String::CharPointerType end) noexcept
    {
        if (start == end || ! isNameStartChar (*start))
            return false;

        for (auto p = start + 1; p != end; ++p)
            if (! isNameChar (*p))
                return false;

        return true;
    }

    /** p points at '&'. The five named references and character references to a Unicode code
        point; JUCE's parser would search the rest of the text for a ';' after any other '&'
        (quadratic over many of them) and parse an unknown entity's name as markup. */
    bool isReferenceAt (juce::String::CharPointerType p) noexcept
    {
        ++p;
        for (auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (p.compareUpTo (juce::CharPointer_ASCII (name), (int) std::strlen (name)) == 0)
                return true;

        if (*p != '#')
            return false;

        const bool hex = *++p == 'x';
        if (hex)
            ++p;

        constexpr int maxDigits = 8;
        juce::int64 code = 0;
        int digits = 0;

        for (; *p != ';'; ++p)
        {
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                                   : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);
            if (digit < 0 || ++digits > maxDigits)
                return false;

            code = code * (hex ? 16 : 10) + digit;
        }

        return digits > 0 && code > 0 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
    }

    /** The XML declaration, when the text starts with one (after white space). */
    bool isLeadingDeclaration (const juce::String& text, juce::String::CharPointerType p) noexcept
    {
        return p == text.getCharPointer().findEndOfWhitespace()
            && p.compareUpTo (juce::CharPointer_ASCII ("<?xml"), 5) == 0
            && (juce::CharacterFunctions::isWhitespace (p[5]) || p[5] == '?');
    }
}

bool KvXmlFile::looksSafeToParse (const juce::String& text)
{
    // JUCE's parser recurses once per nested element and expands DTD entities recursively;
    // neither appears in anything this plug-in writes. A processing instruction inside an
    // element followed by text makes it loop for ever ("<a><?x?>t</a>"): none is written
    // but the declaration at the start.
    int brackets = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p == '&' && ! isReferenceAt (p))
            return false;

        if (*p != '<')
            continue;

        if (++brackets > maxOpeningBrackets)
            return false;

        if (p[1] == '?' && ! isLeadingDeclaration (text, p))
            return false;

        if (p[1] == '!' && (p + 2).compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("DOCTYPE"), 7) == 0)
            return false;
    }

    // JUCE's parser returns what it read so far when the text ends inside the element; a state
    // cut short would set every parameter after the cut to 0, so only a complete document counts.
    return text.trimEnd().endsWithChar ('>');
}

int KvXmlFile::countAttributes (const juce::XmlElement& element)
{
    // Text and comments are kept as elements without a tag; what they hold is no attribute.
    int count = element.isTextElement() ? 0 : element.getNumAttributes();

    for (auto* child : element.getChildIterator())
        count += countAttributes (*child);

    return count;
}

int KvXmlFile::countAttributesWritten (const juce::String& text)
{
    // Every '=' inside a tag and outside a quoted value belongs to one attribute; declarations,
    // comments and CDATA sections are stepped over.
    static constexpr std::pair<const char*, const char*> skipped[] = {
        { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" }, { "<!", ">" }
    };

    // JUCE's parser is laxer than XML in tags, and what it lets through is what a cut through a
    // document leaves: names that are no XML names (it takes any run of letters, digits and
    // "_-:." as one: "velo='0.5' 2gate='1'" reads), values run into the next name, white space
    // XML does not know (a vertical tab), and comments or instructions between attributes.
    const auto isSpace = [] (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };

    int count = 0;
    bool inTag = false, afterValue = false, inRun = false;
    juce::juce_wchar quote = 0;
    auto runStart = text.getCharPointer(), runEnd = runStart;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            if (c == quote)
            {
                quote = 0;
                afterValue = true;
            }

            continue;
        }

        if (inTag)
        {
            if (afterValue && ! (isSpace (c) || c == '/' || c == '>'))
                return -1;

            afterValue = false;

            if (isSpace (c))
            {
                inRun = false;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
                inRun = false;
            }
            else if (c == '>')
            {
                inTag = false;
            }
            else if (c == '/')
            {
                if (p[1] != '>')
                    return -1;
            }
            else if (c == '=')
            {
                if (! isXmlName (runStart, runEnd))
                    return -1;

                runStart = runEnd;
                inRun = false;
                ++count;
            }
            else if (isNameChar (c))
            {
                if (! inRun)
                    runStart = p;

                inRun = true;
                runEnd = p + 1;
            }
            else
            {
                return -1;
            }

            continue;
        }

        if (c != '<')
            continue;

        bool stepped = false;

        for (auto& [open, close] : skipped)
        {
            if (p.compareUpTo (juce::CharPointer_ASCII (open), (int) std::strlen (open)) != 0)
                continue;

            const auto end = p.indexOf (juce::CharPointer_ASCII (close));
            if (end < 0)
                return -1;

            p += end + (int) std::strlen (close) - 1;
            stepped = true;
            break;
        }

        if (stepped)
            continue;

        // The element's name follows the bracket (or "</") directly.
        auto name = p + 1;
        if (*name == '/')
            ++name;

        auto nameEnd = name;
        while (! nameEnd.isEmpty() && ! isSpace (*nameEnd) && *nameEnd != '/' && *nameEnd != '>')
            ++nameEnd;

        if (! isXmlName (name, nameEnd))
            return -1;

        inTag = true;
        inRun = false;
        runStart = runEnd = nameEnd;
        p = nameEnd;
        --p;
    }

    return count;
}

juce::Result KvXmlFile::writeDocument (const juce::XmlElement& element, const juce::File& file)
{
    // JUCE's own file writer takes a short write (a full disk) as success and renames the
    // truncated file over the good one: the text is made in memory and written with checks.
    juce::MemoryOutputStream text;
    element.writeTo (text, juce::XmlElement::TextFormat());
    return KvRegularFile::replace (file, text.getData(), text.getDataSize());
}
