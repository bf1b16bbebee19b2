#include "KvUtf8Name.h"
#include <cstring>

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
