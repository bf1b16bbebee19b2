#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class KvTextCharacters;

/**
    Text in one of the window's fonts, with every character that the font's typeface has no glyph
    for drawn by a system font that has one (see KvSystemFontFallback). JUCE 7 draws such a
    character as the typeface's missing-glyph box, so a preset named in any script would show boxes.

    Text that the typeface covers whole goes to JUCE unchanged and looks exactly as before.
    Message thread only.
*/
class KvFallbackText
{
public:
    /** A stretch of a text drawn in one font. */
    struct Run
    {
        juce::Range<int> characters;
        juce::Font font;
    };

    /** The text cut into runs of one font each: the given font wherever its typeface has the glyph
        (blanks and control characters always), a system font for each character it lacks, the
        given font again where no installed font has it either. One run when nothing is missing. */
    static std::vector<Run> splitIntoRuns (const juce::Font&, const juce::String& text);
    static std::vector<Run> splitIntoRuns (const juce::Font&, const KvTextCharacters& text);

    /** True when the typeface would draw its missing-glyph box for the character: learned once per
        embedded face and character, so that a paint builds no outlines (KvGlyphCoverage). */
    static bool lacksGlyph (juce::Typeface&, juce::juce_wchar);

    /** Graphics::drawFittedText on a single line in the context's current font: squeezed down to
        minimumHorizontalScale where the area is too narrow, then cut short with an ellipsis. */
    static void drawFittedLine (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area,
                                juce::Justification, float minimumHorizontalScale);

    /** The width of a line of the text as drawFittedLine lays it out before any squeezing. */
    static float getStringWidth (const juce::Font&, const juce::String& text);

    /** The same text, colours and layout settings, each attribute's range cut into runs. */
    static juce::AttributedString withFallbackFonts (const juce::AttributedString&);

    /** JUCE's V2 alert box, drawn by the given look, with the title and message laid out again in
        runs where the look's alert fonts lack glyphs (the window lays them out in those fonts only). */
    static void drawAlertBox (juce::LookAndFeel_V2&, juce::Graphics&, juce::AlertWindow&,
                              const juce::Rectangle<int>& textArea, juce::TextLayout&);

private:
    KvFallbackText() = delete;
};
