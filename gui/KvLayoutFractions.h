#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Layout by fractions of a component's size. Products are taken in single precision;
    near() rounds to the nearest pixel with halves to the even neighbour (juce::roundToInt),
    trunc() cuts toward zero. A piece cut off a length is never more than what is left.
*/
namespace KvLayout
{
    inline int near (float fraction, int length) noexcept
    {
        return juce::roundToInt (fraction * (float) length);
    }

    inline int trunc (float fraction, int length) noexcept
    {
        return (int) (fraction * (float) length);
    }

    /** near (fraction, length), but at most what is left. */
    inline int cut (float fraction, int length, int left) noexcept
    {
        return juce::jmin (near (fraction, length), juce::jmax (left, 0));
    }

    /** What is left of a w x h area after cutting the fractions of its width off its left and
        right and of its height off its top and bottom, in that order. */
    inline juce::Rectangle<int> cutFromSides (int w, int h, float left, float top, float right, float bottom) noexcept
    {
        const int x = cut (left, w, w);
        const int y = cut (top, h, h);
        return { x, y, (w - x) - cut (right, w, w - x), (h - y) - cut (bottom, h, h - y) };
    }

    /** A size that would come out negative is 0. */
    inline int size (int value) noexcept
    {
        return juce::jmax (value, 0);
    }
}

/** The same rules under the names the row panel's elements use. */
namespace KvLayoutFractions
{
    /** The product rounded to the nearest whole pixel, halves to the even neighbour. */
    inline int rounded (float fraction, int size) noexcept    { return KvLayout::near (fraction, size); }

    /** The product cut toward zero. */
    inline int truncated (float fraction, int size) noexcept  { return KvLayout::trunc (fraction, size); }
}
