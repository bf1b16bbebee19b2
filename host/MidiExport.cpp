#include "MidiExport.h"
#include "KvRegularFile.h"

namespace kvz::host
{
    namespace
    {
        double ticksAt (juce::int64 sample, double sampleRate, const std::vector<TempoPoint>& tempi)
        {
            double ticks = 0.0;
            for (size_t i = 0; i < tempi.size(); ++i)
            {
                const auto from = tempi[i].samplePosition;
                if (sample <= from)
                    break;

                const auto to = i + 1 < tempi.size() ? juce::jmin (sample, tempi[i + 1].samplePosition) : sample;
                ticks += (double) (to - from) / sampleRate * tempi[i].bpm / 60.0 * midiFileTicksPerQuarter;
            }
            return ticks;
        }
    }

    juce::Result writeMidiFile (const std::vector<TimedMidi>& events, double sampleRate,
                        std::vector<TempoPoint> tempi, const juce::File& file)
    {
        if (tempi.empty() || tempi.front().samplePosition > 0)
            tempi.insert (tempi.begin(), { 0, tempi.empty() ? 120.0 : tempi.front().bpm });

        juce::MidiMessageSequence tempoTrack, noteTrack;
        for (auto& t : tempi)
        {
            auto m = juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60000000.0 / juce::jmax (1.0, t.bpm)));
            m.setTimeStamp (std::round (ticksAt (t.samplePosition, sampleRate, tempi)));
            tempoTrack.addEvent (m);
        }
        auto sig = juce::MidiMessage::timeSignatureMetaEvent (4, 4);
        sig.setTimeStamp (0);
        tempoTrack.addEvent (sig);
        tempoTrack.updateMatchedPairs();

        for (auto& e : events)
        {
            auto m = e.message;
            m.setTimeStamp (std::round (ticksAt (e.samplePosition, sampleRate, tempi)));
            noteTrack.addEvent (m);
        }

        juce::MidiFile midiFile;
        midiFile.setTicksPerQuarterNote (midiFileTicksPerQuarter);
        midiFile.addTrack (tempoTrack);
        midiFile.addTrack (noteTrack);

        juce::MemoryOutputStream out;
        if (! midiFile.writeTo (out, 1))
            return juce::Result::fail ("cannot encode the MIDI file");

        return KvRegularFile::replace (file, out.getData(), out.getDataSize());
    }

    juce::String describeEvents (const std::vector<TimedMidi>& events, double sampleRate)
    {
        // A stream, not a growing String: appending to a String copies it each time.
        juce::MemoryOutputStream text;
        text << "sample\tseconds\tchannel\tevent\n";
        for (auto& e : events)
        {
            text << juce::String (e.samplePosition) << "\t"
                 << juce::String ((double) e.samplePosition / sampleRate, 6) << "\t"
                 << juce::String (e.message.getChannel()) << "\t"
                 << e.message.getDescription() << "\n";
        }
        return text.toString();
    }
}
