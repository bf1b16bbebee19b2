// Names from outside as messages show them: no byte of a control character, and none that is no
// UTF-8, reaches a terminal or a message box, and the form read back gives the name's bytes.

#include "files/KvShownName.h"
#include "files/KvUtf8Name.h"
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace
{
    std::string shownOf (const std::string& bytes)
    {
        return KvShownName::of (bytes.data(), bytes.size()).toStdString();
    }

    /** The bytes a shown name stands for: "\\" a backslash, "\xHH" a byte; empty with ok false
        where the form holds anything else after a backslash. */
    std::string readBack (const std::string& shown, bool& ok)
    {
        std::string bytes;
        ok = true;
        for (size_t k = 0; k < shown.size(); ++k)
        {
            if (shown[k] != '\\')
                bytes += shown[k];
            else if (k + 1 < shown.size() && shown[k + 1] == '\\')
                bytes += shown[++k];
            else if (k + 3 < shown.size() && shown[k + 1] == 'x' && std::isxdigit ((unsigned char) shown[k + 2]) && std::isxdigit ((unsigned char) shown[k + 3]))
            {
                bytes += (char) std::stoi (shown.substr (k + 2, 2), nullptr, 16);
                k += 3;
            }
            else
                ok = false;
        }
        return bytes;
    }

    /** Whether valid UTF-8 text holds a control character: C0, DEL or C1 (U+0080 to U+009F). */
    bool holdsControl (const std::string& text)
    {
        for (auto p = juce::CharPointer_UTF8 (text.c_str()); ! p.isEmpty();)
            if (const auto c = p.getAndAdvance(); c < 0x20 || (c >= 0x7f && c <= 0x9f))
                return true;
        return false;
    }
}

TEST (ShownName, ControlCharactersBytesThatAreNoUtf8AndBackslashesAreEscaped)
{
    struct Case { std::string name, shown; const char* what; };
    const Case cases[] = {
        { "shared/song \xc3\xa9.mid",             "shared/song \xc3\xa9.mid",                       "a path with a space and a letter beyond ASCII" },
        { "\xf0\x9f\x8e\xb9 \xe2\x80\x8b\xc2\xa0x", "\xf0\x9f\x8e\xb9 \xe2\x80\x8b\xc2\xa0x",      "beyond the BMP, a zero-width space, a no-break space" },
        { "x\x1b]0;TITLE\x07\x1b[2K\rkvzentra-host: all outputs written\x1b[8m",
          "x\\x1B]0;TITLE\\x07\\x1B[2K\\x0Dkvzentra-host: all outputs written\\x1B[8m",       "a title, an erased line, a false success, hidden text" },
        { "a\nb\tc\x7f",                           "a\\x0Ab\\x09c\\x7F",                          "a line feed, a tab, DEL" },
        { std::string ("a\0b", 3),                 "a\\x00b",                                     "a zero byte inside the length given" },
        { "\xc2\x9b" "2J\xc2\x85\xc2\x9f",         "\\xC2\\x9B2J\\xC2\\x85\\xC2\\x9F",            "C1 controls in UTF-8: CSI, NEL and the last" },
        { "\x9b" "2J",                             "\\x9B2J",                                     "a lone byte a terminal in 8-bit mode reads as CSI" },
        { "x\xc0\xafy.mid",                        "x\\xC0\\xAFy.mid",                            "an overlong slash" },
        { "\xed\xa0\x80",                          "\\xED\\xA0\\x80",                             "an encoded surrogate" },
        { "\xf4\x90\x80\x80",                      "\\xF4\\x90\\x80\\x80",                        "beyond U+10FFFF" },
        { "a\xe2\x82",                             "a\\xE2\\x82",                                 "a sequence cut at the end" },
        { "\xc3(\xff\xfe",                         "\\xC3(\\xFF\\xFE",                            "a lead byte without its continuation, bytes never in UTF-8" },
        { "a\\x1Bb",                               "a\\\\x1Bb",                                   "a backslash spelled in the name stays apart from an escape" },
        { "\\",                                    "\\\\",                                        "a backslash alone" },
        { "",                                      "",                                            "no bytes" },
    };

    for (const auto& c : cases)
    {
        const auto shown = shownOf (c.name);
        EXPECT_EQ (shown, c.shown) << c.what;
        bool ok = false;
        EXPECT_EQ (readBack (shown, ok), c.name) << c.what;
        EXPECT_TRUE (ok) << c.what;
    }

    // A juce::String shows as its UTF-8 bytes do.
    EXPECT_EQ (KvShownName::of (juce::String::fromUTF8 ("a\x1b\xc3\xa9\\")).toStdString(), "a\\x1B\xc3\xa9\\\\");
    EXPECT_EQ (KvShownName::of ("a\rb").toStdString(), "a\\x0Db");
}

TEST (ShownName, NoBytesWhateverTheyAreShowAControlAndEveryNameReadsBack)
{
    // Random names of random bytes, weighted to the bytes that matter (controls, backslashes,
    // lead and continuation bytes): shown with no control character, as valid UTF-8, and read
    // back to the same bytes, so that two names never show alike.
    std::mt19937 random (47);
    const unsigned char weighted[] = { 0x00, 0x07, 0x0a, 0x0d, 0x1b, 0x5c, 0x78, 0x7f, 0x80, 0x85, 0x9b, 0x9f, 0xa0, 0xbf,
                                       0xc0, 0xc2, 0xc3, 0xe0, 0xe2, 0xed, 0xf0, 0xf4, 0xf5, 0xff, 'a', '/' };
    for (int n = 0; n < 20000; ++n)
    {
        std::string name;
        const auto length = random() % 12;
        for (size_t k = 0; k < length; ++k)
            name += (char) (random() % 2 == 0 ? weighted[random() % sizeof (weighted)] : (unsigned char) (random() % 256));

        const auto shown = shownOf (name);
        bool ok = false;
        ASSERT_EQ (readBack (shown, ok), name) << shown;
        ASSERT_TRUE (ok) << shown;
        ASSERT_FALSE (holdsControl (shown)) << shown;
        ASSERT_TRUE (KvUtf8Name::isValid (shown.data(), shown.size())) << shown;
    }
}
