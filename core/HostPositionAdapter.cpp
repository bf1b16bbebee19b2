/*
 * Turns each block's play-head reading into a BlockPosition and fills in the tempo and
 * quarter-note position a host leaves out, working from the previous block kept in last. Each call
 * records the block's length, so the next call counts on from where this block ends. Calls out of
 * block order would make that count wrong; forget clears the memory.
 */
#include "HostPositionAdapter.h"

// Length in quarter notes: 48000 samples at 120 bpm and 48000 Hz give 48000 * 120 / (60 * 48000) =
// 2. A rate that is zero, negative or NaN, or a rate or tempo that is not finite, gives 0, so no
// position turns infinite or NaN.
double HostPositionAdapter::quartersIn (double numSamples, double bpm, double sampleRate) const noexcept
{
    if (! (sampleRate > 0.0) || ! std::isfinite (bpm) || ! std::isfinite (sampleRate))
        return 0.0;

    return numSamples * bpm / (60.0 * sampleRate);
}

BlockPosition HostPositionAdapter::read (juce::AudioPlayHead* playHead, int numSamples, double sampleRate) noexcept
{
    BlockPosition result;

    // The result stays the stopped default: 120 bpm and no ppq.
    if (playHead == nullptr)
    {
        forget();
        return result;
    }

    const auto info = playHead->getPosition();

    if (! info.hasValue())
    {
        // Nothing this block: a running transport goes on where it was heading.
        if (! (last.valid && last.isPlaying))
        {
            forget();
            return result;
        }

        result.isPlaying = true;
        result.bpm = last.bpm;
        result.hasPpq = last.hasPpq;
        result.ppq = last.ppq + quartersIn (last.numSamples, last.bpm, sampleRate);

        last.ppq = result.ppq;
        // last.timeInSamples becomes this block's start; hasTime keeps its old value.
        last.timeInSamples += last.numSamples;
        last.numSamples = numSamples;
        return result;
    }

    result.isPlaying = info->getIsPlaying();
    // Without a tempo, the last known tempo stands in, or 120 when nothing was known.
    result.bpm = info->getBpm().orFallback (last.valid ? last.bpm : 120.0);

    const auto time = info->getTimeInSamples();

    if (const auto ppq = info->getPpqPosition())
    {
        result.ppq = *ppq;
        result.hasPpq = true;
    }
    else if (time.hasValue())
    {
        // Counting on from the previous block keeps the position right across tempo changes;
        // after a jump in time (a loop, a relocation) only the sample time is left to go by.
        const bool continuous = last.valid && last.isPlaying && last.hasPpq && last.hasTime
                             && *time == last.timeInSamples + last.numSamples;

        // The continued count uses the last block's tempo for the last block's length; the fresh
        // count uses this block's tempo over the whole sample time.
        result.ppq = continuous ? last.ppq + quartersIn (last.numSamples, last.bpm, sampleRate)
                                : quartersIn ((double) *time, result.bpm, sampleRate);
        result.hasPpq = true;
    }
    else if (last.valid && last.isPlaying && last.hasPpq)
    {
        result.ppq = last.ppq + quartersIn (last.numSamples, last.bpm, sampleRate);
        result.hasPpq = true;
    }

    last.valid = true;
    last.isPlaying = result.isPlaying;
    last.bpm = result.bpm;
    last.ppq = result.ppq;
    last.hasPpq = result.hasPpq;
    last.hasTime = time.hasValue();
    // Without a sample time, this block's start is taken as the last start plus the last length.
    last.timeInSamples = time.orFallback (last.timeInSamples + last.numSamples);
    last.numSamples = numSamples;
    return result;
}
