#pragma once

#include <juce_core/juce_core.h>

/** Numbers in text that comes from outside: host state, presets, the settings file, a host's
    parameter text, the command line. Read as JUCE's String::getDoubleValue and getIntValue read
    them (leading white space, a sign, the longest number at the start, 0 when there is none),
    but without their overflows: JUCE 7 keeps an exponent in an int, which long exponents overflow,
    and wraps long whole numbers. */
class KvNumberText
{
public:
    /** "  0.25xyz" -> 0.25, "abc" -> 0, "1e2147483648" -> +inf, "1e-99999999999" -> 0,
        "nan" -> NaN, "-inf" -> -inf. Callers decide what a value that is not finite means. */
    static double readDouble (const juce::String& text) noexcept;

    /** Decimal digits after white space and a sign; values beyond int saturate:
        " 42px" -> 42, "+7" -> 7, "-99999999999" -> INT_MIN, "x" -> 0. */
    static int readInt (const juce::String& text) noexcept;
};
