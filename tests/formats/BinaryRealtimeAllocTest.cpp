// The built VST3, LV2 and VST2 binaries under their real wrappers never allocate in the audio
// callback. The program's allocation functions count calls (support/AllocationCounter) and are
// exported, so the plug-ins bind to them. Each format is driven the way a host drives it:
// VST3 through JUCE's hosting, LV2 through the lilv test host, VST2 through its raw interface.
// The callback with the window open: BinaryRealtimeWindowTest.cpp.

#include "LilvPluginHost.h"
#include "Vst2RawPlugin.h"
#include "PlugInCodeCounting.h"
#include "support/AllocationCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

namespace
{
    constexpr double bpm = 120.0;
    constexpr double secondsPerRun = 2.5;
    const int blockSizes[] = { 1, 2, 3, 17, 64, 256, 511, 1024, 4096 };
    const double sampleRates[] = { 44100.0, 48000.0, 96000.0 };

    /** Block lengths that change from block to block and never exceed the prepared maximum. */
    struct BlockSequence
    {
        // Blocks larger than maximumIn are replaced by a length near the maximum.
        explicit BlockSequence (int maximumIn) : maximum (maximumIn) {}

        int next() noexcept
        {
            // This cycles through blockSizes. index is already advanced when the fallback below
            // uses it.
            const int n = blockSizes[index++ % std::size (blockSizes)];
            // With maximum 64, the sequence runs 1, 2, 3, 17, 64. Then 256 becomes 64 − 6%3 = 64,
            // 511 becomes 63, 1024 becomes 62, and 4096 becomes 64. With maximum 1, every
            // oversized entry becomes 1.
            return n <= maximum ? n : juce::jmax (1, maximum - (int) (index % 3));
        }

        int maximum;
        size_t index = 0;
    };

    struct RunResult
    {
        kvz::alloc::Counts counts;
        int blocks = 0;
        int noteOns = 0;
    };

    std::ostream& operator<< (std::ostream& os, const RunResult& r)
    {
        return os << r.counts.allocations << " allocations and " << r.counts.releases << " releases in "
                  << r.blocks << " blocks, " << r.noteOns << " Note Ons";
    }

    /** Two sixteenths per beat at least over the run, minus the wait for the first beat. */
    int expectedNoteOns()
    {
        // 2.5 s at 120 bpm is 5 beats. At 4 notes per beat that is 20, and taking off 4 expects at
        // least 16 Note Ons.
        return (int) (secondsPerRun * bpm / 60.0 * 4.0) - 4;
    }

    //==============================================================================
    struct PositionHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setTimeInSamples (time);
            // The beat position follows the sample time. At 48 kHz, time 48000 is 2 beats at 120
            // bpm.
            info.setPpqPosition ((double) time / sampleRate * bpm / 60.0);
            // The transport always reports playing, so the plug-in has notes to emit throughout.
            info.setIsPlaying (true);
            return info;
        }

        double sampleRate = 48000.0;
        juce::int64 time = 0;
    };

    using kvz::formattest::CountingOnlyForPlugIn;

    /** The built VST3, loaded as a host loads it; null when it cannot be. */
    std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double sampleRate, int maximumBlock)
    {
        juce::AudioPluginFormatManager manager;
        manager.addDefaultFormats();
        for (auto* format : manager.getFormats())
        {
            if (format->getName() != "VST3")
                continue;

            juce::OwnedArray<juce::PluginDescription> types;
            format->findAllTypesForFile (types, KVZ_VST3_PATH);
            // Zero types, or more than one, in the file counts as not loadable.
            if (types.size() != 1)
                return {};

            juce::String error;
            return format->createInstanceFromDescription (*types[0], sampleRate, maximumBlock, error);
        }

        return {};
    }

    RunResult runVst3 (double sampleRate, int maximumBlock)
    {
        RunResult result;
        auto instance = loadVst3 (sampleRate, maximumBlock);
        if (instance == nullptr)
            return result;

        instance->enableAllBuses();
        instance->prepareToPlay (sampleRate, maximumBlock);

        PositionHead head;
        head.sampleRate = sampleRate;
        instance->setPlayHead (&head);
        juce::AudioBuffer<float> audio (2, maximumBlock);
        juce::MidiBuffer midi;
        // Room is reserved before the run so the MIDI buffer need not grow during it.
        midi.ensureSize (65536);
        BlockSequence sizes (maximumBlock);
        CountingOnlyForPlugIn onlyThePlugIn (juce::String (KVZ_PRODUCT_NAME) + ".vst3/");
        // If the plug-in's code cannot be located, blocks stays 0, and the test then reports a
        // load failure.
        if (! onlyThePlugIn.found)
            return result;
        // Discards counts from loading and preparing, so only the blocks below are measured.
        kvz::alloc::takeCounts();

        while (head.time < (juce::int64) (secondsPerRun * sampleRate))
        {
            const int n = sizes.next();
            // Each block refers to the first n samples of the preallocated buffer. It is built
            // outside the counting scope.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, n);
            midi.clear();
            {
                kvz::alloc::ScopedCounting counting;
                // Only processBlock runs while counting is on.
                instance->processBlock (block, midi);
            }
            for (const auto m : midi)
                result.noteOns += m.getMessage().isNoteOn() ? 1 : 0;
            head.time += n;
            ++result.blocks;
        }

        result.counts = kvz::alloc::takeCounts();
        // The head is a local that dies before the instance, so the instance must stop pointing at
        // it.
        instance->setPlayHead (nullptr);
        instance->releaseResources();
        return result;
    }

    RunResult runLv2With (double sampleRate, int maximumBlock, int outputBytes, bool askEveryBlock)
    {
        kvz::lv2host::LilvPluginHost::Settings settings;
        settings.sampleRate = sampleRate;
        settings.maxBlockSize = maximumBlock;
        settings.outputBytes = outputBytes;
        kvz::lv2host::LilvPluginHost host (KVZ_LV2_DIR, KVZ_LV2_URI, settings);

        RunResult result;
        if (! host.isLoaded())
            return result;

        kvz::lv2host::Transport transport;
        transport.sampleRate = sampleRate;
        transport.bpm = bpm;
        BlockSequence sizes (maximumBlock);
        kvz::alloc::takeCounts();

        while (transport.frame < (std::int64_t) (secondsPerRun * sampleRate))
        {
            const int n = sizes.next();
            // The beat is derived from the frame. Frame 96000 at 48 kHz and 120 bpm is beat 4.
            transport.beat = (double) transport.frame * bpm / (60.0 * sampleRate);
            if (askEveryBlock)
                host.requestAllValues();
            // Block preparation and output collection happen outside the counting scope, so only
            // the plug-in's run is counted.
            host.prepareBlock (n, transport);
            {
                kvz::alloc::ScopedCounting counting;
                host.runPrepared (n);
            }
            for (auto& e : host.collectOutput())
                result.noteOns += ((e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0) ? 1 : 0;
            transport.frame += n;
            ++result.blocks;
        }

        result.counts = kvz::alloc::takeCounts();
        return result;
    }

    RunResult runLv2 (double sampleRate, int maximumBlock)
    {
        return runLv2With (sampleRate, maximumBlock, 65536, false);
    }

    // Values waiting for room on a small output port, asked for again every block.
    RunResult runLv2Crowded (double sampleRate, int maximumBlock)
    {
        return runLv2With (sampleRate, maximumBlock, 4096, true);
    }

    RunResult runVst2 (double sampleRate, int maximumBlock)
    {
        kvz::vst2host::RawPlugin plugin;
        RunResult result;
        if (plugin.effect == nullptr)
            return result;

        plugin.call (Vst2::effOpen);
        plugin.call (Vst2::effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
        plugin.call (Vst2::effSetBlockSize, 0, maximumBlock);
        plugin.call (Vst2::effMainsChanged, 0, 1);
        plugin.call (Vst2::effStartProcess);

        // Both inputs hold a constant 0.25 signal, and the outputs start silent. All four buffers
        // are sized once, for the largest block.
        std::vector<float> in[2], out[2];
        for (int c = 0; c < 2; ++c)
        {
            in[c].assign ((size_t) maximumBlock, 0.25f);
            out[c].assign ((size_t) maximumBlock, 0.0f);
        }
        float* ins[] = { in[0].data(), in[1].data() };
        float* outs[] = { out[0].data(), out[1].data() };
        BlockSequence sizes (maximumBlock);
        double position = 0.0;
        kvz::alloc::takeCounts();

        while (position < secondsPerRun * sampleRate)
        {
            const int n = sizes.next();
            // The transport is updated outside the counting scope, before each block.
            plugin.setTransport (sampleRate, bpm, position, true);
            {
                kvz::alloc::ScopedCounting counting;
                plugin.effect->processReplacing (plugin.effect, ins, outs, n);
            }
            position += n;
            ++result.blocks;
        }

        result.counts = kvz::alloc::takeCounts();
        // The count comes from the events the plug-in sent to the raw host.
        result.noteOns = plugin.noteOnsReceived;
        plugin.call (Vst2::effStopProcess);
        plugin.call (Vst2::effMainsChanged, 0, 0);
        return result;
    }

    //==============================================================================
    struct FormatCase
    {
        const char* name;
        RunResult (*run) (double, int);
    };

    std::ostream& operator<< (std::ostream& os, const FormatCase& c) { return os << c.name; }

    class BinaryRealtime : public ::testing::TestWithParam<FormatCase> {};
}

TEST (BinaryRealtimeCounter, SeesAllocationsOfALoadedPlugIn)
{
    // Without the counter, a zero would mean nothing, so the test is skipped rather than passed.
    if (! kvz::alloc::isCounting())
        GTEST_SKIP() << "the sanitizer owns the allocator in this build";

    // The counter itself must see allocations, or the zeros below would prove nothing.
    {
        kvz::alloc::ScopedCounting counting;
        // volatile: the compiler may leave out an allocation whose result goes unused.
        int* volatile probe = new int (3);
        delete probe;
        void* volatile block = std::malloc (16);
        std::free (block);
    }
    // One new and one malloc, each followed by a release, give 2 allocations and 2 releases, 4 in
    // all.
    ASSERT_EQ (kvz::alloc::takeCounts().total(), 4);

    // ... including those made inside a plug-in binary: creating an instance allocates.
    kvz::alloc::Counts counts;
    {
        kvz::alloc::ScopedCounting counting;
        kvz::vst2host::RawPlugin plugin;
        ASSERT_NE (plugin.effect, nullptr);
        counts = kvz::alloc::takeCounts();
    }
    // Drops the releases counted when the plug-in was destroyed at the end of the scope.
    kvz::alloc::takeCounts();
    EXPECT_GT (counts.allocations, 100) << "the plug-in's allocations do not reach this program's counter";

    // Narrowed to the plug-in's code, the plug-in's allocations still count and the host's do not.
    kvz::vst2host::RawPlugin loaded;
    ASSERT_NE (loaded.effect, nullptr);
    CountingOnlyForPlugIn onlyThePlugIn (KVZ_VST2_PATH);
    ASSERT_TRUE (onlyThePlugIn.found);
    {
        kvz::alloc::ScopedCounting counting;
        int* volatile hostSide = new int (3);
        delete hostSide;
        counts = kvz::alloc::takeCounts();
        // With counting narrowed, an allocation made from host code alone must not count.
        EXPECT_EQ (counts.total(), 0) << "the host's own allocation was counted";

        // A second instance is created by plug-in code, so its allocations must still count under
        // the narrowing.
        kvz::vst2host::RawPlugin another;
        counts = kvz::alloc::takeCounts();
    }
    kvz::alloc::takeCounts();
    EXPECT_GT (counts.allocations, 100) << "the plug-in's allocations are not seen on the stack";
}

TEST_P (BinaryRealtime, AudioCallbackNeverAllocates)
{
    if (! kvz::alloc::isCounting())
        GTEST_SKIP() << "the sanitizer owns the allocator in this build";

    // Each format is run at 3 rates with 9 largest block sizes, 27 runs in all. The first run
    // whose plug-in did not load ends the test.
    for (const double rate : sampleRates)
    {
        for (const int maximumBlock : blockSizes)
        {
            const auto result = GetParam().run (rate, maximumBlock);
            ASSERT_GT (result.blocks, 0) << "could not load the " << GetParam().name << " build";
            EXPECT_EQ (result.counts.total(), 0) << rate << " Hz, blocks up to " << maximumBlock << ": " << result;
            EXPECT_GE (result.noteOns, expectedNoteOns()) << rate << " Hz, blocks up to " << maximumBlock << ": " << result;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, BinaryRealtime,
                          ::testing::Values (FormatCase { "VST3", &runVst3 },
                                             FormatCase { "LV2", &runLv2 },
                                             FormatCase { "LV2_SmallOutputAsked", &runLv2Crowded },
                                             FormatCase { "VST2", &runVst2 }),
                          [] (const auto& info) { return std::string (info.param.name); });

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // JUCE stays initialised for every test in this program, including VST3 hosting.
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
