#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The typefaces compiled into the plug-in, known by the names the looks ask for.

    Every face is built once per process, on first use, and kept: JUCE's typeface
    cache holds only ten entries while the window asks for more names than that, so
    evicted names come back here and must not parse their font file again. So is what
    each face has glyphs for, learned one character at a time (KvGlyphCoverage).
*/
class KvEmbeddedTypefaces
{
public:
    /** The names the lookup knows, in the order in which it compares them. */
    static const juce::StringArray& getTypefaceNames();

    /** The face for a name, compared whole and case-sensitively; any other name, an empty
        one and JUCE's default names included, gets the any-script face. Never null. */
    static juce::Typeface::Ptr getTypefaceFor (const juce::String& typefaceName);

    /** The "Robot Bold" face, on which the any-script face is built. */
    static juce::Typeface::Ptr getFallbackTypeface();

    /** "Robot Bold" with each character it lacks drawn by a system face (KvAnyScriptTypeface):
        what JUCE's own components (its text editor, its file browser) draw names in. */
    static juce::Typeface::Ptr getAnyScriptTypeface();

    /** True when the face would draw its missing-glyph box for the character. Learned once per
        character for the embedded faces; any other face is asked afresh each time. */
    static bool lacksGlyph (juce::Typeface&, juce::juce_wchar);

private:
    KvEmbeddedTypefaces() = delete;
};
