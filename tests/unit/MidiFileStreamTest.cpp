// The command-line host's MIDI file, written as the events come: byte for byte what JUCE's own
// MidiFile writer makes of the same events.

#include "MidiExport.h"
#include <gtest/gtest.h>

namespace
{
    using kvz::host::TimedMidi;
    using kvz::host::TempoPoint;

    /** JUCE's writer, given the events as one sequence per track. */
    juce::MemoryBlock writtenByJuce (const std::vector<TimedMidi>& events, double rate, const std::vector<TempoPoint>& tempi)
    {
        // Converts a sample position to ticks by walking the tempo map. Each tempo covers the span
        // from its own point to the next point or to `sample`, whichever comes first, and adds
        // seconds × bpm / 60 × `midiFileTicksPerQuarter`. Example: at 48000 Hz and 120 bpm, sample
        // 48000 is one second, which is two quarters.
        auto ticksAt = [&] (juce::int64 sample)
        {
            double ticks = 0.0;
            // The loop ends at the first tempo point at or past `sample`, so a sample at or before
            // the first point yields 0 ticks.
            for (size_t i = 0; i < tempi.size() && sample > tempi[i].samplePosition; ++i)
            {
                const auto to = i + 1 < tempi.size() ? juce::jmin (sample, tempi[i + 1].samplePosition) : sample;
                ticks += (double) (to - tempi[i].samplePosition) / rate * tempi[i].bpm / 60.0 * kvz::host::midiFileTicksPerQuarter;
            }
            // Rounds once to the nearest tick after summing all spans, not once per span. The
            // streamed file must use the same timing to match byte for byte.
            return std::round (ticks);
        };

        // The tempo track holds the tempo meta events and the time signature; the note track holds
        // the events themselves.
        juce::MidiMessageSequence tempoTrack, noteTrack;
        for (auto& t : tempi)
        {
            // A tempo meta event takes microseconds per quarter note: 120 bpm gives 60000000 / 120
            // = 500000.
            auto m = juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60000000.0 / t.bpm));
            m.setTimeStamp (ticksAt (t.samplePosition));
            tempoTrack.addEvent (m);
        }
        // Every reference file gets a 4/4 time signature at tick 0, even when there are no events.
        auto sig = juce::MidiMessage::timeSignatureMetaEvent (4, 4);
        sig.setTimeStamp (0);
        tempoTrack.addEvent (sig);

        for (auto& e : events)
        {
            auto m = e.message;
            m.setTimeStamp (ticksAt (e.samplePosition));
            noteTrack.addEvent (m);
        }

        juce::MidiFile file;
        file.setTicksPerQuarterNote (kvz::host::midiFileTicksPerQuarter);
        file.addTrack (tempoTrack);
        file.addTrack (noteTrack);
        juce::MemoryOutputStream out;
        // Written as MIDI file format 1, with the two tracks above.
        EXPECT_TRUE (file.writeTo (out, 1));
        return out.getMemoryBlock();
    }

    // Feeds the events one at a time to the writer under test on its own stream, then requires
    // `finish` to report success.
    juce::MemoryBlock streamed (const std::vector<TimedMidi>& events, double rate, const std::vector<TempoPoint>& tempi)
    {
        juce::MemoryOutputStream out;
        kvz::host::MidiFileStream midi (out, rate, tempi);
        for (auto& e : events)
            midi.add (e);
        EXPECT_TRUE (midi.finish());
        return out.getMemoryBlock();
    }
}

TEST (MidiFileStream, WritesWhatJucesMidiFileWrites)
{
    // Running status across notes and controllers, channels, events on one tick, a SysEx, a tempo
    // change, and enough events that the track is written in several pieces.
    std::vector<TimedMidi> busy;
    // Builds 20000 note-ons and 20000 note-offs sharing ticks, cycling channels 1 to 3. Every 50th
    // step adds a controller on channel 16, 13 samples later: 400 controllers, 40400 events before
    // the SysEx.
    for (int i = 0; i < 20000; ++i)
    {
        const auto at = (juce::int64) i * 97;
        busy.push_back ({ at, juce::MidiMessage::noteOn (1 + i % 3, 36 + i % 24, (juce::uint8) (1 + i % 127)) });
        busy.push_back ({ at, juce::MidiMessage::noteOff (1 + i % 3, 36 + i % 24) });
        if (i % 50 == 0)
            busy.push_back ({ at + 13, juce::MidiMessage::controllerEvent (16, 123, 0) });
    }
    const juce::uint8 sysex[] = { 0x7d, 1, 2, 3 };
    // The SysEx goes one sample after the last event, so it lands at the end of the track.
    busy.push_back ({ busy.back().samplePosition + 1, juce::MidiMessage::createSysExMessage (sysex, 4) });

    struct Case { const char* what; std::vector<TimedMidi> events; double rate; std::vector<TempoPoint> tempi; };
    // The cases cover an empty file, a single event at sample 0 with an unusually fast tempo, a
    // long run of events, and a run at 96000 Hz whose tempo moves from 87.5 to 140 bpm at sample
    // 500000.
    const Case cases[] = {
        { "no events", {}, 48000.0, { { 0, 120.0 } } },
        { "one note at the start", { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } }, 44100.0, { { 0, 999.0 } } },
        { "a busy run", busy, 48000.0, { { 0, 120.0 } } },
        { "a tempo change", busy, 96000.0, { { 0, 87.5 }, { 500000, 140.0 } } },
    };

    for (auto& c : cases)
    {
        const auto ours = streamed (c.events, c.rate, c.tempi);
        const auto juces = writtenByJuce (c.events, c.rate, c.tempi);
        // The size is compared first, so a length mismatch is reported apart from a difference in
        // content.
        EXPECT_EQ (ours.getSize(), juces.getSize()) << c.what;
        EXPECT_TRUE (ours == juces) << c.what;
    }
}
