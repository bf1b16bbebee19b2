// The built LV2 plug-in in a plain lilv host: found only in the fresh build, plays its notes,
// hands the host's audio on unchanged, survives a host that connects no audio at all, and one
// that builds and destroys instances on a thread of its own.

#include "LilvPluginHost.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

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

// A host may build, run and destroy instances on a thread of its own while another instance
// plays on (JUCE's LV2 host rebuilds its instance on every prepareToPlay, the new one built
// before the old one goes); the plug-in's own message thread runs its timers all the while.
// Bounded by a count of cycles; longer runs are made by hand with --gtest_repeat.
TEST (Lv2PluginInLilv, SurvivesInstancesRebuiltOnAnotherThread)
{
    constexpr int cycles = 100;
    constexpr int blocksPerCycle = 8;
    constexpr int blockSize = 256;
    const char* const automated[] = { "zentra_row1_tp", "zentra_row1_root", "zentra_row1_scale",
                                      "zentra_row1_step1velo", "zentra_row1_seqstepsize", "zentra_swing_amount" };

    LilvPluginHost resident (KVZ_LV2_DIR, KVZ_LV2_URI, settingsWith (true));
    ASSERT_TRUE (resident.isLoaded()) << resident.getError();

    std::atomic<bool> finished { false };
    int completed = 0, workerNoteOns = 0;
    std::string loadError;

    std::thread worker ([&]
    {
        std::mt19937 random (99);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        std::unique_ptr<LilvPluginHost> current;

        for (int cycle = 0; cycle < cycles && loadError.empty(); ++cycle)
        {
            auto next = std::make_unique<LilvPluginHost> (KVZ_LV2_DIR, KVZ_LV2_URI, settingsWith (cycle % 3 != 0));
            current = std::move (next);

            if (! current->isLoaded())
            {
                loadError = current->getError();
                break;
            }

            Transport transport;
            transport.sampleRate = sampleRate;
            transport.bpm = bpm;

            for (int b = 0; b < blocksPerCycle; ++b)
            {
                // Every fourth instance lives long enough for the plug-in's slower timers to come
                // due (100 ms after construction), and is automated just before it goes.
                if (cycle % 4 == 0 && b == blocksPerCycle - 1)
                    std::this_thread::sleep_for (std::chrono::milliseconds (60 + (cycle % 7) * 15));

                for (auto* id : automated)
                    if (unit (random) < 0.5f)
                        current->setParameter (std::string (KVZ_LV2_URI) + ":" + id, unit (random));

                current->addMidi (random() % blockSize, 0x90, (std::uint8_t) (48 + random() % 24), 100);
                transport.beat = (double) transport.frame * bpm / (60.0 * sampleRate);
                workerNoteOns += countNoteOns (current->runBlock (blockSize, transport));
                transport.frame += blockSize;
            }

            ++completed;
        }

        current.reset();
        finished = true;
    });

    Transport transport;
    transport.sampleRate = sampleRate;
    transport.bpm = bpm;
    int residentNoteOns = 0;

    while (! finished)
    {
        transport.beat = (double) transport.frame * bpm / (60.0 * sampleRate);
        residentNoteOns += countNoteOns (resident.runBlock (blockSize, transport));
        transport.frame += blockSize;
        std::this_thread::yield();
    }

    worker.join();

    EXPECT_TRUE (loadError.empty()) << loadError;
    EXPECT_EQ (completed, cycles);
    EXPECT_GT (workerNoteOns, 0);

    // The resident instance played on the grid throughout.
    const int residentExpected = (int) (transport.frame * 8 / (std::int64_t) sampleRate);
    EXPECT_GE (residentNoteOns, residentExpected * 3 / 4) << "over " << transport.frame << " frames";
}
