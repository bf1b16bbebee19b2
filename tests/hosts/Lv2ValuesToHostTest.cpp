// The built LV2 plug-in tells a lilv host its values as patch:Sets on its output: every value in
// the first block a fresh instance runs, every value again when the host sends a patch:Get, and
// nothing it was not asked for or did not change. Counted in run() cycles, not time.

#include "LilvPluginHost.h"
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

using namespace kvz::lv2host;

namespace
{
    constexpr int blockSize = 256;

    LilvPluginHost::Settings hostSettings()
    {
        LilvPluginHost::Settings s;
        s.sampleRate = 48000.0;
        s.maxBlockSize = 1024;
        return s;
    }

    std::string parameterUri (const char* id)   { return std::string (KVZ_LV2_URI) + ":" + id; }

    /** The values one block told the host, by parameter URI; counts repeats and non-float values. */
    struct Told
    {
        std::map<std::string, float> values;
        int repeats = 0, notFloat = 0;
    };

    Told runOneBlock (LilvPluginHost& host, Transport& transport)
    {
        host.runBlock (blockSize, transport);
        transport.frame += blockSize;

        Told told;
        for (const auto& report : host.getParameterReports())
        {
            told.notFloat += report.isFloat ? 0 : 1;
            if (! told.values.emplace (host.unmap (report.property), report.value).second)
                ++told.repeats;
        }
        return told;
    }

    /** Checks that the block told exactly the described parameters once each, with the values
        expected (the description's defaults unless given in `changed`). */
    void expectEveryValueOnce (const Told& told, const std::vector<std::pair<std::string, float>>& described,
                               const std::map<std::string, float>& changed)
    {
        EXPECT_EQ (told.repeats, 0);
        EXPECT_EQ (told.notFloat, 0);
        EXPECT_EQ (told.values.size(), described.size());

        for (const auto& [uri, defaultValue] : described)
        {
            const auto it = told.values.find (uri);
            if (it == told.values.end())
            {
                ADD_FAILURE() << "never told: " << uri;
                continue;
            }

            const auto c = changed.find (uri);
            const float expected = c != changed.end() ? c->second : defaultValue;
            // The description holds the defaults as decimal text (0.79).
            EXPECT_NEAR (it->second, expected, 1.0e-4f) << uri;
        }
    }
}

TEST (Lv2ValuesToHost, AFreshInstanceTellsEveryValueOnceInItsFirstBlock)
{
    LilvPluginHost host (KVZ_LV2_DIR, KVZ_LV2_URI, hostSettings());
    ASSERT_TRUE (host.isLoaded()) << host.getError();

    const auto described = host.getDescribedParameters();
    ASSERT_FALSE (described.empty());
    for (const auto& [uri, defaultValue] : described)
        ASSERT_FALSE (std::isnan (defaultValue)) << uri << " has no lv2:default";

    // What a musician sees on a fresh instance, whatever the description says.
    const std::map<std::string, float> known {
        { parameterUri ("zentra_row1_tp"), 12.0f },            // transpose at its centre
        { parameterUri ("zentra_row1_step1gate"), 0.5f },      // gate 50 %
        { parameterUri ("zentra_row1_step16gate"), 0.5f },
        { parameterUri ("zentra_midichlock"), 1.0f },
    };

    Transport transport;
    const auto first = runOneBlock (host, transport);
    expectEveryValueOnce (first, described, {});
    for (const auto& [uri, value] : known)
    {
        const auto it = first.values.find (uri);
        ASSERT_NE (it, first.values.end()) << uri;
        EXPECT_EQ (it->second, value) << uri;
    }

    // Then quiet while nothing changes.
    for (int block = 0; block < 8; ++block)
        EXPECT_TRUE (runOneBlock (host, transport).values.empty()) << "block " << block + 2;
}

TEST (Lv2ValuesToHost, APatchGetIsAnsweredInTheSameBlockWithEveryValueAsItIsNow)
{
    LilvPluginHost host (KVZ_LV2_DIR, KVZ_LV2_URI, hostSettings());
    ASSERT_TRUE (host.isLoaded()) << host.getError();
    const auto described = host.getDescribedParameters();
    ASSERT_FALSE (described.empty());

    Transport transport;
    runOneBlock (host, transport);

    // The host's own changes are not told back to it...
    const std::map<std::string, float> changed { { parameterUri ("zentra_row1_tp"), 5.0f },
                                                 { parameterUri ("zentra_swing_amount"), 0.25f },
                                                 { parameterUri ("zentra_row1_step3velo"), 0.5f } };
    for (const auto& [uri, value] : changed)
        host.setParameter (uri, value);
    EXPECT_TRUE (runOneBlock (host, transport).values.empty());

    // ...but are part of every value it asks for, in the block that carries the question,
    // and asked twice it is told twice.
    for (int question = 0; question < 2; ++question)
    {
        runOneBlock (host, transport);
        host.requestAllValues();
        const auto answer = runOneBlock (host, transport);
        expectEveryValueOnce (answer, described, changed);
        EXPECT_TRUE (runOneBlock (host, transport).values.empty());
    }
}
