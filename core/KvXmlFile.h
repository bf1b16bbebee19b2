#pragma once

#include <juce_core/juce_core.h>

/** Reading XML that comes from outside (host blocks, preset and settings files) without
    trusting it, and writing XML files so that a reader never sees a half-written one. */
class KvXmlFile
{
public:
    /** Larger texts are refused: a real state or settings document is a few kilobytes. */
    static constexpr size_t maxTextBytes = 1 << 20;
    /** Our documents are one empty element; this bounds the parser's recursion on hostile input. */
    static constexpr int maxOpeningBrackets = 64;

    /** Parses UTF-8 bytes (up to the first zero byte) as an XML document. Returns null for
        text that is too long, not valid UTF-8, carries a DTD, a processing instruction other
        than the leading declaration, or an '&' that starts no known reference, nests too deeply,
        ends before its element does, is not XML, names an element or attribute with something
        that is no XML name, or that the parser reads only in part (it reports an error, or leaves
        attributes of the text out of the element). Never loops: what JUCE's parser cannot finish
        is refused before it starts. */
    static std::unique_ptr<juce::XmlElement> parseBytes (const void* data, size_t numBytes);

    /** The same checks for a whole file; null when it is missing, unreadable, too large or not
        a regular file (a FIFO or a device at the path is never opened). */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

    /** Writes the element as a document with an XML declaration ("UTF-8") through
        KvRegularFile::replace: checked writes into a temporary file beside the target (beside
        the file a link leads to), synced, then renamed over it, keeping its permissions. A
        failure leaves the old file and says why. */
    static juce::Result writeDocument (const juce::XmlElement& element, const juce::File& file);

private:
    /** A regular file of at most maxTextBytes; false for anything else. */
    static bool readRegularFile (const juce::File& file, juce::MemoryBlock& content);
    static bool looksSafeToParse (const juce::String& text);
    /** Attributes of the element and its descendants. */
    static int countAttributes (const juce::XmlElement& element);
    /** Attributes the text writes in its tags; -1 when a comment or section never ends, or a tag
        names something with no XML name, holds anything but names, values and XML white space,
        or runs a value into what follows it. */
    static int countAttributesWritten (const juce::String& text);
};
