#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What one block needs to know of the host's transport. */
struct BlockPosition
{
    bool isPlaying = false;
    double bpm = 120.0;
    /** Quarter notes from the song start at the block's first sample; valid when hasPpq. */
    double ppq = 0.0;
    bool hasPpq = false;
};

/** Reads the host's play head once per block and fills in what some hosts leave out.

    - No play head at all: stopped.
    - A position without a quarter-note position but with sample time and tempo (JUCE's LV2
      client when the host sends no time:beat): the quarter-note position is counted on from
      the previous block, or derived from the sample time after a jump or at the start.
    - No position in a block after a playing one (JUCE's LV2 client clears it in every block
      the host sends none): the last position carries on by the last block's length at the
      last tempo, until the host reports that it stopped.
    Audio thread only. */
class HostPositionAdapter
{
public:
    BlockPosition read (juce::AudioPlayHead* playHead, int numSamples, double sampleRate) noexcept;
    void forget() noexcept    { last = {}; }

private:
    struct Last
    {
        bool valid = false;         // something was known before this block
        bool isPlaying = false;
        double bpm = 120.0;
        double ppq = 0.0;
        bool hasPpq = false;
        juce::int64 timeInSamples = 0;
        bool hasTime = false;
        int numSamples = 0;
    };

    double quartersIn (double numSamples, double bpm, double sampleRate) const noexcept;

    Last last;
};
