/*
 * Tells whether a typeface lacks a glyph for a character by comparing that character's outline
 * with the outline the face gives for a noncharacter. lacksGlyph caches answers as known and
 * lacking bits in 256-code-point blocks under a mutex, and calls learn only for characters not yet
 * known. learn builds the reference outline once and keeps it. faceLacksGlyph makes the same
 * comparison for any face without caching.
 */
#include "KvGlyphCoverage.h"

namespace
{
    // A noncharacter: no font maps it, so every FreeType face answers it with its missing-glyph box.
    constexpr juce::juce_wchar surelyMissing = 0xffff;

    constexpr juce::juce_wchar lastCodePoint = 0x10ffff;

    bool neverLacks (juce::juce_wchar c)
    {
        return c < ' ' || juce::CharacterFunctions::isWhitespace (c);
    }

    juce::Path outlineOf (juce::Typeface& face, juce::juce_wchar character)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);

        juce::Path outline;
        if (! glyphs.isEmpty())
            face.getOutlineForGlyph (glyphs.getFirst(), outline);
        return outline;
    }
}

KvGlyphCoverage::KvGlyphCoverage (juce::Typeface& typeface)
    : face (typeface)
{
}

bool KvGlyphCoverage::lacksGlyph (juce::juce_wchar c)
{
    if (neverLacks (c))
        return false;

    // Beyond Unicode no text is drawn: asked afresh rather than given room.
    if (c > lastCodePoint)
        return faceLacksGlyph (face, c);

    const std::lock_guard<std::mutex> lock (mutex);

    // Code point 0x3042 lands in block 0x30 at bit 0x42; a block is created, all bits clear, the
    // first time any of its characters is asked about.
    auto& block = blocks[c / blockSize];
    const auto bit = (size_t) (c % blockSize);

    if (! block.known[bit])
    {
        block.lacking[bit] = learn (c);
        block.known[bit] = true;
    }

    return block.lacking[bit];
}

bool KvGlyphCoverage::learn (juce::juce_wchar c)
{
    if (! box.has_value())
        box = outlineOf (face, surelyMissing);

    return outlineOf (face, c) == *box;
}

bool KvGlyphCoverage::faceLacksGlyph (juce::Typeface& typeface, juce::juce_wchar c)
{
    return ! neverLacks (c) && outlineOf (typeface, c) == outlineOf (typeface, surelyMissing);
}
