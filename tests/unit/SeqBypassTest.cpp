// The host bypasses the plug-in (VST3's bypass parameter, VST2's bypass, LV2's lv2:enabled):
// the sounding note ends at once, audio and MIDI pass through, and the sequencer comes back
// cleanly on the grid.

#include "SeqTestSupport.h"

using namespace seqtest;

namespace
{
    constexpr double sr = 48000.0;
    constexpr double samplesPerQuarter = sr * 60.0 / 120.0;
    constexpr int blockSize = 256;

    PluginHost::Settings settings()
    {
        PluginHost::Settings s;
        s.sampleRate = sr;
        s.blockSize = blockSize;
        return s;
    }

    void tieEveryStep (PluginHost& host)
    {
        for (int k = 1; k <= 16; ++k)
            setRaw (host, stepID (k, StepKind::tie), 1.0f);
    }

    std::vector<TimedMidi> between (const std::vector<TimedMidi>& events, juce::int64 from, juce::int64 to)
    {
        std::vector<TimedMidi> result;
        for (auto& e : events)
            if (e.samplePosition >= from && e.samplePosition < to)
                result.push_back (e);
        return result;
    }
}

TEST (SeqBypass, ATiedNoteGetsExactlyOneNoteOffInTheFirstBypassedBlock)
{
    // Every step tied, so the note of step 2 would sound until the next step: bypassing in the
    // middle of it must end it, once, whatever the bypass lasts.
    CheckedHost host (settings());
    tieEveryStep (host);
    setRaw (host, "zentra_midi_midich", 4.0f);
    host.run (9000);

    const auto sounding = noteOns (host.getOutput()).back();
    ASSERT_EQ (sounding.channel, 5);

    const auto bypassStart = host.getSamplePosition();
    host.setBypassed (true);
    const auto bypassed = host.run (400 * blockSize);

    auto isItsNoteOff = [&] (const juce::MidiMessage& m) { return m.isNoteOff() && m.getNoteNumber() == sounding.note && m.getChannel() == sounding.channel; };
    EXPECT_EQ (countIf (bypassed, isItsNoteOff), 1);
    ASSERT_FALSE (bypassed.empty());
    EXPECT_EQ (bypassed.front().samplePosition, bypassStart);
    EXPECT_TRUE (isItsNoteOff (bypassed.front().message));
    EXPECT_EQ (bypassed.size(), 1u) << "nothing but the Note Off while bypassed";

    // Nothing of it is left for later: the next event of that note, if any, starts it anew.
    host.setBypassed (false);
    const auto after = host.run ((juce::int64) (4 * samplesPerQuarter));
    ASSERT_FALSE (noteOns (after).empty());
    for (auto& e : after)
    {
        if (e.message.getNoteNumber() == sounding.note && e.message.getChannel() == sounding.channel)
        {
            EXPECT_TRUE (e.message.isNoteOn()) << "a stale Note Off at " << e.samplePosition;
            break;
        }
    }
}

TEST (SeqBypass, AudioAndMidiPassThroughUntouched)
{
    PluginHost host (settings());
    auto& p = kv (host);
    tieEveryStep (host);
    p.retriggerNotes[0] = 62;
    setRaw (host, "zentra_midi_miditransp", 1.0f);
    host.run (9000);
    ASSERT_FALSE (p.engine->noteOffQueue.isEmpty());
    const int pending = p.engine->noteOffQueue.note;

    // What a host hands over while bypassing: its audio and anything on MIDI, among it notes
    // that would transpose and retrigger the row if the sequencer took them.
    juce::AudioBuffer<float> audio (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            audio.setSample (ch, i, std::sin (0.01f * (float) (i + 1) * (float) (ch + 1)));
    const juce::AudioBuffer<float> original (audio);

    juce::MidiBuffer input;
    input.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90), 0);
    input.addEvent (juce::MidiMessage::controllerEvent (2, 7, 100), 10);
    input.addEvent (juce::MidiMessage::pitchWheel (3, 1000), 20);
    input.addEvent (juce::MidiMessage::noteOff (1, 62), 200);

    for (int block = 0; block < 3; ++block)
    {
        juce::MidiBuffer midi (input);
        p.processBlockBypassed (audio, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (audio.getSample (ch, i), original.getSample (ch, i)) << "block " << block << " channel " << ch << " sample " << i;

        std::vector<std::pair<int, juce::MidiMessage>> expected;
        if (block == 0)
            expected.push_back ({ 0, juce::MidiMessage::noteOff (1, pending, (juce::uint8) 0) });
        for (const auto m : input)
            expected.push_back ({ m.samplePosition, m.getMessage() });

        std::vector<std::pair<int, juce::MidiMessage>> actual;
        for (const auto m : midi)
            actual.push_back ({ m.samplePosition, m.getMessage() });

        ASSERT_EQ (actual.size(), expected.size()) << "block " << block;
        for (size_t k = 0; k < actual.size(); ++k)
        {
            EXPECT_EQ (actual[k].first, expected[k].first) << "block " << block << " event " << k;
            EXPECT_EQ (actual[k].second.getDescription(), expected[k].second.getDescription()) << "block " << block << " event " << k;
        }
    }

    // The notes passed through were not taken as control input.
    EXPECT_FALSE (p.transposePending.load());
    EXPECT_TRUE (p.engine->noteOffQueue.isEmpty());
}

TEST (SeqBypass, TheSequencerComesBackOnTheGrid)
{
    CheckedHost host (settings());
    markStepsByVelocity (host);
    host.run (9000);   // steps 0 and 1 played

    // Bypassed for a stretch that ends inside a beat (at 2.68 quarters), so that a block starts
    // on the next beat.
    host.setBypassed (true);
    host.run (55320);
    host.setBypassed (false);

    const auto resumedAt = host.getSamplePosition();
    const auto after = host.run ((juce::int64) (4 * samplesPerQuarter));
    const auto notes = noteOns (after);
    ASSERT_GE (notes.size(), 8u);

    // It waits for the next beat and starts from the first step of the row, on the grid from there.
    const double nextBeat = std::ceil ((double) resumedAt / samplesPerQuarter);
    ASSERT_EQ (std::fmod ((nextBeat * samplesPerQuarter - (double) resumedAt), (double) blockSize), 0.0);
    std::vector<double> expected;
    for (auto q : idealStepTimesInQuarters (1, 0.0, 3.0))
        expected.push_back (nextBeat + q);

    for (size_t i = 0; i < expected.size() && i < notes.size(); ++i)
        EXPECT_NEAR ((double) notes[i].sample, expected[i] * samplesPerQuarter, 2.0) << "note " << i;

    std::vector<int> firstSteps;
    for (size_t i = 0; i < 4; ++i)
        firstSteps.push_back (notes[i].velocity - 1);
    EXPECT_EQ (firstSteps, (std::vector<int> { 0, 1, 2, 3 }));

    // Nothing sounds between the bypass and the restart.
    EXPECT_TRUE (between (after, resumedAt, notes.front().sample).empty());
}
