/*
 * Wraps a base typeface so that text it cannot draw is measured and drawn with system faces, on
 * the base face's line metrics. For each string, systemFacesFor marks the characters the base
 * coverage lacks and asks KvSystemFontFallback for a face for each of them. forEachRun then splits
 * the text into stretches that share one face, and widths and glyph positions are built run by
 * run. A system face's glyph is renumbered above systemGlyphBase, so getOutlineForGlyph and
 * getEdgeTableForGlyph can go back through resolve to that face and its own glyph number.
 */
#include "KvAnyScriptTypeface.h"
#include "KvSystemFontFallback.h"
#include "KvTextCharacters.h"

namespace
{
    // The base face numbers its glyphs by character (JUCE's FreeType faces do); a glyph of a system
    // face is numbered by its character above all of Unicode, so each number tells its face.
    constexpr int systemGlyphBase = 0x200000;

    /** Calls fn (face, isSystemFace, part) for each stretch of the text drawn by one face, in order. */
    template <typename Fn>
    void forEachRun (const KvTextCharacters& text, const juce::Array<juce::Typeface::Ptr>& faces,
                     juce::Typeface& base, Fn&& fn)
    {
        // Callers pass faces only when it is non-empty, which gives one entry per character of
        // text.
        const auto length = text.size();

        for (int start = 0; start < length;)
        {
            auto end = start + 1;
            // Runs group by pointer equality, and null entries (base face) group together: faces
            // [null, null, A, A, null] gives the runs [0,2), [2,4) and [4,5).
            while (end < length && faces[end] == faces[start])
                ++end;

            // A null entry means the base face draws that stretch.
            auto* face = faces[start] != nullptr ? faces[start].get() : &base;
            fn (*face, faces[start] != nullptr, text.substring ({ start, end }));
            start = end;
        }
    }
}

KvAnyScriptTypeface::KvAnyScriptTypeface (juce::Typeface::Ptr baseFace, std::shared_ptr<KvGlyphCoverage> baseCoverage)
    : juce::Typeface (baseFace->getName(), baseFace->getStyle()),
      base (std::move (baseFace)),
      coverage (std::move (baseCoverage))
{
}

bool KvAnyScriptTypeface::lacksGlyph (juce::juce_wchar c)
{
    // The system fonts are only searched when the base coverage already lacks the character.
    return coverage->lacksGlyph (c) && KvSystemFontFallback::findTypefacesFor ({ c }).getFirst() == nullptr;
}

juce::Array<juce::Typeface::Ptr> KvAnyScriptTypeface::systemFacesFor (const KvTextCharacters& text)
{
    // Positions are kept apart from the characters so each found face can be put back at its
    // index.
    juce::Array<int> missingAt;
    juce::Array<juce::juce_wchar> missing;

    for (int i = 0; i < text.size(); ++i)
        if (coverage->lacksGlyph (text[i]))
        {
            missingAt.add (i);
            missing.add (text[i]);
        }

    if (missing.isEmpty())
        return {};

    // found[k] is read as the face for missing[k]; an out-of-range read of a juce::Array gives
    // null, which leaves that character to the base face.
    const auto found = KvSystemFontFallback::findTypefacesFor (missing);
    juce::Array<juce::Typeface::Ptr> faces;
    // Prefilled with null so every character the base face has stays on the base face.
    faces.insertMultiple (0, nullptr, text.size());

    for (int k = 0; k < missingAt.size(); ++k)
        faces.set (missingAt[k], found[k]);

    return faces;
}

std::pair<juce::Typeface::Ptr, int> KvAnyScriptTypeface::resolve (int glyphNumber)
{
    // Numbers below systemGlyphBase are base glyph numbers and pass through unchanged.
    if (glyphNumber < systemGlyphBase)
        return { base, glyphNumber };

    // Subtracting the offset gives back the character, since getGlyphPositions encoded it as
    // systemGlyphBase + character.
    const auto c = (juce::juce_wchar) (glyphNumber - systemGlyphBase);
    auto face = KvSystemFontFallback::findTypefacesFor ({ c }).getFirst();
    // With no system face found now, the character itself is used as the base glyph number,
    // because the base face numbers its glyphs by character.
    if (face == nullptr)
        return { base, (int) c };

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    // Lays out the single character to learn its glyph number in that face, or 0 when it yields
    // none.
    face->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
    return { face, glyphs.isEmpty() ? 0 : glyphs.getFirst() };
}

float KvAnyScriptTypeface::getAscent() const                { return base->getAscent(); }
float KvAnyScriptTypeface::getDescent() const               { return base->getDescent(); }
float KvAnyScriptTypeface::getHeightToPointsFactor() const  { return base->getHeightToPointsFactor(); }
bool KvAnyScriptTypeface::isHinted() const                  { return base->isHinted(); }

float KvAnyScriptTypeface::getStringWidth (const juce::String& text)
{
    const KvTextCharacters characters (text);
    const auto faces = systemFacesFor (characters);
    // Text the base face covers whole takes the base face's own measurement, unchanged.
    if (faces.isEmpty())
        return base->getStringWidth (text);

    float width = 0.0f;
    // Each run is measured by its own face and the widths are summed, so nothing adjusts spacing
    // across a run boundary.
    forEachRun (characters, faces, *base, [&width] (juce::Typeface& face, bool, const juce::String& part)
    {
        width += face.getStringWidth (part);
    });
    return width;
}

void KvAnyScriptTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    const KvTextCharacters characters (text);
    const auto faces = systemFacesFor (characters);
    if (faces.isEmpty())
    {
        base->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    // As in JUCE, xOffsets holds one more entry than glyphs, starting at 0; each run then adds the
    // right edge of each of its glyphs.
    xOffsets.add (0.0f);
    float x = 0.0f;
    int first = 0;

    // x is the pen position where the run starts, and first is the index of the run's first
    // character in characters.
    forEachRun (characters, faces, *base, [&] (juce::Typeface& face, bool isSystemFace, const juce::String& part)
    {
        juce::Array<int> partGlyphs;
        juce::Array<float> partOffsets;
        face.getGlyphPositions (part, partGlyphs, partOffsets);

        for (int k = 0; k < partGlyphs.size(); ++k)
        {
            // A system face's glyph is found again by its character: one glyph per character there.
            glyphs.add (isSystemFace ? systemGlyphBase + (int) characters[first + k] : partGlyphs[k]);
            // partOffsets[k + 1] is glyph k's right edge inside the run; with x = 10 and run
            // offsets [0, 5, 9] this adds 15 and 19.
            xOffsets.add (x + partOffsets[k + 1]);
        }

        // Moves the pen by the run's total width, its last offset.
        x += partOffsets.isEmpty() ? 0.0f : partOffsets.getLast();
        // Moves first past this run so characters[first + k] indexes the next run's characters.
        first += part.length();
    });
}

bool KvAnyScriptTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    // Looks up which face owns the glyph and that face's own number for it; used the same way by
    // getEdgeTableForGlyph.
    const auto [face, glyph] = resolve (glyphNumber);
    return face->getOutlineForGlyph (glyph, path);
}

juce::EdgeTable* KvAnyScriptTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    const auto [face, glyph] = resolve (glyphNumber);
    return face->getEdgeTableForGlyph (glyph, transform, fontHeight);
}
