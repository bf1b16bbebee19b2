// The built LV2 plug-in in a plain lilv host: found only in the fresh build, plays its notes,
// hands the host's audio on unchanged, and survives a host that connects no audio at all.

#include "LilvPluginHost.h"
#include <gtest/gtest.h>
#include <climits>
#include <cstdlib>

using namespace kvz::lv2host;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double bpm = 120.0;

    std::string canonical (const std::string& path)
    {
        char resolved[PATH_MAX];
        return realpath (path.c_str(), resolved) != nullptr ? std::string (resolved) : path;
    }

    int countNoteOns (const std::vector<MidiEvent>& events)
    {
        int n = 0;
        for (auto& e : events)
            n += ((e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0) ? 1 : 0;
        return n;
    }

    /** Runs the host for the given block lengths in turn, with the transport rolling and the
        position sent every block; calls beforeBlock and afterBlock around each. */
    template <typename Before, typename After>
    int play (LilvPluginHost& host, std::int64_t totalFrames, std::initializer_list<int> blockSizes,
              Before&& beforeBlock, After&& afterBlock)
    {
        Transport transport;
        transport.sampleRate = sampleRate;
        transport.bpm = bpm;
        int noteOns = 0;
        auto size = blockSizes.begin();

        while (transport.frame < totalFrames)
        {
            const int n = *size;
            size = std::next (size) == blockSizes.end() ? blockSizes.begin() : std::next (size);
            transport.beat = (double) transport.frame * bpm / (60.0 * sampleRate);
            beforeBlock (n, transport.frame);
            noteOns += countNoteOns (host.runBlock (n, transport));
            afterBlock (n, transport.frame);
            transport.frame += n;
        }

        return noteOns;
    }

    LilvPluginHost::Settings settingsWith (bool connectAudio)
    {
        LilvPluginHost::Settings s;
        s.sampleRate = sampleRate;
        s.maxBlockSize = 4096;
        s.connectAudio = connectAudio;
        return s;
    }

    // Four seconds at 120 bpm hold 32 sixteenth notes.
    constexpr std::int64_t fourSeconds = (std::int64_t) (4 * sampleRate);
    constexpr int expectedNotesAtLeast = 24;
}

TEST (Lv2PluginInLilv, LoadsTheFreshBuildOnly)
{
    LilvPluginHost host (KVZ_LV2_DIR, KVZ_LV2_URI, settingsWith (true));
    ASSERT_TRUE (host.isLoaded()) << host.getError();
    EXPECT_EQ (canonical (host.getLibraryPath()).rfind (canonical (KVZ_LV2_DIR) + "/", 0), 0u) << host.getLibraryPath();
    EXPECT_EQ (host.getNumAudioInputs(), 2);
    EXPECT_EQ (host.getNumAudioOutputs(), 2);
}

TEST (Lv2PluginInLilv, DeclaresItsAudioPortsRequired)
{
    // The audio passes through the plug-in, so a host must connect the ports.
    LilvPluginHost host (KVZ_LV2_DIR, KVZ_LV2_URI, settingsWith (true));
    ASSERT_TRUE (host.isLoaded()) << host.getError();
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_FALSE (host.isAudioPortOptional (true, c)) << "input " << c;
        EXPECT_FALSE (host.isAudioPortOptional (false, c)) << "output " << c;
    }
}

TEST (Lv2PluginInLilv, PlaysWithAudioPortsLeftUnconnected)
{
    LilvPluginHost host (KVZ_LV2_DIR, KVZ_LV2_URI, settingsWith (false));
    ASSERT_TRUE (host.isLoaded()) << host.getError();

    const int noteOns = play (host, fourSeconds, { 256, 1, 4096, 17, 511 }, [] (int, std::int64_t) {}, [] (int, std::int64_t) {});
    EXPECT_GE (noteOns, expectedNotesAtLeast);
}

TEST (Lv2PluginInLilv, PassesTheHostAudioThroughUnchanged)
{
    LilvPluginHost host (KVZ_LV2_DIR, KVZ_LV2_URI, settingsWith (true));
    ASSERT_TRUE (host.isLoaded()) << host.getError();
    ASSERT_EQ (host.getNumAudioInputs(), 2);

    // A constant on the left, a ramp on the right; the outputs start out as garbage.
    const auto inputAt = [] (int channel, std::int64_t frame)
    {
        return channel == 0 ? 0.5f : (float) ((frame % 1000) - 500) / 1000.0f;
    };

    int wrongSamples = 0;
    std::int64_t firstWrong = -1;

    const int noteOns = play (host, fourSeconds, { 256, 1, 4096, 17, 511 },
        [&] (int n, std::int64_t frame)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                {
                    host.getInput (c)[i] = inputAt (c, frame + i);
                    host.getOutput (c)[i] = 123.0f;
                }
        },
        [&] (int n, std::int64_t frame)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    if (host.getOutput (c)[i] != inputAt (c, frame + i) && wrongSamples++ == 0)
                        firstWrong = frame + i;
        });

    EXPECT_EQ (wrongSamples, 0) << "first at frame " << firstWrong;
    EXPECT_GE (noteOns, expectedNotesAtLeast);
}
