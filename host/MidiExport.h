#pragma once

#include "PluginHost.h"

namespace kvz::host
{
    /** A tempo that holds from a sample position on. */
    struct TempoPoint
    {
        juce::int64 samplePosition = 0;
        double bpm = 120.0;
    };

    constexpr int midiFileTicksPerQuarter = 960;

    /** Writes the events as a Standard MIDI File (format 1, one tempo track, one note track).
        Ticks follow wall time through the tempo points, whatever the transport did. The file is
        replaced whole or not at all, and only a regular file (KvRegularFile::replace). */
    juce::Result writeMidiFile (const std::vector<TimedMidi>& events, double sampleRate,
                        std::vector<TempoPoint> tempi, const juce::File& file);

    /** One line per event: sample position, seconds, channel and what the message is. */
    juce::String describeEvents (const std::vector<TimedMidi>& events, double sampleRate);
}
