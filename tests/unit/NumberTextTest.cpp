/*
 * Checks KvNumberText's readers of doubles and ints: they read text as JUCE does but saturate to
 * infinity, zero or the int limits where JUCE's reading overflows. Then the same texts go through
 * a saved state and through a host's getValueForText for step 1's velocity parameter, where the
 * read values end clamped at the parameter's range ends.
 */
#include "StateTestHelpers.h"
#include "KvNumberText.h"
#include <gtest/gtest.h>
#include <limits>

using namespace kvz::test;

namespace
{
    constexpr double inf = std::numeric_limits<double>::infinity();
}

TEST (NumberText, DoublesReadAsJuceReadsThemWithoutOverflow)
{
    // The whole mantissa counts toward the exponent: 400 zeros after the point and then 1 with
    // e400 gives 0.1, and 1 followed by 400 zeros with e-400 gives 1. Reading stops at the first
    // character that cannot continue a number, so "1,5" is 1 and "0x10" is 0.
    const std::pair<std::string, double> cases[] = {
        // JUCE 7 keeps the exponent in an int: these overflowed it (undefined; 0 in a release build).
        { "1e2147483648", inf }, { "-1e2147483648", -inf }, { "1e-2147483649", 0.0 }, { "1e99999999999999999999", inf },
        { "0.5e4294967296", inf }, { "0e99999999999", 0.0 }, { "1e309", inf }, { "1e-400", 0.0 },
        // A long mantissa moves the exponent that overflows or underflows.
        { "0." + std::string (400, '0') + "1e400", 0.1 }, { "1" + std::string (400, '0') + "e-400", 1.0 },
        { "1" + std::string (400, '0'), inf },
        // What JUCE reads: white space and a sign before, the longest number at the start.
        { "0.25", 0.25 }, { "  0.25xyz", 0.25 }, { "\t-3", -3.0 }, { "+5", 5.0 }, { "-.5", -0.5 }, { "5.", 5.0 },
        { ".", 0.0 }, { "-", 0.0 }, { "", 0.0 }, { "abc", 0.0 }, { "1e", 1.0 }, { "1e+", 1.0 }, { "2E3", 2000.0 },
        { "0x10", 0.0 }, { "1,5", 1.0 }, { "+-1", 0.0 }, { "inf", inf }, { "-Infinity", -inf }, { "in", 0.0 },
        { "0.79000002145767211914", (double) 0.79f }, { "1e308", 1e308 }, { "4.9406564584124654e-324", 4.9406564584124654e-324 },
    };

    for (auto& [text, expected] : cases)
        EXPECT_EQ (KvNumberText::readDouble (juce::String (text)), expected) << text;

    // NaN compares unequal to itself and -0 equals 0 under EXPECT_EQ, so these cases are checked
    // by isnan and signbit instead.
    EXPECT_TRUE (std::isnan (KvNumberText::readDouble ("nan")));
    EXPECT_TRUE (std::isnan (KvNumberText::readDouble (" -NaN(1)")));
    EXPECT_TRUE (std::signbit (KvNumberText::readDouble ("-0")));
}

TEST (NumberText, WholeNumbersSaturateInsteadOfWrapping)
{
    constexpr int maxInt = std::numeric_limits<int>::max(), minInt = std::numeric_limits<int>::min();
    // Reading is whole-number only: "1e3" stops at e and gives 1, and "0.9" stops at the point and
    // gives 0.
    const std::pair<const char*, int> cases[] = {
        // JUCE's getIntValue wraps these, and negates INT_MIN (undefined).
        { "2147483648", maxInt }, { "4294967297", maxInt }, { "-2147483648", minInt }, { "-99999999999999999999", minInt },
        { "2147483647", maxInt }, { "-2147483647", -maxInt }, { " 42px", 42 }, { "+7", 7 }, { "-0", 0 }, { "x", 0 },
        { "", 0 }, { "1e3", 1 }, { "0.9", 0 },
    };

    for (auto& [text, expected] : cases)
        EXPECT_EQ (KvNumberText::readInt (text), expected) << text;
}

TEST (NumberText, LongExponentsInAStateReachTheEndOfTheRange)
{
    kvz::host::PluginHost host;
    auto& p = kv (host);
    const auto velo = ParamLayout::stepIndex (1, StepKind::velo);

    // A value that lands outside the velocity range ends at the nearer end: 0.5e...01 is 5 and
    // becomes 1.0, and the leading zeros of its exponent do not overflow it.
    const std::pair<const char*, float> cases[] = {
        { "1e2147483648", 1.0f }, { "-1e2147483648", 0.0f }, { "1e-2147483649", 0.0f }, { "0.5e0000000000000000000001", 1.0f },
    };

    for (auto& [text, expected] : cases)
    {
        // Each case starts from 0.6, so a match shows the state moved the value and not a value
        // left from the previous case.
        p.getParameters()[velo]->setValueNotifyingHost (0.6f);
        setState (p, makeBlock (juce::String ("<KVZENTRAFREE pluginVersion=\"1.5\" zentra_row1_step1velo=\"") + text + "\"/>"));
        EXPECT_EQ (value (p, velo), expected) << text;
    }
}

TEST (NumberText, ParameterTextFromAHostReadsWithoutOverflow)
{
    kvz::host::PluginHost host;
    auto& p = kv (host);

    // What a host hands over when the user types a value into its own parameter view.
    auto* velo = p.getParameters()[ParamLayout::stepIndex (1, StepKind::velo)];
    EXPECT_EQ (velo->getValueForText ("1e2147483648"), 1.0f);
    EXPECT_EQ (velo->getValueForText ("-1e2147483648"), 0.0f);
    EXPECT_EQ (velo->getValueForText ("1e-2147483649"), 0.0f);
    // Text that reads as NaN gives the parameter's default value.
    EXPECT_EQ (velo->getValueForText ("nan"), velo->getDefaultValue());
}
