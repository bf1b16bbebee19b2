// The one check for names from outside: UTF-8 as RFC 3629 defines it, byte by byte.

#include "files/KvUtf8Name.h"
#include <gtest/gtest.h>
#include <string>

namespace
{
    std::string shown (const std::string& bytes)
    {
        static const char* const digits = "0123456789ABCDEF";
        std::string text;
        for (const auto c : bytes)
        {
            const auto b = (unsigned char) c;
            text += b >= 0x20 && b < 0x7f ? std::string (1, (char) b)
                                          : std::string ("\\x") + digits[b >> 4] + digits[b & 15];
        }
        return text;
    }
}

TEST (Utf8Name, AcceptsWhatRfc3629DefinesAndNothingElse)
{
    struct Case { std::string bytes; bool valid; const char* what; };
    const Case cases[] = {
        { "",                                   true,  "no bytes" },
        { "Bass.kvpreset",                      true,  "ASCII" },
        { "\x7f",                               true,  "the last one-byte character" },
        { "\xc2\x80",                           true,  "U+0080, the first two-byte character" },
        { "Gr\xc3\xbc\xc3\x9f" "e",             true,  "Latin letters" },
        { "\xdf\xbf",                           true,  "U+07FF" },
        { "\xe0\xa0\x80",                       true,  "U+0800, the first three-byte character" },
        { "\xe2\x99\xab",                       true,  "a note sign" },
        { "\xe6\x97\xa5\xe6\x9c\xac",           true,  "Japanese" },
        { "\xed\x9f\xbf",                       true,  "U+D7FF, just below the surrogates" },
        { "\xee\x80\x80",                       true,  "U+E000, just above the surrogates" },
        { "\xef\xbf\xbf",                       true,  "U+FFFF" },
        { "\xf0\x90\x80\x80",                   true,  "U+10000, the first four-byte character" },
        { "\xf0\x9f\x8e\xb9",                   true,  "a keyboard emoji" },
        { "\xf4\x8f\xbf\xbf",                   true,  "U+10FFFF, the last code point" },

        { "\xc0\xae",                           false, "overlong two-byte \".\"" },
        { "\xc0\xaf",                           false, "overlong two-byte \"/\"" },
        { "\xc1\xbf",                           false, "overlong two-byte U+007F" },
        { "\xc0\x80",                           false, "overlong two-byte NUL" },
        { "\xe0\x80\xae",                       false, "overlong three-byte \".\"" },
        { "\xe0\x9f\xbf",                       false, "overlong three-byte U+07FF" },
        { "\xf0\x80\x80\xaf",                   false, "overlong four-byte \"/\"" },
        { "\xf0\x8f\xbf\xbf",                   false, "overlong four-byte U+FFFF" },
        { "\xed\xa0\x80",                       false, "encoded surrogate U+D800" },
        { "\xed\xad\xbf",                       false, "encoded surrogate U+DB7F" },
        { "\xed\xb0\x80",                       false, "encoded surrogate U+DC00" },
        { "\xed\xbf\xbf",                       false, "encoded surrogate U+DFFF" },
        { "\xed\xa0\xbc\xed\xbe\xb9",           false, "an encoded surrogate pair (CESU-8)" },
        { "a\xed\xa0\x80" "b",                  false, "a surrogate inside a name" },
        { "\xf4\x90\x80\x80",                   false, "U+110000, beyond Unicode" },
        { "\xf4\xbf\xbf\xbf",                   false, "beyond Unicode" },
        { "\xf5\x80\x80\x80",                   false, "F5" },
        { "\xf7\xbf\xbf\xbf",                   false, "F7" },
        { "\xf8\x88\x80\x80\x80",               false, "five-byte form" },
        { "\xfc\x84\x80\x80\x80\x80",           false, "six-byte form" },
        { "\xfe",                               false, "FE" },
        { "\xff",                               false, "FF" },
        { "\xc0",                               false, "C0 alone" },
        { "\xc1",                               false, "C1 alone" },
        { "ab\xc3",                             false, "two-byte form cut at the end" },
        { "ab\xe2\x99",                         false, "three-byte form cut at the end" },
        { "ab\xe2",                             false, "three-byte form cut after its lead" },
        { "ab\xf0\x9f\x8e",                     false, "four-byte form cut at the end" },
        { "\xe2\x99" "a",                       false, "three-byte form cut by ASCII" },
        { "\xf0\x9f\x8e" "a",                   false, "four-byte form cut by ASCII" },
        { "\x80",                               false, "a stray continuation byte" },
        { "a\xbf" "b",                          false, "a stray continuation byte inside" },
        { "\xc3\xbc\xbc",                       false, "a continuation byte after a whole character" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (KvUtf8Name::isValid (c.bytes.data(), c.bytes.size()), c.valid) << c.what << ": " << shown (c.bytes);

        // Zero-terminated, the same name gives the same answer.
        EXPECT_EQ (KvUtf8Name::isValid (c.bytes.c_str()), c.valid) << c.what << ": " << shown (c.bytes);
    }
}

TEST (Utf8Name, TheLengthGivenIsWhatIsChecked)
{
    // A cut sequence or a surrogate beyond the length given is not part of the name; one inside it is.
    const std::string bytes = "ok\xed\xa0\x80";
    EXPECT_TRUE (KvUtf8Name::isValid (bytes.data(), 2));
    EXPECT_FALSE (KvUtf8Name::isValid (bytes.data(), 3));
    EXPECT_FALSE (KvUtf8Name::isValid (bytes.data(), 4));
    EXPECT_FALSE (KvUtf8Name::isValid (bytes.data(), bytes.size()));

    EXPECT_TRUE (KvUtf8Name::isValid (nullptr, 0));
    EXPECT_FALSE (KvUtf8Name::isValid (nullptr));
}
