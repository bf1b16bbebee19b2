#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    System typefaces for characters that the embedded typefaces lack, found through fontconfig.

    Each character is asked about at most once per process: the answer, a face or none, is kept,
    and so is every face loaded, one per font file. Called from the message thread while painting.
*/
class KvSystemFontFallback
{
public:
    /** A system face that has a glyph for every character of the list it was asked for with,
        per character; null for a character that no installed font has. One fontconfig query
        covers all the characters not asked about before. */
    static juce::Array<juce::Typeface::Ptr> findTypefacesFor (const juce::Array<juce::juce_wchar>& characters);

    /** How many times fontconfig has been asked, for tests that check the cache. */
    static int getNumberOfQueries();

private:
    KvSystemFontFallback() = delete;
};
