/*
 * Answers a hosted plug-in's position queries with a playing transport built afresh on each call
 * from time and sampleRate, which the test sets.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kvz::formattest
{
    /** A host's transport playing at 120 bpm in 4/4 from sample 0; the test moves `time`. */
    struct PlayingPlayHead : public juce::AudioPlayHead
    {
        explicit PlayingPlayHead (double rate) : sampleRate (rate) {}

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setTimeInSamples (time);
            /* Two quarter notes per second at 120 bpm: time 96000 at 48000 Hz gives 4.0. */
            info.setPpqPosition ((double) time / sampleRate * 2.0);
            info.setIsPlaying (true);
            return info;
        }

        double sampleRate;
        juce::int64 time = 0;
    };
}
