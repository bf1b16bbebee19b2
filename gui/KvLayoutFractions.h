#pragma once

#include <juce_core/juce_core.h>

/** Layout by fractions of a component's size: the product is taken in single precision. */
namespace KvLayoutFractions
{
    /** The product rounded to the nearest whole pixel, halves to the even neighbour. */
    inline int rounded (float fraction, int size) noexcept
    {
        return juce::roundToInt (fraction * (float) size);
    }

    /** The product cut toward zero. */
    inline int truncated (float fraction, int size) noexcept
    {
        return (int) (fraction * (float) size);
    }
}
