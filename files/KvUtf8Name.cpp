#include "KvUtf8Name.h"
#include <cstring>
#include <locale.h>
#include <wctype.h>

bool KvUtf8Name::isValid (const char* bytes, size_t numBytes, EncodedSurrogates surrogates) noexcept
{
    if (bytes == nullptr)
        return numBytes == 0;

    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    const auto isContinuation = [] (unsigned char b) { return (b & 0xc0) == 0x80; };

    for (size_t k = 0; k < numBytes;)
    {
        const auto b = p[k];
        if (b < 0x80)
        {
            ++k;
            continue;
        }

        // The first continuation byte's range rules out overlong forms (E0, F0), surrogates (ED)
        // and code points beyond U+10FFFF (F4); C0, C1 and F5 to FF never start a character.
        size_t length = 0;
        unsigned char secondLow = 0x80, secondHigh = 0xbf;
        if (b >= 0xc2 && b <= 0xdf)         length = 2;
        else if (b == 0xe0)                 { length = 3; secondLow = 0xa0; }
        else if (b == 0xed)                 { length = 3; secondHigh = surrogates == EncodedSurrogates::taken ? 0xbf : 0x9f; }
        else if (b >= 0xe1 && b <= 0xef)    length = 3;
        else if (b == 0xf0)                 { length = 4; secondLow = 0x90; }
        else if (b >= 0xf1 && b <= 0xf3)    length = 4;
        else if (b == 0xf4)                 { length = 4; secondHigh = 0x8f; }
        else                                return false;

        if (numBytes - k < length || p[k + 1] < secondLow || p[k + 1] > secondHigh)
            return false;

        for (size_t n = 2; n < length; ++n)
            if (! isContinuation (p[k + n]))
                return false;

        k += length;
    }

    return true;
}

bool KvUtf8Name::isValid (const char* name) noexcept
{
    return name != nullptr && isValid (name, std::strlen (name));
}

namespace
{
    /** The case mappings of glibc's C.UTF-8 locale (shipped with libc-bin, which every Debian
        system has), made once, apart from the locale the process is in, which a host or JUCE may
        set at any time and which maps ASCII alone in the C locale. */
    class CaseMappings
    {
    public:
        CaseMappings() : locale (::newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) nullptr)) {}

        ~CaseMappings()
        {
            if (locale != (locale_t) nullptr)
                ::freelocale (locale);
        }

        /** One letter for all the letters that fold together: lowering the capital joins the
            forms that share one (final sigma, long s), as folding does. */
        char32_t fold (char32_t c) const noexcept
        {
            // The dotted capital I and the dotless small i fold to "i" in Turkic languages alone:
            // simple folding keeps them apart from it, and so does exFAT.
            if (c == dottedCapitalI || c == dotlessSmallI)
                return c;

            if (locale == (locale_t) nullptr)
                return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;

            return (char32_t) ::towlower_l (::towupper_l ((wint_t) c, locale), locale);
        }

        CaseMappings (const CaseMappings&) = delete;
        CaseMappings& operator= (const CaseMappings&) = delete;

    private:
        static constexpr char32_t dottedCapitalI = 0x130, dotlessSmallI = 0x131;
        const locale_t locale;
    };

    const CaseMappings& caseMappings()
    {
        static const CaseMappings mappings;
        return mappings;
    }

    /** The code point of the valid UTF-8 sequence at k, k moved past it. */
    char32_t decode (const unsigned char* p, size_t& k) noexcept
    {
        const auto b = p[k];
        const size_t length = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        char32_t c = length == 1 ? b : (char32_t) (b & (0x7f >> length));
        for (size_t n = 1; n < length; ++n)
            c = (c << 6) | (p[k + n] & 0x3f);
        k += length;
        return c;
    }
}

bool KvUtf8Name::equalUnderCaseFolding (const char* a, size_t aBytes, const char* b, size_t bBytes) noexcept
{
    if (aBytes == bBytes && (aBytes == 0 || (a != nullptr && b != nullptr && std::memcmp (a, b, aBytes) == 0)))
        return true;

    if (! isValid (a, aBytes) || ! isValid (b, bBytes))
        return false;

    const auto& mappings = caseMappings();
    const auto* p = reinterpret_cast<const unsigned char*> (a);
    const auto* q = reinterpret_cast<const unsigned char*> (b);
    size_t i = 0, j = 0;
    while (i < aBytes && j < bBytes)
        if (mappings.fold (decode (p, i)) != mappings.fold (decode (q, j)))
            return false;

    return i == aBytes && j == bBytes;
}
