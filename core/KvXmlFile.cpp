#include "KvXmlFile.h"
#include "KvRegularFile.h"
#include <algorithm>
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

    const char* predefinedEntity (const char* p, size_t n) noexcept
    {
        static const char* const names[][2] = { { "amp", "&" }, { "lt", "<" }, { "gt", ">" }, { "quot", "\"" }, { "apos", "'" } };
        for (auto& [name, text] : names)
            if (std::strlen (name) == n && std::memcmp (name, p, n) == 0)
                return text;
        return nullptr;
    }

    /** Reads a document's bytes as XML does, as far as the plug-in's readers need it, and keeps
        the element for JUCE's parser in a form it reads exactly as XML would. JUCE's parser is
        laxer than XML in some places and wrong in others: it loops for ever on an instruction
        followed by text inside an element, searches the rest of the text for a ';' after an
        unknown '&' (and expands DTD entities recursively without bound, ignoring attribute
        defaults), stops at more than 12 decimal or 8 hex digits in a character reference, keeps
        tabs and line breaks in attribute values that XML reads as spaces, and ends names at
        letters beyond ASCII (in the C locale). What it cannot read is done here: names beyond
        ASCII go to JUCE as placeholders, and values made of entities or defaults as empty values,
        and both are set in the element JUCE returns. */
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
            result.reserve (rootEnd - rootStart + added);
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

        /** Gives the element JUCE read its real names and the values JUCE was not given; false
            when that would cost more than the bound. */
        bool mend (juce::XmlElement& root) const
        {
            if (placeholders.empty() && fixes.empty())
                return true;

            size_t elementIndex = 0, nextFix = 0, rebuildSteps = 0;
            std::vector<juce::XmlElement*> pending { &root };

            while (! pending.empty())
            {
                auto* element = pending.back();
                pending.pop_back();

                // Children in document order: pushed last to first.
                const auto firstPending = pending.size();
                for (auto* child : element->getChildIterator())
                    if (! child->isTextElement())
                        pending.push_back (child);
                std::reverse (pending.begin() + (std::ptrdiff_t) firstPending, pending.end());

                if (auto* name = realName (element->getTagName()))
                    element->setTagName (*name);

                bool rebuild = nextFix < fixes.size() && fixes[nextFix].element == elementIndex;
                const auto numAttributes = element->getNumAttributes();
                for (int k = 0; k < numAttributes && ! rebuild; ++k)
                    rebuild = realName (element->getAttributeName (k)) != nullptr;

                if (rebuild)
                {
                    // JUCE appends an attribute after looking through those the element has.
                    rebuildSteps += (size_t) numAttributes * (size_t) numAttributes / 2;
                    if (rebuildSteps > maxRebuildSteps)
                        return false;

                    std::vector<std::pair<juce::String, juce::String>> attributes;
                    attributes.reserve ((size_t) numAttributes);
                    for (int k = 0; k < numAttributes; ++k)
                    {
                        auto* name = realName (element->getAttributeName (k));
                        attributes.emplace_back (name != nullptr ? *name : element->getAttributeName (k), element->getAttributeValue (k));
                    }

                    for (; nextFix < fixes.size() && fixes[nextFix].element == elementIndex; ++nextFix)
                    {
                        auto& fix = fixes[nextFix];
                        if (fix.attribute >= attributes.size())
                            return false;
                        attributes[fix.attribute].second = juce::String (juce::CharPointer_UTF8 (fix.value.data()),
                                                                         juce::CharPointer_UTF8 (fix.value.data() + fix.value.size()));
                    }

                    element->removeAllAttributes();
                    for (auto& [name, value] : attributes)
                        element->setAttribute (juce::Identifier (name), value);

                    if (element->getNumAttributes() != numAttributes)
                        return false;
                }

                ++elementIndex;
            }

            return nextFix == fixes.size();
        }

        int attributesWritten = 0;

    private:
        struct Edit
        {
            size_t start, end;
            std::string replacement;
        };

        /** A value JUCE is given empty, set after it has read the element. */
        struct Fix
        {
            size_t element, attribute;
            std::string value;
        };

        struct Entity
        {
            std::string replacement;
            bool external = false, unparsed = false, open = false;
        };

        struct AttributeDeclaration
        {
            std::string name;
            bool isCdata = true, hasDefault = false;
            std::string value;
        };

        struct ElementDeclaration
        {
            std::vector<AttributeDeclaration> attributes;
            std::map<std::string, size_t> index;
            std::vector<size_t> defaulted;   // those with a default, looked at in every such element
        };

        /** Characters that expanding entities may take and bytes that defaults may add, and steps
            that setting names and values in JUCE's element may take (about 15 ms). */
        static constexpr size_t maxAdded = KvXmlFile::maxTextBytes;
        static constexpr size_t maxRebuildSteps = size_t (1) << 21;

        const char* text;
        size_t size, i = 0, rootStart = 0, rootEnd = 0, markupCheckedUpTo = 0, added = 0;
        std::vector<Edit> edits;
        std::vector<Fix> fixes;
        std::vector<std::pair<size_t, size_t>> openNames;   // of the elements not yet closed
        size_t elementsStarted = 0;

        std::map<std::string, Entity> entities;
        std::map<std::string, ElementDeclaration> elementDeclarations;

        // Names beyond ASCII, and the ASCII placeholders JUCE is given for them.
        std::string placeholderPrefix;
        std::map<std::string, size_t> placeholderIndex;
        std::vector<juce::String> placeholders;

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
            return added <= maxAdded;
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

        /** The ASCII placeholder JUCE is given for a name beyond ASCII (JUCE would end it at the
            first such letter). */
        std::string placeholderFor (const std::string& name)
        {
            if (placeholderPrefix.empty())
            {
                // A run of 'q' longer than any in the document: no name in it holds the prefix.
                size_t longest = 0;
                for (size_t k = 0, run = 0; k < size; ++k)
                    longest = std::max (longest, run = (text[k] == 'q' ? run + 1 : 0));
                placeholderPrefix = "_" + std::string (longest + 1, 'q') + "_";
            }

            auto [found, isNew] = placeholderIndex.emplace (name, placeholders.size());
            if (isNew)
                placeholders.push_back (juce::String (juce::CharPointer_UTF8 (name.data()), juce::CharPointer_UTF8 (name.data() + name.size())));

            return placeholderPrefix + std::to_string (found->second);
        }

        /** A start tag's or attribute's name at [start, i). */
        void renameForJuce (size_t start, bool nonAscii)
        {
            if (nonAscii)
                edits.push_back ({ start, i, placeholderFor (std::string (text + start, i - start)) });
        }

        const juce::String* realName (const juce::String& name) const
        {
            if (placeholderPrefix.empty() || ! name.startsWith (placeholderPrefix.c_str()))
                return nullptr;

            const auto index = (size_t) name.substring ((int) placeholderPrefix.size()).getLargeIntValue();
            return index < placeholders.size() ? &placeholders[index] : nullptr;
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

        /** Steps past a declaration's remaining words and literals up to its '>'. */
        bool skipDeclaration() noexcept
        {
            while (i < size && text[i] != '>')
            {
                if (text[i] == '"' || text[i] == '\'')
                {
                    if (! skipLiteral())
                        return false;
                }
                else if (text[i] == '<' || text[i] == '[' || text[i] == '%')
                {
                    return false;
                }
                else
                {
                    ++i;
                }
            }

            if (i == size)
                return false;

            ++i;
            return true;
        }

        /** The document type: its name, external identifier and internal subset, whose entity
            declarations and attribute defaults apply as a non-validating parser applies them. */
        bool readDocumentType()
        {
            i += 9;
            if (! isSpace (at (i)))
                return false;

            skipSpace();
            if (! readName())
                return false;

            for (bool seenSubset = false; i < size;)
            {
                const auto c = text[i];

                if (c == '"' || c == '\'')
                {
                    if (seenSubset || ! skipLiteral())
                        return false;
                }
                else if (c == '>')
                {
                    ++i;
                    return true;
                }
                else if (c == '[' && ! seenSubset)
                {
                    ++i;
                    seenSubset = true;
                    if (! readInternalSubset())
                        return false;
                }
                else if (c == '<' || c == '[' || c == '%' || (seenSubset && ! isSpace (c)))
                {
                    return false;
                }
                else
                {
                    ++i;
                }
            }

            return false;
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
                else if (startsWith (i, "<!ENTITY") && isSpace (at (i + 8)))
                    ok = readEntityDeclaration();
                else if (startsWith (i, "<!ATTLIST") && isSpace (at (i + 9)))
                    ok = readAttributeListDeclaration();
                else if ((startsWith (i, "<!ELEMENT") && isSpace (at (i + 9))) || (startsWith (i, "<!NOTATION") && isSpace (at (i + 10))))
                    ok = (i += 10, skipDeclaration());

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
            skipSpace();

            if (at (i) == '%')
            {
                // A parameter entity's declaration: it is only used by a reference, refused above.
                ++i;
                return isSpace (at (i)) && (skipSpace(), readName()) && skipDeclaration();
            }

            const auto nameStart = i;
            if (! readName())
                return false;

            const std::string name (text + nameStart, i - nameStart);
            if (! isSpace (at (i)))
                return false;
            skipSpace();

            Entity entity;
            if (at (i) == '"' || at (i) == '\'')
            {
                if (! readEntityValue (entity.replacement))
                    return false;
            }
            else
            {
                entity.external = true;
                const auto start = i;
                if (! skipDeclaration())
                    return false;
                entity.unparsed = std::string (text + start, i - start).find ("NDATA") != std::string::npos;
                --i;
            }

            skipSpace();
            if (at (i) != '>')
                return false;

            ++i;
            entities.emplace (name, std::move (entity));   // the first declaration binds
            return true;
        }

        bool readAttributeListDeclaration()
        {
            i += 9;
            skipSpace();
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
                declaration.name.assign (text + nameStart, i - nameStart);
                skipSpace();

                // The type: CDATA, a tokenised type, NOTATION (names) or an enumeration.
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
                    skipSpace();
                    if (type == "NOTATION" && at (i) != '(')
                        return false;
                }

                if (at (i) == '(')
                {
                    const auto* close = static_cast<const char*> (std::memchr (text + i, ')', size - i));
                    if (close == nullptr)
                        return false;
                    for (auto k = i + 1; k < (size_t) (close - text); ++k)
                        if (text[k] == '<' || text[k] == '>' || text[k] == '"' || text[k] == '\'' || text[k] == '%' || text[k] == '&')
                            return false;
                    i = (size_t) (close - text) + 1;
                    if (! isSpace (at (i)))
                        return false;
                    skipSpace();
                }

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
                    const auto editCount = edits.size();
                    if (! readAttributeValue (declaration.isCdata, declaration.value, computed))
                        return false;
                    edits.resize (editCount);   // the subset is no part of JUCE's text
                    declaration.hasDefault = true;
                }

                // The first declaration of an attribute binds.
                if (element.index.emplace (declaration.name, element.attributes.size()).second)
                {
                    if (declaration.hasDefault)
                        element.defaulted.push_back (element.attributes.size());
                    element.attributes.push_back (std::move (declaration));
                }
            }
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
                else if (at (i) == '<' && (at (i + 1) & 0x80 || isAsciiNameStart ((juce::uint8) at (i + 1))))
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

        /** Appends the replacement text of the entity, read as it is read where it is referenced
            (in a value tabs and line breaks become spaces), with the entities it refers to in
            turn. False for a reference to itself, to an entity not declared or not in the
            document, for markup, and past the bound. */
        bool expand (const std::string& name, bool inValue, std::string& out)
        {
            struct Frame { Entity* entity; size_t position; };
            std::vector<Frame> stack;

            const auto open = [&] (const std::string& n)
            {
                const auto found = entities.find (n);
                if (found == entities.end() || found->second.external || found->second.open)
                    return false;

                found->second.open = true;
                stack.push_back ({ &found->second, 0 });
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

                if (! budget (1))
                    return false;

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
            (JUCE's parser reads lone surrogates back as written), or an entity of the internal
            subset. What it stands for is appended to value; in content, an entity's text is
            written into JUCE's text, and one in an external file is skipped as XML parsers do
            that do not read it. Digits beyond what JUCE reads are rewritten. */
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
                return true;
            }

            if (at (i) != '#')
            {
                // An entity: only one the internal subset declares.
                if (entities.empty() || ! readName() || i != end)
                    return false;

                const std::string name (text + start + 1, end - start - 1);
                ++i;
                const auto found = entities.find (name);
                if (found == entities.end() || found->second.unparsed || (inValue && found->second.external))
                    return false;

                if (found->second.external)
                {
                    edits.push_back ({ start, i, {} });
                    return true;
                }

                std::string expansion;
                if (! expand (name, inValue, expansion))
                    return false;

                if (inValue)
                {
                    value += expansion;
                    computed = true;
                    return true;
                }

                std::string escaped;
                for (auto c : expansion)
                    escaped += c == '&' ? "&amp;" : (c == '<' ? "&lt;" : std::string (1, c));

                if (! budget (escaped.size()))
                    return false;

                edits.push_back ({ start, i, std::move (escaped) });
                return true;
            }

            const bool hex = at (++i) == 'x';
            const auto code = characterReference (text + i, end - i);
            i = end + 1;
            if (code < 0)
                return false;

            appendUtf8 (value, (juce::juce_wchar) code);

            constexpr size_t maxDecimalDigits = 12, maxHexDigits = 8;
            if (end - start - 2 - (hex ? 1 : 0) > (hex ? maxHexDigits : maxDecimalDigits))
                edits.push_back ({ start, i, "&#x" + juce::String::toHexString ((int) code).toStdString() + ";" });

            return true;
        }

        /** i is at a value's quote: the value as XML reads it (references resolved, tabs and line
            breaks as spaces, and for a declared type other than CDATA, spaces trimmed and runs of
            them made one). computed: JUCE would not read it so. */
        bool readAttributeValue (bool isCdata, std::string& value, bool& computed)
        {
            const auto quote = text[i++];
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
                    edits.push_back ({ i, end, " " });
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
            internal subset gives a default. */
        bool readTag (size_t nameStart, size_t nameEnd, bool& isEmpty)
        {
            const auto declared = elementDeclarations.find (std::string (text + nameStart, nameEnd - nameStart));
            auto* declarations = declared != elementDeclarations.end() ? &declared->second : nullptr;
            std::vector<bool> given (declarations != nullptr ? declarations->attributes.size() : 0);
            const auto element = elementsStarted++;
            size_t attributeCount = 0;

            for (;;)
            {
                const auto before = i;
                skipSpace();

                const auto tagEnd = i;
                if (startsWith (i, "/>") || at (i) == '>')
                {
                    isEmpty = at (i) == '/';
                    i += isEmpty ? 2 : 1;

                    if (declarations != nullptr)
                    {
                        for (auto k : declarations->defaulted)
                        {
                            const auto& d = declarations->attributes[k];
                            if (given[k])
                                continue;

                            bool nonAscii = false;
                            isXmlName (d.name.data(), d.name.size(), nonAscii);
                            const auto name = nonAscii ? placeholderFor (d.name) : d.name;
                            edits.push_back ({ tagEnd, tagEnd, " " + name + "=\"\"" });
                            fixes.push_back ({ element, attributeCount++, d.value });
                            ++attributesWritten;
                            if (! budget (edits.back().replacement.size() + d.value.size()))
                                return false;
                        }
                    }

                    return true;
                }

                // A name must be parted from the tag's name or the value before it.
                const auto attributeStart = i;
                bool nonAscii = false;
                if (i == before || ! readName (nonAscii))
                    return false;

                const auto attributeEnd = i;
                renameForJuce (attributeStart, nonAscii);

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
                    const auto found = declarations->index.find (std::string (text + attributeStart, attributeEnd - attributeStart));
                    if (found != declarations->index.end())
                    {
                        isCdata = declarations->attributes[found->second].isCdata;
                        given[found->second] = true;
                    }
                }

                const auto valueStart = i;
                const auto editCount = edits.size();
                std::string value;
                bool computed = false;
                if (! readAttributeValue (isCdata, value, computed))
                    return false;

                if (computed)
                {
                    edits.resize (editCount);
                    edits.push_back ({ valueStart, i, "\"\"" });
                    fixes.push_back ({ element, attributeCount, std::move (value) });
                }

                ++attributeCount;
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
                bool nonAscii = false;
                if (! readName (nonAscii))
                    return false;
                const auto nameEnd = i;
                renameForJuce (nameStart, nonAscii);

                if (openNames.size() >= (size_t) KvXmlFile::maxDepth)
                    return false;

                bool isEmpty = false;
                if (! readTag (nameStart, nameEnd, isEmpty))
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
         || countAttributes (*element) != scan.attributesWritten || ! scan.mend (*element))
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
