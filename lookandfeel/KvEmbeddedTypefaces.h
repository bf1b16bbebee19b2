#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The typefaces compiled into the plug-in, known by the names the looks ask for.

    Every face is built once per process, on first use, and kept: JUCE's typeface
    cache holds only ten entries while the window asks for more names than that, so
    evicted names come back here and must not parse their font file again.
*/
class KvEmbeddedTypefaces
{
public:
    /** The names the lookup knows, in the order in which it compares them. */
    static const juce::StringArray& getTypefaceNames();

    /** The face for a name, compared whole and case-sensitively; any other name,
        an empty one included, gets the "Robot Bold" face. Never null. */
    static juce::Typeface::Ptr getTypefaceFor (const juce::String& typefaceName);

    /** The "Robot Bold" face, used for every name the lookup does not know. */
    static juce::Typeface::Ptr getFallbackTypeface();

private:
    KvEmbeddedTypefaces() = delete;
};
