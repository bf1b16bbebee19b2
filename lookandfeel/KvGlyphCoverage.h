#pragma once

#include <juce_graphics/juce_graphics.h>
#include <bitset>
#include <map>
#include <mutex>
#include <optional>

/**
    Which characters one typeface has glyphs for, learned a character at a time and kept.

    JUCE's FreeType faces hand out their missing-glyph box under the character's own glyph
    number, so only the outline tells: building two outlines per character on every paint costs
    more than drawing the text. Here each character's outline is built once, the box's once per
    face. Memory: 64 bytes per block of 256 code points that holds a character asked about
    (Unicode has 4,352 blocks). Any thread; the face must outlive the coverage.
*/
class KvGlyphCoverage
{
public:
    explicit KvGlyphCoverage (juce::Typeface&);

    /** True when the face would draw its missing-glyph box for the character; never for blanks
        and control characters. */
    bool lacksGlyph (juce::juce_wchar);

    /** The same answer for any face, learned afresh from its outlines on every call. */
    static bool faceLacksGlyph (juce::Typeface&, juce::juce_wchar);

private:
    static constexpr int blockSize = 256;

    struct Block
    {
        std::bitset<blockSize> known, lacking;
    };

    bool learn (juce::juce_wchar);

    juce::Typeface& face;
    std::mutex mutex;
    std::optional<juce::Path> box;
    std::map<juce::juce_wchar, Block> blocks;

    JUCE_DECLARE_NON_COPYABLE (KvGlyphCoverage)
};
