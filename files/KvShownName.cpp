/*
 * Turns a name's bytes into display text. Each valid UTF-8 character is copied as it is, except
 * C0, DEL and C1 controls: their bytes become \xHH, like any byte outside valid UTF-8. A backslash
 * is doubled. The other overloads measure the name and pass it to the first.
 */
#include "KvShownName.h"
#include "KvUtf8Name.h"
#include <cstring>
#include <string>

juce::String KvShownName::of (const char* bytes, size_t numBytes)
{
    if (bytes == nullptr)
        return {};

    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    std::string shown;
    shown.reserve (numBytes);

    auto escape = [&shown] (unsigned char b)
    {
        constexpr const char* digits = "0123456789ABCDEF";
        shown += "\\x";
        shown += digits[b >> 4];
        shown += digits[b & 0xf];
    };

    for (size_t k = 0; k < numBytes;)
    {
        const auto b = p[k];
        // Length 0 marks a continuation byte or a lead that never starts a character (C0, C1, F5
        // to FF).
        const size_t length = b < 0x80 ? 1 : b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe0 && b <= 0xef ? 3 : b >= 0xf0 && b <= 0xf4 ? 4 : 0;

        // Only the bad byte is escaped, and scanning resumes at the next one: E2 41 shows as
        // "\xE2A".
        if (length == 0 || numBytes - k < length || ! KvUtf8Name::isValid (bytes + k, length))
        {
            escape (b);
            ++k;
            continue;
        }

        // C1 controls U+0080 to U+009F are encoded as C2 80 to C2 9F.
        const bool control = (length == 1 && (b < 0x20 || b == 0x7f)) || (b == 0xc2 && p[k + 1] < 0xa0);
        if (control)
            for (size_t n = 0; n < length; ++n)
                escape (p[k + n]);
        else if (b == '\\')
            shown += "\\\\";
        else
            shown.append (bytes + k, length);

        k += length;
    }

    return juce::String::fromUTF8 (shown.data(), (int) shown.size());
}

juce::String KvShownName::of (const char* name)
{
    return name == nullptr ? juce::String() : of (name, std::strlen (name));
}

juce::String KvShownName::of (const juce::String& name)
{
    return of (name.toRawUTF8(), name.getNumBytesAsUTF8());
}
