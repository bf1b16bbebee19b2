#pragma once

#include "KvGlyphCoverage.h"
#include <memory>

class KvTextCharacters;

/**
    A typeface for text in any script: the base face's glyphs wherever it has them, and for each
    character it lacks the glyph of the system face that KvSystemFontFallback finds for it, at the
    same height and on the same baseline (as KvFallbackText draws its runs).

    For the components that draw, measure and edit text through their font alone, with no look
    method in between (JUCE's text editor, its file browser). Text the base face has whole is
    measured and drawn by the base face exactly as before. Any thread.
*/
class KvAnyScriptTypeface : public juce::Typeface
{
public:
    /** The base face and what it covers, both kept for as long as this face is. */
    KvAnyScriptTypeface (juce::Typeface::Ptr base, std::shared_ptr<KvGlyphCoverage> baseCoverage);

    /** True only for a character that neither the base face nor any installed font has. */
    bool lacksGlyph (juce::juce_wchar);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String&) override;
    void getGlyphPositions (const juce::String&, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path&) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform&, float fontHeight) override;
    bool isHinted() const override;

private:
    /** The system face for each character of the text that the base face lacks, null for the
        others; empty when the base face has them all. */
    juce::Array<juce::Typeface::Ptr> systemFacesFor (const KvTextCharacters&);

    /** The face and its own glyph number behind one of this face's glyph numbers. */
    std::pair<juce::Typeface::Ptr, int> resolve (int glyphNumber);

    const juce::Typeface::Ptr base;
    const std::shared_ptr<KvGlyphCoverage> coverage;

    JUCE_DECLARE_NON_COPYABLE (KvAnyScriptTypeface)
};
