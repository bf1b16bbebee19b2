/*
 * Reads a double or an int from the start of a string without the overflows of JUCE's readers.
 * readDouble finds where the number ends by hand and passes only those bytes to std::from_chars.
 * readInt sums the digits in 64 bits with saturation. Both step over white space and a sign with
 * skipSpaceAndSign, and both return 0 when no digit follows.
 */
#include "KvNumberText.h"
#include <charconv>
#include <limits>

namespace
{
    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    /** Steps over white space and a sign; true for a minus. */
    bool skipSpaceAndSign (juce::String::CharPointerType& p) noexcept
    {
        p = p.findEndOfWhitespace();
        const bool negative = *p == '-';

        if (negative || *p == '+')
            ++p;

        return negative;
    }

    // word must be lower case. A shorter text fails at its terminating 0, so nothing past the end
    // is read. Only a prefix has to match, so "infinity" and "NaN1" count as well.
    bool matchesIgnoringCase (juce::String::CharPointerType p, const char* word) noexcept
    {
        for (; *word != 0; ++word, ++p)
            if (juce::CharacterFunctions::toLowerCase (*p) != (juce::juce_wchar) *word)
                return false;

        return true;
    }
}

double KvNumberText::readDouble (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    const bool negative = skipSpaceAndSign (p);

    const auto sign = negative ? -1.0 : 1.0;

    if (matchesIgnoringCase (p, "nan"))
        return std::numeric_limits<double>::quiet_NaN();

    if (matchesIgnoringCase (p, "inf"))
        return sign * std::numeric_limits<double>::infinity();

    // The number is ASCII, so its bytes in the UTF-8 text are the characters themselves.
    const auto* start = p.getAddress();
    // Worked: "123.4" gives 3 and "0.004" gives -2, one more than the decimal exponent of the
    // first non-zero digit. Zeros before it count down only after the point.
    juce::int64 order = 0;   // decimal places of the first significant digit, before the exponent
    bool anyDigit = false, significant = false, point = false;

    for (;; ++p)
    {
        const auto c = *p;

        if (isDigit (c))
        {
            anyDigit = true;
            significant = significant || c != '0';

            if (! point && significant)
                ++order;
            else if (point && ! significant)
                --order;
        }
        else if (c == '.' && ! point)
        {
            point = true;
        }
        else
        {
            break;
        }
    }

    // "", "." and "-" end here as 0.
    if (! anyDigit)
        return 0.0;

    const auto* end = p.getAddress();
    juce::int64 exponent = 0;

    // An 'e' with no digits after it, as in "1e" or "1e+", is left out of the range passed to
    // from_chars.
    if (*p == 'e' || *p == 'E')
    {
        auto q = p + 1;
        const bool negativeExponent = *q == '-';
        if (*q == '-' || *q == '+')
            ++q;

        if (isDigit (*q))
        {
            // Saturates far beyond any double's range, where only the sign of the exponent matters.
            constexpr juce::int64 saturated = (juce::int64) 1 << 40;
            for (; isDigit (*q); ++q)
                exponent = juce::jmin (saturated, exponent * 10 + (*q - '0'));

            if (negativeExponent)
                exponent = -exponent;

            end = q.getAddress();
        }
    }

    double value = 0.0;
    // The sign has already been stepped over, so from_chars sees only digits, a point and an
    // exponent; a '+' would not parse there.
    const auto result = std::from_chars (start, end, value, std::chars_format::general);

    // Worked: "1e400" has order 1 plus exponent 400 > 0, giving +inf; "0.001e-400" has -2 - 400,
    // giving 0. A number with no non-zero digit gives 0.
    if (result.ec == std::errc::result_out_of_range)
        value = significant && order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (result.ec != std::errc())
        value = 0.0;

    return sign * value;
}

int KvNumberText::readInt (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    const bool negative = skipSpaceAndSign (p);

    // One above INT_MAX, so "-2147483648" negates to exactly INT_MIN. "99999999999" saturates at
    // 2147483648, and the clamp below lowers it to INT_MAX.
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    juce::int64 value = 0;

    for (; isDigit (*p); ++p)
        value = juce::jmin (limit, value * 10 + (juce::int64) (*p - '0'));

    if (negative)
        value = -value;

    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), value);
}
