#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The two symbol faces of the window, drawn from paths rather than read from a font
    file: no packaged font maps these letters to these shapes.

    "Arrows": "Q" a solid triangle pointing right, "R" one pointing left.
    "Arrows2": "J" a solid triangle pointing up, "H" a triangle pointing down onto a
    bar, "s" two small arrows on a stem pointing at each other toward the middle.

    Glyph coordinates are in units of the font height, y upwards from the baseline.
*/
class KvArrowTypefaces
{
public:
    static juce::Typeface::Ptr createArrows();
    static juce::Typeface::Ptr createArrows2();

private:
    KvArrowTypefaces() = delete;
};
