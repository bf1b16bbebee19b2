#pragma once

#include <juce_core/juce_core.h>
#include <limits>

/** Writes an element as XML text in time and memory linear in what it writes.

    The text is the one JUCE's XmlElement::writeTo writes (default format, or single line). It
    escapes as JUCE does (every character but letters, digits, space and .,;:-()_+=?!$#@[]/|*%~{}'\
    as a reference; line ends as references in values, line feeds as they are in text), breaks
    attribute lists where JUCE does, and writes the same declaration and line ends, so JUCE's
    parser, expat and the plug-in's earlier versions read back the same element. Two differences:
    a carriage return in text is written as a reference (JUCE writes it as it stands, which XML
    reads back as a line feed), and no line starts with more than maxIndent spaces. JUCE indents
    each line of attributes by the element's nesting plus its name's length, and each level by two
    more spaces: a long name or deep nesting lengthens every line, and a 55,000-character name
    with 4,000 attributes came to 225 MB. Documents without a carriage return in text whose lines
    JUCE indents by at most maxIndent (names up to 30 characters at the top, nesting up to 16
    levels) come out byte for byte as JUCE writes them. */
class KvXmlWriter
{
public:
    /** JUCE's own choices, kept so that files look as they always did. */
    static constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    static constexpr const char* newLine = "\r\n";
    /** Attributes go on to a new line once a line holds more than this many bytes of them. */
    static constexpr int lineWrapLength = 60;
    static constexpr size_t indentPerLevel = 2;
    /** The most spaces a line starts with: nesting stops indenting at 16 levels, and attribute
        lines align under the first attribute only while that starts within this column. */
    static constexpr size_t maxIndent = 32;

    enum class Layout
    {
        indented,   // as JUCE's default TextFormat: declaration, blank line, one element a line
        singleLine  // as TextFormat().singleLine(): no line ends anywhere
    };

    struct Options
    {
        Layout layout = Layout::indented;
        bool withDeclaration = true;
        /** Writing stops before the text would pass this many bytes. */
        size_t maxBytes = std::numeric_limits<size_t>::max();
    };

    struct Outcome
    {
        /** False when the text would have passed maxBytes: what was written is a cut text. */
        bool complete = true;
        /** Bytes handed to the stream. */
        size_t bytesWritten = 0;
    };

    static Outcome write (const juce::XmlElement& element, juce::OutputStream& out, const Options& options);

    /** The whole text in a block; when it would pass options.maxBytes the block is left empty. */
    static Outcome toMemory (const juce::XmlElement& element, juce::MemoryBlock& text, const Options& options);
};
