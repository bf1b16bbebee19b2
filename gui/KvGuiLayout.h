#pragma once

#include <juce_core/juce_core.h>

namespace kvz::layout
{
    /** A fraction of a size as the window lays out: the single-precision product taken to the
        nearest whole pixel, an exact half to the even neighbour (JUCE's roundToInt). */
    inline int fractionOf (int size, float fraction) noexcept
    {
        return juce::roundToInt ((float) size * fraction);
    }

    /** The same product cut toward zero, for the few places that truncate. */
    inline int truncatedFractionOf (int size, float fraction) noexcept
    {
        return (int) ((float) size * fraction);
    }
}
