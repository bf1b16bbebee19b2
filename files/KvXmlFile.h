#pragma once

#include <juce_core/juce_core.h>

/** Reading XML that comes from outside (host blocks, preset and settings files) without
    trusting it, and writing XML files so that a reader never sees a half-written one. */
class KvXmlFile
{
public:
    /** Larger texts are refused: the attributes the reader sets cost their number squared; the
        worst document of this size parses in about 20 ms. The largest the plug-in writes, a state
        with a name of 1,024 characters and a path of 4 KiB, every one of them written as a
        reference, is under 41 KiB. */
    static constexpr size_t maxTextBytes = 128 * 1024;
    /** Elements nested deeper are refused; this bounds the stack JUCE's parser, the element's
        destructor and its writer take by recursion, about 320 bytes a level: 256 levels take
        under 90 KiB, a third of the smallest stack a host's loading thread is given (256 KiB). */
    static constexpr int maxDepth = 256;
    /** What an internal subset may add to a document in all: the replacement text of every
        entity reference, counted each time it is expanded (also inside other entities): in
        content, in values and in attribute-list defaults where they are declared (every
        declaration, whether an element is given its default or not); and every default an
        element is given, counted as written, name="value", once for each element given it. A
        document is refused as soon as it passes this, before anything more is built of it. */
    static constexpr size_t maxAddedBytes = 128 * 1024;
    /** JUCE's parser grows a value by its exact size for each reference it reads there, so it is
        given at most this many in a value (its ampersands and the quotes of the kind it holds
        fewer of, which enclose it; every other character is written as it is): an element with a
        value that needs more has its attributes set by the reader. */
    static constexpr int maxReferencesInAValue = 16;
    /** An element whose attributes the reader sets itself (one has a name beyond ASCII or
        beginning with "base64:", or a value that needs more than maxReferencesInAValue references)
        costs the square of its number of attributes, as JUCE's element looks through all it has
        for each one set. The costs of a document's elements may come to this much: two such
        elements of 2,048 attributes, one of 2,896, or any number of small ones. */
    static constexpr size_t maxSetAttributeCost = 2 * 2048 * 2048;
    /** Different element and attribute names a document may hold (the plug-in writes about 150).
        JUCE keeps every name in one sorted table and inserts each new one in place, which costs
        the square of the names a document brings. */
    static constexpr size_t maxDistinctNames = 4096;
    /** The largest file a reader takes: the text and a byte-order mark before it. */
    static constexpr size_t maxDocumentBytes = maxTextBytes + 3;

    /** Parses UTF-8 bytes (up to the first zero byte, after a byte-order mark) as an XML document
        of any root element; the UTF-8 as XML decodes it, but for encoded surrogates. Takes every
        well-formed document of at most maxTextBytes (the byte-order mark not counted), with these
        exceptions, and reads its element as XML does (values with their references resolved and
        their tabs and line breaks read as spaces, names of any letters, the entities and attribute
        defaults of an internal subset applied, references to entities a DTD in another file may
        declare left unread). Text is kept whole, every character the reader takes (references to
        control characters among them); only text of XML white space alone (space, tab, CR, LF,
        also from references such as &#32; or CDATA sections) is dropped, whatever the locale
        (JUCE's parser drops what iswspace calls white space).
        Refused as well as what is not well-formed:
        - an internal subset that refers to a parameter entity (after one, a non-validating
          parser applies no later declaration);
        - a reference to an entity that refers to itself, holds markup, holds "]]>" (as text),
          lies in another file (in a value), or with which the subset adds more than
          maxAddedBytes in all;
        - a declared encoding other than UTF-8, elements nested deeper than maxDepth, more than
          maxDistinctNames different names;
        - elements whose attributes the reader sets that cost more than maxSetAttributeCost.
        Of what is not well-formed it takes only characters XML cannot hold, written as references
        (as JUCE writes them) or as they stand (as other programs may), and '<' in values; no name
        given twice in a tag, no names that are no XML names, no unknown '&', no text after the
        element and no cut document.
        JUCE's parser is handed only the element as the reader wrote it anew (tags, attributes and
        text in one spelling), never the document itself, and the element it builds is compared
        exactly with what the reader handed it: every element's name (the stand-in for one beyond
        ASCII), the nesting, the names and values of the attributes it was given, in order (values
        as read, references resolved; an element whose attributes the reader sets is given none),
        and every text, byte for byte. One it builds otherwise is refused. Time and memory are linear in the text: JUCE's parser is
        handed at most five bytes for each byte of the text and of what the subset adds, and no
        read costs more for the names earlier ones brought. Recursion is bounded by maxDepth. */
    static std::unique_ptr<juce::XmlElement> parseBytes (const void* data, size_t numBytes);

    /** What one read cost, for tests and benchmarks: the bytes read (after a byte-order mark),
        the bytes of text handed to JUCE's parser (0 when refused before), and the bytes the
        internal subset added. */
    struct ReadCost
    {
        size_t textBytes = 0, juceTextBytes = 0, addedBytes = 0;
    };

    /** parseBytes, telling what the read cost. */
    static std::unique_ptr<juce::XmlElement> parseBytes (const void* data, size_t numBytes, ReadCost& cost);

    /** For tests of the check after parsing: parseBytes, with the text JUCE's parser is handed
        changed first, as a parser that read it otherwise would see it. */
    static std::unique_ptr<juce::XmlElement> parseBytesWithJuceTextChanged (const void* data, size_t numBytes,
                                                                           const std::function<void (std::string&)>& change);

    /** The same for a whole file; null when it is missing, unreadable, too large or not
        a regular file (a FIFO or a device at the path is never opened). */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

    /** The text with what XML cannot hold replaced by U+FFFD: lone surrogates (a pair, as CESU-8
        bytes make one, becomes the character it encodes), U+FFFE and U+FFFF, control characters
        other than tab and line ends, code points beyond Unicode. For names that enter the plug-in
        from files and hosts: what it writes of them is then XML that any reader takes. */
    static juce::String withXmlCharacters (const juce::String& text);

    /** The text with only what the readers cannot take back replaced by U+FFFD: code points beyond
        Unicode (JUCE makes them of file names that are no UTF-8). For paths, which must still name
        their file: the rest is written as references and read back as written. */
    static juce::String withReadableCharacters (const juce::String& text);

    /** Writes the element as a document with an XML declaration ("UTF-8") through
        KvRegularFile::replace: checked writes into a temporary file beside the target (beside
        the file a link leads to), synced, then renamed over it, keeping its permissions. A
        failure leaves the old file and says why; so does a text that would pass maxTextBytes,
        found out without making more of it (see KvXmlWriter). */
    static juce::Result writeDocument (const juce::XmlElement& element, const juce::File& file);

private:
    /** Rids JUCE's table of names of those earlier reads left there that no one holds any more,
        once reads have brought enough of them. */
    static void collectNamesOfEarlierReads (size_t namesAboutToBeRead);

    static std::unique_ptr<juce::XmlElement> read (const void* data, size_t numBytes, ReadCost& cost,
                                                   const std::function<void (std::string&)>* changeJuceText);
};
