#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <atomic>

/** The audio-side state of the sequencer. */
class KvZENT_SeqEngine
{
public:
    static constexpr int numRows = 3;

    KvZENT_SeqEngine (float sampleRate, float bpm);
    virtual ~KvZENT_SeqEngine() = default;

    void reset();
    void setSampleRate (float newSampleRate);

    float sampleRate = 44100.0f;
    float bpm = 120.0f;

    std::atomic<bool> panicRequested { false };
    std::atomic<bool> retriggerRequested { false };
    std::atomic<bool> midiMuted { false };
    std::atomic<int> midiChannel { 1 };

    /** The step each row is playing; the window polls entry 0. */
    std::array<std::atomic<int>, numRows> currentSteps { { { 0 }, { 0 }, { 0 } } };

private:
    JUCE_DECLARE_NON_COPYABLE (KvZENT_SeqEngine)
};
