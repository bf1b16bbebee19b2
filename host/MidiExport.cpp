/*
 * Writes recorded MIDI as a two-track standard MIDI file and as a tab-separated event list.
 * MidiFileStream writes the header and a whole tempo track in its constructor. Then add turns each
 * event's sample position into ticks with the tempo map and buffers its bytes, and finish closes
 * the note track and goes back to fill in its length. The output stream must support setPosition,
 * since the note track's length is patched in place.
 */
#include "MidiExport.h"

namespace kvz::host
{
    namespace
    {
        // Sums ticks over each tempo segment up to sample, so tempi must be sorted and start at 0.
        // Example: at 48000 Hz and 120 bpm, sample 48000 is one second, or two quarters, giving 2
        // * midiFileTicksPerQuarter. A sample at or before the first point gives 0.
        double ticksAt (juce::int64 sample, double sampleRate, const std::vector<TempoPoint>& tempi)
        {
            double ticks = 0.0;
            for (size_t i = 0; i < tempi.size(); ++i)
            {
                const auto from = tempi[i].samplePosition;
                if (sample <= from)
                    break;

                // A segment ends at the next tempo point or at sample, whichever comes first.
                const auto to = i + 1 < tempi.size() ? juce::jmin (sample, tempi[i + 1].samplePosition) : sample;
                ticks += (double) (to - from) / sampleRate * tempi[i].bpm / 60.0 * midiFileTicksPerQuarter;
            }
            return ticks;
        }

        // MIDI variable-length quantity: 7 bits per byte, most significant first, with the high
        // bit set on every byte but the last. Example: 200 gives 0x81 0x48, and five bytes cover
        // any 32-bit value.
        void writeVariableLength (juce::OutputStream& out, juce::uint32 value)
        {
            juce::uint8 bytes[5];
            int n = 0;
            bytes[n++] = (juce::uint8) (value & 0x7f);
            while ((value >>= 7) != 0)
                bytes[n++] = (juce::uint8) ((value & 0x7f) | 0x80);

            // Bytes were collected least significant first, so they are written backwards.
            while (n > 0)
                out.writeByte ((char) bytes[--n]);
        }

        void writeChunkHeader (juce::OutputStream& out, const char* name, int length)
        {
            out.write (name, 4);
            out.writeIntBigEndian (length);
        }

        /** Gathered before one write to the file: one write per event would cost a call each. */
        constexpr size_t pendingTrackBytes = 1 << 15;
    }

    MidiFileStream::MidiFileStream (juce::OutputStream& o, double rate, std::vector<TempoPoint> t)
        : out (o), sampleRate (rate), tempi (std::move (t))
    {
        // Ticks are counted from the first tempo point, so there must be one at sample 0. It takes
        // the first tempo, or 120 bpm if there is none.
        if (tempi.empty() || tempi.front().samplePosition > 0)
            tempi.insert (tempi.begin(), { 0, tempi.empty() ? 120.0 : tempi.front().bpm });

        writeChunkHeader (out, "MThd", 6);
        // Format 1 with two tracks: tempo, then notes.
        out.writeShortBigEndian (1);
        out.writeShortBigEndian (2);
        out.writeShortBigEndian ((short) midiFileTicksPerQuarter);

        // The tempo track, ordered as a MidiMessageSequence orders it: by time, and the time
        // signature after the tempi at the start.
        std::vector<std::pair<int, juce::MidiMessage>> tempoEvents;
        for (auto& p : tempi)
            tempoEvents.emplace_back ((int) std::round (ticksAt (p.samplePosition, sampleRate, tempi)),
                                      juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60000000.0 / juce::jmax (1.0, p.bpm))));
        tempoEvents.emplace_back (0, juce::MidiMessage::timeSignatureMetaEvent (4, 4));
        // Stable, so the time signature, added last, stays behind any tempo at tick 0.
        std::stable_sort (tempoEvents.begin(), tempoEvents.end(), [] (auto& a, auto& b) { return a.first < b.first; });

        juce::MemoryOutputStream track;
        for (size_t i = 0; i < tempoEvents.size(); ++i)
            writeTrackEvent (track, tempoEvents[i].first, tempoEvents[i].second, i == 0);
        // Delta 0: the end of track falls on the last tempo event's tick.
        writeTrackEvent (track, lastTick, juce::MidiMessage::endOfTrack(), false);

        writeChunkHeader (out, "MTrk", (int) track.getDataSize());
        out << track;

        // The note track's length is known at the end only.
        out.write ("MTrk", 4);
        lengthPosition = out.getPosition();
        out.writeIntBigEndian (0);
        // Reset so the note track's deltas count from tick 0 and no running status carries over
        // from the tempo track.
        lastTick = 0;
        lastStatus = 0;
    }

    void MidiFileStream::writeTrackEvent (juce::MemoryOutputStream& track, int tick, const juce::MidiMessage& message, bool first)
    {
        // Clamped, so an event earlier than the previous one gets delta 0.
        writeVariableLength (track, (juce::uint32) juce::jmax (0, tick - lastTick));
        lastTick = tick;

        auto* data = message.getRawData();
        auto size = (size_t) message.getRawDataSize();
        const auto status = data[0];

        // Running status: a repeated channel status byte is dropped. System and meta messages keep
        // theirs, as does a track's first event.
        if (status == lastStatus && (status & 0xf0) != 0xf0 && size > 1 && ! first)
        {
            ++data;
            --size;
        }
        else if (status == 0xf0)
        {
            // SysEx in a file is F0, a variable-length count, and then the bytes after F0.
            track.writeByte ((char) status);
            ++data;
            --size;
            writeVariableLength (track, (juce::uint32) size);
        }

        track.write (data, size);
        lastStatus = status;
    }

    void MidiFileStream::add (const TimedMidi& event)
    {
        writeTrackEvent (pending, (int) std::round (ticksAt (event.samplePosition, sampleRate, tempi)), event.message, ! anyEvent);
        anyEvent = true;

        // Flushes at 32768 bytes, and trackBytes counts what has reached the stream for the length
        // patch.
        if (pending.getDataSize() >= pendingTrackBytes)
        {
            trackBytes += (juce::int64) pending.getDataSize();
            // ok is ANDed after the write, so a failure is remembered while later writes still
            // happen.
            ok = out.write (pending.getData(), pending.getDataSize()) && ok;
            pending.reset();
        }
    }

    bool MidiFileStream::finish()
    {
        // What MidiFile::writeTrack adds after the last event.
        pending.writeByte (0);
        const auto end = juce::MidiMessage::endOfTrack();
        pending.write (end.getRawData(), (size_t) end.getRawDataSize());

        trackBytes += (juce::int64) pending.getDataSize();
        ok = out.write (pending.getData(), pending.getDataSize()) && ok;
        pending.reset();

        const auto endPosition = out.getPosition();
        // The chunk length is 32-bit, so after an overflow or an earlier failure nothing is
        // patched. Returning to endPosition leaves the stream at its end.
        ok = ok && trackBytes <= std::numeric_limits<juce::int32>::max()
                && out.setPosition (lengthPosition)
                && out.writeIntBigEndian ((int) trackBytes)
                && out.setPosition (endPosition);
        out.flush();
        return ok;
    }

    juce::String eventListHeader()
    {
        return "sample\tseconds\tchannel\tevent\n";
    }

    void writeEventLines (juce::OutputStream& out, const std::vector<TimedMidi>& events, double sampleRate)
    {
        for (auto& e : events)
        {
            // One row per event: sample, seconds to six decimals, channel, and JUCE's description.
            out << juce::String (e.samplePosition) << "\t"
                << juce::String ((double) e.samplePosition / sampleRate, 6) << "\t"
                << juce::String (e.message.getChannel()) << "\t"
                << e.message.getDescription() << "\n";
        }
    }
}
