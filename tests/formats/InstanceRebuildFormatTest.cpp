// What a validator does through JUCE's LV2 host: on its test thread it calls prepareToPlay
// again and again (JUCE's LV2 host builds a new plug-in instance each time, on that thread, and
// destroys the old one there) and automates parameters between blocks, while the main thread
// runs the message loop.
//
// The host's own instance is made and destroyed on the main thread, as JUCE's LV2 host needs:
// its first instance starts a shared timer on the message thread and its last destroys it, and
// a timer destroyed on another thread can still be called there (it crashed this test now and
// then on a busy machine, inside the host's JUCE, with "pure virtual method called").

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "PlayingPlayHead.h"

namespace
{
    constexpr int blockSize = 256;

    juce::PluginDescription describeLv2 (juce::AudioPluginFormat& format)
    {
        format.searchPathsForPlugins (juce::FileSearchPath (KVZ_LV2_DIR), true, false);
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, KVZ_LV2_URI);
        return types.isEmpty() ? juce::PluginDescription() : *types[0];
    }

    // Runs fn on the message thread, which the main thread keeps running, and waits for it.
    template <typename Fn>
    void onMessageThread (Fn&& fn)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync ([&] { fn(); done.signal(); });
        done.wait();
    }
}

TEST (InstanceRebuild, Lv2RebuiltOnATestThreadWhileTheMessageLoopRuns)
{
    constexpr int instances = 20;
    constexpr int preparesPerInstance = 10;
    constexpr int blocksPerPrepare = 4;

    juce::LV2PluginFormat format;
    const auto description = describeLv2 (format);
    ASSERT_TRUE (description.fileOrIdentifier.isNotEmpty()) << "no LV2 plug-in in " << KVZ_LV2_DIR;

    std::atomic<bool> finished { false };
    int prepared = 0, noteOns = 0;
    juce::String error;

    std::thread testThread ([&]
    {
        juce::Random random (7);

        for (int i = 0; i < instances && error.isEmpty(); ++i)
        {
            std::unique_ptr<juce::AudioPluginInstance> instance;
            onMessageThread ([&] { instance = format.createInstanceFromDescription (description, 48000.0, blockSize, error); });
            if (instance == nullptr)
                break;

            instance->enableAllBuses();
            auto& parameters = instance->getParameters();
            kvz::formattest::PlayingPlayHead head { 48000.0 };
            instance->setPlayHead (&head);
            juce::AudioBuffer<float> buffer (juce::jmax (2, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), blockSize);
            juce::MidiBuffer midi;

            for (int p = 0; p < preparesPerInstance; ++p)
            {
                const double rate = (p % 2 == 0) ? 48000.0 : 44100.0;
                head.sampleRate = rate;
                instance->prepareToPlay (rate, blockSize);
                ++prepared;

                for (int b = 0; b < blocksPerPrepare; ++b)
                {
                    // Now and then the host lingers, so the plug-in's slower timers come due.
                    if (p % 4 == 3 && b == blocksPerPrepare - 1)
                        juce::Thread::sleep (60 + (p * 17 + i * 5) % 90);

                    for (int k = 0; k < 4; ++k)
                        parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());

                    buffer.clear();
                    midi.clear();
                    instance->processBlock (buffer, midi);
                    for (const auto m : midi)
                        noteOns += m.getMessage().isNoteOn() ? 1 : 0;
                    head.time += blockSize;
                }
            }

            instance->releaseResources();
            instance->setPlayHead (nullptr);
            onMessageThread ([&] { instance.reset(); });
        }

        finished = true;
    });

    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    testThread.join();

    EXPECT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (prepared, instances * preparesPerInstance);
    EXPECT_GT (noteOns, 0);
}
