// The one check for names from outside: UTF-8 as RFC 3629 defines it, byte by byte; and names
// compared as file systems that fold letter case compare them.

#include "files/KvUtf8Name.h"
#include "ScopedLocale.h"
#include <gtest/gtest.h>
#include <cwctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace
{
    // Makes bytes readable in a failure message. Printable ASCII from 0x20 to 0x7E stays as it is,
    // and every other byte becomes \x with two upper-case hex digits, so 'a' stays "a" and 0xC3
    // becomes "\xC3".
    std::string shown (const std::string& bytes)
    {
        static const char* const digits = "0123456789ABCDEF";
        std::string text;
        for (const auto c : bytes)
        {
            // The cast matters where plain char is signed. There a byte such as 0xC3 would be
            // negative, and b >> 4 and b & 15 would not give the two digit indices 12 and 3.
            const auto b = (unsigned char) c;
            text += b >= 0x20 && b < 0x7f ? std::string (1, (char) b)
                                          : std::string ("\\x") + digits[b >> 4] + digits[b & 15];
        }
        return text;
    }

    // Encodes one code point the way RFC 3629 lays out lengths: one byte below 0x80, two below
    // 0x800, three below 0x10000, otherwise four. For example 0xE9 gives 0xC0 | (0xE9 >> 6) =
    // 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9. Surrogates are encoded too if passed, so callers
    // that sweep code points must skip them themselves.
    std::string utf8 (char32_t c)
    {
        std::string s;
        if (c < 0x80)           s += (char) c;
        else if (c < 0x800)     { s += (char) (0xc0 | (c >> 6)); s += (char) (0x80 | (c & 0x3f)); }
        else if (c < 0x10000)   { s += (char) (0xe0 | (c >> 12)); s += (char) (0x80 | ((c >> 6) & 0x3f)); s += (char) (0x80 | (c & 0x3f)); }
        else                    { s += (char) (0xf0 | (c >> 18)); s += (char) (0x80 | ((c >> 12) & 0x3f));
                                  s += (char) (0x80 | ((c >> 6) & 0x3f)); s += (char) (0x80 | (c & 0x3f)); }
        return s;
    }

    // Passes both names with explicit lengths, so the comparison is bounded by size() and never by
    // a terminating zero.
    bool folded (const std::string& a, const std::string& b)
    {
        return KvUtf8Name::equalUnderCaseFolding (a.data(), a.size(), b.data(), b.size());
    }

    /** Unicode's own table of case folding, as Debian's unicode-data package installs it. */
    const char* const caseFoldingTable = "/usr/share/unicode/CaseFolding.txt";
}

// No case contains a zero byte; the overlong NUL is two non-zero bytes. So the length-bounded call
// and the zero-terminated call read exactly the same bytes and must agree.
TEST (Utf8Name, AcceptsWhatRfc3629DefinesAndNothingElse)
{
    struct Case { std::string bytes; bool valid; const char* what; };
    // The valid cases sit on each boundary between encoding lengths and on both sides of the
    // surrogate range. The invalid ones cover overlong forms, surrogates, values past U+10FFFF,
    // lead bytes C0, C1 and F5 to FF, sequences cut at the end or by ASCII, and stray continuation
    // bytes.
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
        // The message prints the bytes through shown, because writing invalid UTF-8 raw would
        // garble the test log.
        EXPECT_EQ (KvUtf8Name::isValid (c.bytes.data(), c.bytes.size()), c.valid) << c.what << ": " << shown (c.bytes);

        // Zero-terminated, the same name gives the same answer.
        EXPECT_EQ (KvUtf8Name::isValid (c.bytes.c_str()), c.valid) << c.what << ": " << shown (c.bytes);
    }
}

// One buffer is checked at growing lengths. At 2 only "ok" is in view, so it passes. At 3 and 4
// the three-byte sequence after "ok" is cut off, so it fails. At the full size the whole sequence
// is an encoded surrogate, so it fails as well.
TEST (Utf8Name, TheLengthGivenIsWhatIsChecked)
{
    // A cut sequence or a surrogate beyond the length given is not part of the name; one inside it is.
    const std::string bytes = "ok\xed\xa0\x80";
    EXPECT_TRUE (KvUtf8Name::isValid (bytes.data(), 2));
    EXPECT_FALSE (KvUtf8Name::isValid (bytes.data(), 3));
    EXPECT_FALSE (KvUtf8Name::isValid (bytes.data(), 4));
    EXPECT_FALSE (KvUtf8Name::isValid (bytes.data(), bytes.size()));

    // A null pointer with length 0 counts as an empty, valid name. A null zero-terminated pointer
    // is rejected instead of being read.
    EXPECT_TRUE (KvUtf8Name::isValid (nullptr, 0));
    EXPECT_FALSE (KvUtf8Name::isValid (nullptr));
}

TEST (Utf8Name, NamesAreEqualUnderSimpleCaseFoldingInEveryLocale)
{
    // Unicode's simple case folding, whatever the locale: JUCE's equalsIgnoreCase folds ASCII
    // alone in the C locale and more in a UTF-8 one. It joins all that an exFAT stick joins, and
    // more: the Kelvin sign and k, or any pair beyond the BMP such as Deseret's, are two files on
    // a stick (RegularFileExfat) but one in a case-folding folder of ext4 or f2fs. A precomposed
    // letter and its decomposed spelling, and sharp s and "SS" (which full folding would join),
    // stay apart. Bytes that are no UTF-8 are equal only as bytes.
    struct Case { std::string a, b; bool same; const char* what; };
    const Case cases[] = {
        { "\xc3\x89.mid",          "\xc3\xa9.mid",          true,  "E acute, capital and small" },
        { "\xc3\xbf\xc3\xa9",       "\xc5\xb8\xc3\x89",       true,  "y diaeresis (its capital beyond Latin-1) and e acute" },
        { "\xcf\x83",              "\xce\xa3",              true,  "sigma, small and capital" },
        { "\xcf\x82",              "\xce\xa3",              true,  "final sigma and capital sigma" },
        { "\xcf\x82",              "\xcf\x83",              true,  "final sigma and sigma" },
        { "\xd0\xb4",              "\xd0\x94",              true,  "Cyrillic de, small and capital" },
        { "Dir/x.mid",           "dir/X.MID",           true,  "a folder and a name in ASCII" },
        { "/m/\xc3\x89t\xc3\xa9/a",   "/m/\xc3\xa9T\xc3\x89/A",   true,  "a folder beyond ASCII" },
        { "\xe2\x84\xaa",           "k",                   true,  "the Kelvin sign and k: three bytes and one (two files on exFAT)" },
        { "\xf0\x90\x90\x80",       "\xf0\x90\x90\xa8",       true,  "Deseret long i, four bytes (two files on exFAT, which folds nothing beyond the BMP)" },
        { "a.mid",               "a.mid",               true,  "the same bytes" },
        { "",                    "",                    true,  "no bytes" },
        { "\xc3\xa9",              "e\xcc\x81",             false, "e acute precomposed and decomposed" },
        { "\xc3\x9f",              "SS",                  false, "sharp s and SS" },
        { "\xc3\x9f",              "ss",                  false, "sharp s and ss" },
        { "\xc4\xb0",              "i",                   false, "capital I with dot above and i (Turkic folding only)" },
        { "\xc4\xb1",              "I",                   false, "dotless i and I (Turkic folding only)" },
        { "\xc3\xa9",              "e",                   false, "e acute and e" },
        { "a.mid",               "a.midi",              false, "one name longer" },
        { "Dir/x",               "dir/y",               false, "another name in the folder" },
        { "\xce\xa3",              "\xce\xa3\xcc\x81",       false, "a combining mark more" },
        { "A\xff",               "a\xff",               false, "no UTF-8: letter case counts" },
        { "\xc3\x89\xc3",           "\xc3\xa9\xc3",           false, "a cut sequence: letter case counts" },
        { "\xc3\x89\xc3",           "\xc3\x89\xc3",           true,  "a cut sequence, the same bytes" },
        { "\xc0\xc1",              "\xc0\xe1",              false, "overlong forms that would decode to A and a" },
    };

    // The same cases run in the C locale and in a UTF-8 locale, so a comparison that leaned on the
    // process's locale would give a different answer in one of the two passes.
    for (const char* locale : { "C", "C.UTF-8" })
    {
        kvz::test::ScopedLocale scoped (locale);
        // If the locale could not be set, both passes would run in the same locale and prove
        // nothing, so the test stops here.
        ASSERT_TRUE (scoped.isSet) << locale;
        // The locale is one the process's own case mapping sees.
        EXPECT_EQ (std::towupper (0xe9) == 0xc9, std::string (locale) != "C") << locale;

        for (const auto& c : cases)
        {
            // Each pair is compared in both orders, because equality of names must not depend on
            // which name comes first.
            EXPECT_EQ (folded (c.a, c.b), c.same) << c.what << " in " << locale << ": " << shown (c.a) << ", " << shown (c.b);
            EXPECT_EQ (folded (c.b, c.a), c.same) << c.what << " in " << locale << ": " << shown (c.b) << ", " << shown (c.a);
        }
    }
}

// Parses each non-comment line of the form "code; status; mapping;" with hex fields. Every code
// point the line mentions, as source or as any target, goes into named. Only statuses C and S
// enter folding, which leaves Turkic (T) and full (F) entries out of the mapping.
TEST (Utf8Name, EveryCharacterFoldsAsUnicodesTableSays)
{
    // Unicode's table of simple case folding (its C and S entries), every code point: each is one
    // name with the one it folds to, and of the characters the table names at all (as folded,
    // folding to, or only in Turkic or full folding), two are one name exactly when they fold to
    // the same character.
    std::ifstream table (caseFoldingTable);
    if (! table)
        GTEST_SKIP() << "needs " << caseFoldingTable << " (Debian's unicode-data, which scripts/setup.sh installs)";

    // folding maps a code point to its simple fold. named is the set the pairwise check below
    // draws from.
    std::map<char32_t, char32_t> folding;
    std::set<char32_t> named;
    for (std::string line; std::getline (table, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;

        std::istringstream fields (line);
        std::string code, status, mapping;
        std::getline (fields, code, ';');
        std::getline (fields, status, ';');
        std::getline (fields, mapping, ';');
        const auto from = (char32_t) std::stoul (code, nullptr, 16);
        std::istringstream targets (mapping);
        // A full-folding entry lists several code points separated by spaces, and each of them is
        // added to named.
        for (std::string target; targets >> target;)
            named.insert ((char32_t) std::stoul (target, nullptr, 16));
        named.insert (from);
        // getline stops at ';' but keeps the space after it, so the status reads " C" and not "C".
        if (status == " C" || status == " S")
            folding[from] = (char32_t) std::stoul (mapping, nullptr, 16);
    }
    // A file that opened but yielded few entries would let the sweep pass on almost nothing, and
    // this floor stops that.
    ASSERT_GT (folding.size(), 1400u);

    // A code point with no C or S entry folds to itself, so for those the sweep compares a
    // character with itself.
    const auto fold = [&] (char32_t c) { const auto f = folding.find (c); return f == folding.end() ? c : f->second; };
    std::vector<std::string> wrong;
    // All 0x110000 code points except the surrogates, which are not characters and which utf8
    // would turn into invalid sequences.
    for (char32_t c = 0; c <= 0x10ffff; ++c)
        if ((c < 0xd800 || c > 0xdfff) && ! folded (utf8 (c), utf8 (fold (c))))
            wrong.push_back (utf8 (c) + " and " + utf8 (fold (c)) + " apart");

    // The pairwise check is limited to characters the table names, since any other code point only
    // folds to itself. Encoding each character once up front avoids re-encoding inside a loop of
    // n(n-1)/2 pairs.
    const std::vector<char32_t> characters (named.begin(), named.end());
    std::vector<std::string> encoded;
    for (const auto c : characters)
        encoded.push_back (utf8 (c));
    for (size_t i = 0; i < characters.size(); ++i)
        for (size_t j = i + 1; j < characters.size(); ++j)
            if (fold (characters[i]) != fold (characters[j]) && folded (encoded[i], encoded[j]))
                wrong.push_back (encoded[i] + " and " + encoded[j] + " one");

    // Failures are collected rather than asserted one by one, so a single run reports how many are
    // wrong and shows the first.
    EXPECT_TRUE (wrong.empty()) << wrong.size() << " wrong, the first: " << shown (wrong.front());
}
