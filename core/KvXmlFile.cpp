#include "KvXmlFile.h"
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

    return juce::XmlDocument::parse (text);
}

std::unique_ptr<juce::XmlElement> KvXmlFile::parseFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > (juce::int64) maxTextBytes)
        return {};

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    // Bounded read: the size checked above may change under us (another instance writing).
    juce::MemoryBlock content;
    in.readIntoMemoryBlock (content, (ssize_t) maxTextBytes + 1);
    if (content.getSize() > maxTextBytes)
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

bool KvXmlFile::looksSafeToParse (const juce::String& text)
{
    // JUCE's parser recurses once per nested element and expands DTD entities recursively;
    // neither appears in anything this plug-in writes.
    int brackets = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p != '<')
            continue;

        if (++brackets > maxOpeningBrackets)
            return false;

        if (p[1] == '!' && (p + 2).compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("DOCTYPE"), 7) == 0)
            return false;
    }

    // JUCE's parser returns what it read so far when the text ends inside the element; a state
    // cut short would set every parameter after the cut to 0, so only a complete document counts.
    return text.trimEnd().endsWithChar ('>');
}

bool KvXmlFile::writeDocument (const juce::XmlElement& element, const juce::File& file)
{
    if (file == juce::File())
        return false;

    // JUCE writes a temporary file in the same folder, fsyncs it and renames it over the target.
    return element.writeTo (file, juce::XmlElement::TextFormat());
}
