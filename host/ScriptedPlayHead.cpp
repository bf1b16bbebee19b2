/*
 * Answers the plug-in's position queries from the fields the host set before the block. It returns
 * nothing when reportPosition is off, and otherwise a 4/4 position that is never recording, with
 * quarter-note fields only when reportPpq is set.
 */
#include "ScriptedPlayHead.h"

namespace kvz::host
{
    juce::Optional<juce::AudioPlayHead::PositionInfo> ScriptedPlayHead::getPosition() const
    {
        if (! reportPosition)
            return {};

        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (timeInSamples);
        info.setIsPlaying (isPlaying);
        info.setIsRecording (false);
        info.setIsLooping (isLooping);

        if (reportPpq)
        {
            info.setPpqPosition (ppqPosition);
            // Bars are taken as four quarters each: ppq 9.5 gives floor(2.375) * 4 = 8.
            info.setPpqPositionOfLastBarStart (std::floor (ppqPosition / 4.0) * 4.0);
        }

        return info;
    }
}
