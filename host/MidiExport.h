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

    /** Writes a Standard MIDI File (format 1, one tempo track, one note track) as the events
        come, so that a run of any length needs no more memory than a short one; the bytes are
        those JUCE's MidiFile::writeTo writes for the same events. Ticks follow wall time through
        the tempo points, whatever the transport did. finish() fills in the note track's length,
        so the stream must be able to go back (setPosition). */
    class MidiFileStream
    {
    public:
        MidiFileStream (juce::OutputStream& out, double sampleRate, std::vector<TempoPoint> tempi);

        /** Events in the order they were played. */
        void add (const TimedMidi& event);
        /** Ends the note track; false when the stream refused a write. */
        bool finish();

    private:
        void writeTrackEvent (juce::MemoryOutputStream& track, int tick, const juce::MidiMessage& message, bool first);

        juce::OutputStream& out;
        const double sampleRate;
        std::vector<TempoPoint> tempi;
        juce::MemoryOutputStream pending;
        juce::int64 lengthPosition = 0, trackBytes = 0;
        int lastTick = 0;
        juce::uint8 lastStatus = 0;
        bool anyEvent = false, ok = true;
    };

    /** The event list: a header line, then one line per event with its sample position,
        seconds, channel and what the message is. */
    juce::String eventListHeader();
    void writeEventLines (juce::OutputStream& out, const std::vector<TimedMidi>& events, double sampleRate);
}
