// The built VST3, VST2 and LV2 binaries, loaded through JUCE's hosting classes, with their window
// open on a display (tests/hosts/with-xvfb.sh) while the host automates from its audio thread:
// the window adds no lock, no write and no allocation to the plug-in's audio callback. The
// program's exported allocation, pthread_mutex_lock and write functions count the calls the
// plug-ins make (support/AllocationCounter). A program of its own: JUCE's LV2 host compiles in
// its own lilv, which must not meet the system's lilv of the other binary tests.

#include "PlayingPlayHead.h"
#include "PlugInCodeCounting.h"
#include "support/AllocationCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace juce
{
    // The message loop's own step (juce_events), as a host's UI thread runs it.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int automatedBlocks = 400;
    constexpr int warmUpBlocks = 2;

    // Parameters with controls in the window's first view, by the names hosts show: knobs, a
    // menu, a button.
    const char* const automatedNames[] = {
        "SEQ1 Pitch01", "SEQ1 Pitch02", "SEQ1 Pitch03", "SEQ1 Pitch04", "SEQ1 Pitch05", "SEQ1 Pitch06",
        "SEQ1 Pitch07", "SEQ1 Pitch08", "SEQ1 Pitch09", "SEQ1 Pitch10", "SEQ1 Pitch11", "SEQ1 Pitch12",
        "SEQ1 Pitch13", "SEQ1 Pitch14", "SEQ1 Pitch15", "SEQ1 Pitch16", "SEQ1 Velo01", "SEQ1 Speed",
        "SEQ1 Tie02", "Swing Amount",
    };

    struct FormatCase
    {
        const char* name;
        const char* formatName;     // as JUCE's hosting names it
        const char* path;           // file or bundle; for LV2 the folder searched for the URI
        const char* codePathPart;   // part of the path under which the plug-in's code is mapped
    };

    std::ostream& operator<< (std::ostream& os, const FormatCase& c) { return os << c.name; }

    const FormatCase formatCases[] = {
        { "VST3", "VST3", KVZ_VST3_PATH, KVZ_PRODUCT_NAME ".vst3/" },
        { "VST2", "VST",  KVZ_VST2_PATH, KVZ_VST2_PATH },
        { "LV2",  "LV2",  KVZ_LV2_DIR,   KVZ_PRODUCT_NAME ".lv2/" },
    };

    struct RunResult
    {
        kvz::alloc::Counts counts;
        int blocks = 0;
        int noteOns = 0;
        juce::String failure;   // why the run could not be made
        juce::StringArray firstCountedStack;    // file+offset per frame, for addr2line
    };

    juce::StringArray takeFirstCountedStack()
    {
        void* frames[64];
        const int n = kvz::alloc::takeFirstCountedStack (frames, 64);
        juce::StringArray lines;
        for (int i = 0; i < n; ++i)
        {
            Dl_info info {};
            if (dladdr (frames[i], &info) != 0 && info.dli_fname != nullptr)
                lines.add (juce::String (info.dli_fname) + " +0x"
                           + juce::String::toHexString ((juce::pointer_sized_int) frames[i] - (juce::pointer_sized_int) info.dli_fbase)
                           + " " + juce::String (info.dli_sname != nullptr ? info.dli_sname : "?"));
            else
                lines.add (juce::String::toHexString ((juce::pointer_sized_int) frames[i]));
        }
        return lines;
    }

    std::ostream& operator<< (std::ostream& os, const RunResult& r)
    {
        os << r.counts.allocations << " allocations, " << r.counts.releases << " releases, "
           << r.counts.mutexLocks << " mutex locks, " << r.counts.writes << " writes in "
           << r.blocks << " blocks, " << r.noteOns << " Note Ons";
        if (! r.firstCountedStack.isEmpty())
            os << "; the first counted allocation or release from:\n  "
               << r.firstCountedStack.joinIntoString ("\n  ");
        return os;
    }

    /** Runs the message loop for a stretch of real time. */
    void runMessageLoopFor (double ms)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
        do
        {
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
        while (juce::Time::getMillisecondCounterHiRes() < end);
    }

    /** The built plug-in in one format, loaded as a host loads it. */
    std::unique_ptr<juce::AudioPluginInstance> load (const FormatCase& c, juce::String& error)
    {
        juce::AudioPluginFormatManager manager;
        manager.addDefaultFormats();
        for (auto* format : manager.getFormats())
        {
            if (format->getName() != c.formatName)
                continue;

            juce::String identifier = c.path;
            if (identifier == KVZ_LV2_DIR)
            {
                // LV2 plug-ins are found by URI once their bundle's folder is searched.
                if (! format->searchPathsForPlugins (juce::FileSearchPath (c.path), true, false).contains (KVZ_LV2_URI))
                {
                    error = "no " KVZ_LV2_URI " in " KVZ_LV2_DIR;
                    return {};
                }
                identifier = KVZ_LV2_URI;
            }

            juce::OwnedArray<juce::PluginDescription> types;
            format->findAllTypesForFile (types, identifier);
            if (types.size() != 1)
            {
                error = "cannot read " + identifier;
                return {};
            }

            return format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        }

        error = juce::String ("host format not compiled in: ") + c.formatName;
        return {};
    }

    /** The plug-in on its own audio thread, every block automating the parameters above, while
        this thread runs the message loop; the window shown on the display or not opened at all. */
    RunResult runAutomated (const FormatCase& c, bool windowOpen)
    {
        RunResult result;
        auto instance = load (c, result.failure);
        if (instance == nullptr)
            return result;

        std::vector<juce::AudioProcessorParameter*> automated;
        for (auto* name : automatedNames)
            for (auto* p : instance->getParameters())
                if (p->getName (100) == name)
                    automated.push_back (p);
        if (automated.size() != std::size (automatedNames))
        {
            result.failure = "the host sees " + juce::String ((int) automated.size()) + " of the automated parameters";
            return result;
        }

        instance->enableAllBuses();
        instance->prepareToPlay (sampleRate, blockSize);
        kvz::formattest::PlayingPlayHead head { sampleRate };
        instance->setPlayHead (&head);

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (windowOpen)
        {
            editor.reset (instance->createEditorIfNeeded());
            if (editor == nullptr)
            {
                result.failure = "the host could not create the window";
                return result;
            }
            editor->setTopLeftPosition (20, 20);
            editor->addToDesktop (0);
            editor->setVisible (true);
            runMessageLoopFor (500.0);
            if (! editor->isShowing())
            {
                result.failure = "the window is not on the display";
                return result;
            }
        }

        kvz::formattest::CountingOnlyForPlugIn onlyThePlugIn (c.codePathPart);
        if (! onlyThePlugIn.found)
        {
            result.failure = juce::String ("no code mapped from ") + c.codePathPart;
            return result;
        }
        kvz::alloc::takeCounts();

        std::atomic<bool> done { false };
        std::thread audioThread ([&]
        {
            juce::AudioBuffer<float> audio (juce::jmax (2, instance->getTotalNumInputChannels(),
                                                        instance->getTotalNumOutputChannels()), blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (65536);
            // One block: every automated parameter moved to the step of the block, played.
            const auto automateBlock = [&] (int b)
            {
                midi.clear();
                for (size_t k = 0; k < automated.size(); ++k)
                    automated[k]->setValue ((float) ((b + (int) k) % 40) / 39.0f);
                instance->processBlock (audio, midi);
                head.time += blockSize;
            };

            // The loader gives a new thread its share of the plug-in's thread-local storage
            // (malloc in __tls_get_addr) when the wrapper first takes an automated value on
            // it: once per thread, not per block, so uncounted blocks come first. Until a
            // block has told a VST3 that the transport plays, its wrapper also takes values
            // the host hands to its controller on the message thread, which may come first:
            // only from the second block on is the audio thread sure to take them itself.
            for (int b = 0; b < warmUpBlocks; ++b)
            {
                automateBlock (b);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }

            for (int b = 0; b < automatedBlocks; ++b)
            {
                {
                    // A VST2 takes an automated value in the host's call itself, the others
                    // in the next block: both belong to the callback.
                    kvz::alloc::ScopedCounting counting;
                    automateBlock (warmUpBlocks + b);
                }
                for (const auto m : midi)
                    result.noteOns += m.getMessage().isNoteOn() ? 1 : 0;
                ++result.blocks;
                // Room for the message thread between blocks, as a host's period leaves it.
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
            done = true;
        });

        while (! done)
            runMessageLoopFor (5.0);
        audioThread.join();
        result.firstCountedStack = takeFirstCountedStack();
        result.counts = kvz::alloc::takeCounts();

        if (editor != nullptr)
        {
            runMessageLoopFor (200.0);
            instance->editorBeingDeleted (editor.get());
            editor.reset();
            runMessageLoopFor (50.0);
        }

        instance->setPlayHead (nullptr);
        instance->releaseResources();
        return result;
    }

    class BinaryRealtimeWindow : public ::testing::TestWithParam<FormatCase> {};
}

TEST (BinaryRealtimeWindowCounter, SeesLocksAndWrites)
{
    if (! kvz::alloc::isCounting())
        GTEST_SKIP() << "the sanitizer owns the allocator in this build";

    // The counter must see the calls at all, or the zeros below would prove nothing.
    {
        kvz::alloc::ScopedCounting counting;
        std::mutex m;
        m.lock();
        m.unlock();
        const char byte = 0;
        EXPECT_EQ (write (-1, &byte, 1), -1);
    }
    const auto probe = kvz::alloc::takeCounts();
    EXPECT_EQ (probe.mutexLocks, 1);
    EXPECT_EQ (probe.writes, 1);
}

// A control's hand-over of an automated value must cost the audio thread nothing: JUCE's wrappers
// and parameters take their own uncontended locks in every block and automated change, window
// or not, so the run without the window is the measure.
TEST_P (BinaryRealtimeWindow, OpenWindowAddsNoLockNoWriteAndNoAllocationToTheAutomatedCallback)
{
    if (! kvz::alloc::isCounting())
        GTEST_SKIP() << "the sanitizer owns the allocator in this build";
    if (juce::SystemStats::getEnvironmentVariable ("KVZ_XVFB", {}) != "1")
        GTEST_SKIP() << "needs a display of its own: run through tests/hosts/with-xvfb.sh";

    const auto closed = runAutomated (GetParam(), false);
    ASSERT_EQ (closed.blocks, automatedBlocks) << "window closed: " << closed.failure;
    const auto open = runAutomated (GetParam(), true);
    ASSERT_EQ (open.blocks, automatedBlocks) << "window open: " << open.failure;
    std::cout << "[ counts   ] window closed: " << closed << "\n"
              << "[ counts   ] window open:   " << open << std::endl;

    EXPECT_EQ (closed.counts.total(), 0) << closed;
    EXPECT_EQ (open.counts.total(), 0) << open;
    EXPECT_EQ (closed.counts.writes, 0);
    EXPECT_EQ (open.counts.writes, 0) << "a system call to wake the message thread";
    EXPECT_EQ (open.counts.mutexLocks, closed.counts.mutexLocks)
        << "the window adds locks to the audio callback; window closed: " << closed.counts.mutexLocks;
    EXPECT_GT (open.noteOns, 0);
}

INSTANTIATE_TEST_SUITE_P (Formats, BinaryRealtimeWindow, ::testing::ValuesIn (formatCases),
                          [] (const auto& info) { return std::string (info.param.name); });

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
