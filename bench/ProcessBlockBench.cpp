// processBlock of the plug-in as a host drives it: one block after the other with a running
// transport. Arguments: sample rate, block size, speed index (1 = 1/16, 0 = 1/32).

#include "ScriptedPlayHead.h"
#include <benchmark/benchmark.h>

// The plug-in's own entry point is declared by JUCE's processor header.


namespace
{
    // Each iteration processes one block, then moves the play head's sample and quarter-note
    // positions on by one block, so the transport reads as rolling without a jump.
    void processBlockBench (benchmark::State& state)
    {
        const auto sampleRate = (double) state.range (0);
        const auto blockSize = (int) state.range (1);
        const auto speed = (float) state.range (2);

        // JUCE is set up before the processor is made and stays up until the processor is gone.
        juce::ScopedJuceInitialiser_GUI juce;
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        kvz::host::ScriptedPlayHead playHead;
        playHead.isPlaying = true;
        playHead.bpm = 120.0;
        processor->setPlayHead (&playHead);
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);

        // Only the parameter with the ID zentra_row1_seqspd is set; all others keep their
        // defaults.
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID == "zentra_row1_seqspd")
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (speed));

        // With no channels the buffer holds no samples, only the count blockSize.
        juce::AudioBuffer<float> audio (0, blockSize);
        juce::MidiBuffer midi;
        // Reserving room up front keeps MIDI buffer growth out of the timed loop.
        midi.ensureSize (8192);
        // For example, 256 * 120 / (60 * 48000) = 0.010667 quarter notes per block.
        const double quartersPerBlock = blockSize * playHead.bpm / (60.0 * sampleRate);
        juce::int64 samples = 0;

        for (auto _ : state)
        {
            midi.clear();
            playHead.timeInSamples = samples;
            processor->processBlock (audio, midi);
            benchmark::DoNotOptimize (midi.getNumEvents());
            playHead.ppqPosition += quartersPerBlock;
            samples += blockSize;
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
        // kIsRate divides the seconds of audio processed by the measured time.
        state.counters["audio_s_per_cpu_s"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                                  benchmark::Counter::kIsRate);
        processor->releaseResources();
    }
}

BENCHMARK (processBlockBench)
    ->ArgNames ({ "rate", "block", "speed" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 256, 1024 }, { 1, 0 } });

BENCHMARK_MAIN();
