#include "KvXmlWriter.h"
#include <array>

namespace
{
    /** An element with more attributes than this is written from a copy whose attributes are
        taken off the front one by one: JUCE reaches an attribute by position only by walking
        its list, which over many attributes would cost their number squared. Up to here the
        walk costs less than the copy (a state element has 133). */
    constexpr int maxAttributesReachedByIndex = 256;

    const size_t lineEndBytes = std::char_traits<char>::length (KvXmlWriter::newLine);

    /** The characters JUCE's writer writes as they are; every other one becomes a reference. */
    const std::array<bool, 128>& writtenAsTheyAre()
    {
        static const auto table = []
        {
            std::array<bool, 128> t {};
            for (auto c = 'a'; c <= 'z'; ++c) t[(size_t) c] = true;
            for (auto c = 'A'; c <= 'Z'; ++c) t[(size_t) c] = true;
            for (auto c = '0'; c <= '9'; ++c) t[(size_t) c] = true;
            for (auto* c = " .,;:-()_+=?!$#@[]/|*%~{}'\\"; *c != 0; ++c)
                t[(size_t) *c] = true;
            return t;
        }();

        return table;
    }

    /** Collects the text in a small buffer and hands it on, counting what it hands on; once a
        piece would take the text past the bound, it writes nothing more. */
    class BoundedText
    {
    public:
        BoundedText (juce::OutputStream& o, size_t max) : out (o), maxBytes (max) {}
        ~BoundedText()   { flush(); }

        bool isFull() const noexcept     { return full; }
        /** Bytes added so far, handed on or not yet. */
        size_t size() const noexcept     { return handedOn + used; }

        void add (char c)
        {
            if (makeRoom (1))
                buffer[used++] = c;
        }

        void add (const char* text, size_t numBytes)
        {
            if (! makeRoom (numBytes))
                return;

            if (numBytes > buffer.size())
            {
                handOn (text, numBytes);
                return;
            }

            std::copy (text, text + numBytes, buffer.begin() + (std::ptrdiff_t) used);
            used += numBytes;
        }

        void add (const juce::String& text)    { add (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

        void addSpaces (size_t count)
        {
            if (! makeRoom (count))
                return;

            std::fill_n (buffer.begin() + (std::ptrdiff_t) used, count, ' ');
            used += count;
        }

        void flush()
        {
            if (used > 0)
                handOn (buffer.data(), used);
        }

    private:
        /** True when numBytes more stay within the bound and fit in the buffer (with what it held
            handed on), or, for a piece larger than the buffer, may be handed on at once. */
        bool makeRoom (size_t numBytes)
        {
            if (full || handedOn + used + numBytes > maxBytes)
            {
                full = true;
                return false;
            }

            if (used + numBytes > buffer.size())
                flush();

            return true;
        }

        void handOn (const char* data, size_t numBytes)
        {
            if (data == buffer.data())
                used = 0;

            out.write (data, numBytes);
            handedOn += numBytes;
        }

        juce::OutputStream& out;
        const size_t maxBytes;
        size_t handedOn = 0, used = 0;
        bool full = false;
        // Larger than the longest indentation, so that spaces always fit after a flush.
        std::array<char, 1024> buffer;
        static_assert (KvXmlWriter::maxIndent < 1024);
    };

    /** As JUCE's writer escapes: line ends become references in attribute values; in text only a
        carriage return does, which XML (and JUCE's parser) would read back as a line feed. */
    void addEscaped (BoundedText& text, const juce::String& s, bool lineEndsAsReferences)
    {
        const auto& plain = writtenAsTheyAre();

        for (auto p = s.getCharPointer(); ! text.isFull();)
        {
            const auto c = (juce::uint32) p.getAndAdvance();
            if (c == 0)
                return;

            if (c < plain.size() && plain[c])
            {
                text.add ((char) c);
                continue;
            }

            switch (c)
            {
                case '&':  text.add ("&amp;", 5); continue;
                case '"':  text.add ("&quot;", 6); continue;
                case '>':  text.add ("&gt;", 4); continue;
                case '<':  text.add ("&lt;", 4); continue;
                case '\n':
                    if (! lineEndsAsReferences)
                    {
                        text.add ((char) c);
                        continue;
                    }
                    break;
                default:
                    break;
            }

            // "&#", the code point in decimal as JUCE writes it (an int), ";".
            char reference[16];
            auto* end = reference + sizeof (reference);
            auto* digits = end;
            *--digits = ';';
            const auto number = (juce::int64) (int) c;
            auto n = number < 0 ? -number : number;
            do { *--digits = (char) ('0' + n % 10); n /= 10; } while (n != 0);
            if (number < 0)
                *--digits = '-';
            *--digits = '#';
            *--digits = '&';
            text.add (digits, (size_t) (end - digits));
        }
    }

    class ElementWriter
    {
    public:
        explicit ElementWriter (BoundedText& t) : text (t) {}

        /** indentation: the spaces JUCE would indent the element by (capped when written), or -1
            on a single line. consumable: the element itself when the writer may take it apart. */
        void write (const juce::XmlElement& element, juce::XmlElement* consumable, int indentation)
        {
            if (indentation >= 0)
                addIndentation ((size_t) indentation);

            if (element.isTextElement())
            {
                addEscaped (text, element.getText(), false);
                return;
            }

            // Taken apart below: the copy, and everything under it.
            std::unique_ptr<juce::XmlElement> copy;
            if (consumable == nullptr && element.getNumAttributes() > maxAttributesReachedByIndex)
            {
                copy = std::make_unique<juce::XmlElement> (element);
                consumable = copy.get();
            }

            const auto& source = consumable != nullptr ? *consumable : element;
            const auto& tagName = source.getTagName();

            text.add ('<');
            text.add (tagName);
            writeAttributes (source, consumable, indentation < 0 ? -1 : indentation + tagName.length() + 1);

            auto* child = source.getFirstChildElement();
            if (child == nullptr)
            {
                text.add ("/>", 2);
                return;
            }

            text.add ('>');
            bool lastWasText = false;

            for (; child != nullptr && ! text.isFull(); child = child->getNextElement())
            {
                if (child->isTextElement())
                {
                    addEscaped (text, child->getText(), false);
                    lastWasText = true;
                    continue;
                }

                if (indentation >= 0 && ! lastWasText)
                    text.add (KvXmlWriter::newLine, lineEndBytes);

                // After text JUCE goes on on the same line and indents that element's children from
                // 0 (on a single line it would then break lines, and fail on them).
                const auto childIndentation = indentation < 0 ? -1 : (lastWasText ? 0 : indentation + (int) KvXmlWriter::indentPerLevel);
                write (*child, consumable != nullptr ? child : nullptr, childIndentation);
                lastWasText = false;
            }

            if (indentation >= 0 && ! lastWasText)
            {
                text.add (KvXmlWriter::newLine, lineEndBytes);
                addIndentation ((size_t) indentation);
            }

            text.add ("</", 2);
            text.add (tagName);
            text.add ('>');
        }

    private:
        void addIndentation (size_t spaces)
        {
            text.addSpaces (juce::jmin (spaces, KvXmlWriter::maxIndent));
        }

        /** lineIndentation: the spaces JUCE would indent a further line of attributes by, or -1
            on a single line. */
        void writeAttributes (const juce::XmlElement& element, juce::XmlElement* consumable, int lineIndentation)
        {
            int lineLength = 0;

            auto writeOne = [&] (const juce::String& name, const juce::String& value)
            {
                if (lineIndentation >= 0 && lineLength > KvXmlWriter::lineWrapLength)
                {
                    // The attribute's own space counts as indentation too.
                    text.add (KvXmlWriter::newLine, lineEndBytes);
                    text.addSpaces (juce::jmin ((size_t) lineIndentation, KvXmlWriter::maxIndent - 1));
                    lineLength = 0;
                }

                const auto start = text.size();
                text.add (' ');
                text.add (name);
                text.add ("=\"", 2);
                addEscaped (text, value, true);
                text.add ('"');
                lineLength += (int) (text.size() - start);
            };

            if (consumable == nullptr)
            {
                const auto count = element.getNumAttributes();
                for (int i = 0; i < count && ! text.isFull(); ++i)
                    writeOne (element.getAttributeName (i), element.getAttributeValue (i));

                return;
            }

            // Names are never empty: JUCE's parser makes none, and setAttribute refuses them.
            while (! text.isFull())
            {
                const auto name = consumable->getAttributeName (0);
                if (name.isEmpty())
                    return;

                writeOne (name, consumable->getAttributeValue (0));
                consumable->removeAttribute (juce::Identifier (name));
            }
        }

        BoundedText& text;
    };
}

KvXmlWriter::Outcome KvXmlWriter::write (const juce::XmlElement& element, juce::OutputStream& out, const Options& options)
{
    const bool indented = options.layout == Layout::indented;
    BoundedText text (out, options.maxBytes);

    if (options.withDeclaration)
    {
        text.add (declaration, std::char_traits<char>::length (declaration));
        if (indented)
        {
            text.add (newLine, lineEndBytes);
            text.add (newLine, lineEndBytes);
        }
        else
        {
            text.add (' ');
        }
    }

    ElementWriter (text).write (element, nullptr, indented ? 0 : -1);

    if (indented)
        text.add (newLine, lineEndBytes);

    text.flush();
    return { ! text.isFull(), text.size() };
}

KvXmlWriter::Outcome KvXmlWriter::toMemory (const juce::XmlElement& element, juce::MemoryBlock& block, const Options& options)
{
    Outcome outcome;
    {
        juce::MemoryOutputStream out (block, false);
        outcome = write (element, out, options);
    }

    if (! outcome.complete)
        block.reset();

    return outcome;
}
