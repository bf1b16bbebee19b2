#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kvz::host
{
    /** How much of the transport the play head tells the plug-in. Real hosts differ:
        JUCE's LV2 client, for example, reports a position only in blocks where the host
        sent one, and no quarter-note position when the host sends only frames and bars. */
    enum class PositionReport
    {
        everyBlock,         // tempo, quarter-note position, sample time, play state in every block
        firstBlockOnly,     // a full position in the first block, none afterwards
        withoutPpq,         // tempo, sample time and play state, but no quarter-note position
        none                // no play head at all
    };

    /** A play head whose answers the host sets before each block. */
    class ScriptedPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;

        double bpm = 120.0;
        double ppqPosition = 0.0;
        juce::int64 timeInSamples = 0;
        bool isPlaying = false;
        bool isLooping = false;
        bool reportPosition = true;
        bool reportPpq = true;
    };
}
