// The sequencer through the host layer: timing against the ideal grid, the notes each step
// makes, MIDI input, stop handling and the host-position adapter. Every stream also goes
// through the invariant checker.

#include "SeqTestSupport.h"

using namespace seqtest;

namespace
{
    constexpr double sr = 48000.0;
    // At 120 bpm a quarter is 24000 samples, so a sixteenth step is 6000; the sample counts below
    // derive from these.
    constexpr double samplesPerQuarter = sr * 60.0 / 120.0;

    // Builds host settings at 48 kHz with the given block size, start position in quarters and
    // tempo.
    PluginHost::Settings settingsWith (int blockSize = 256, double startPpq = 0.0, double bpm = 120.0)
    {
        PluginHost::Settings s;
        s.sampleRate = sr;
        s.blockSize = blockSize;
        s.startPpq = startPpq;
        s.bpm = bpm;
        return s;
    }

    void expectOnGrid (const std::vector<juce::int64>& actual, const std::vector<double>& quarters,
                       double spq, const std::string& what, double tolerance = 2.0)
    {
        // An ASSERT failure returns only from this helper; the calling test goes on with its
        // remaining checks.
        ASSERT_EQ (actual.size(), quarters.size()) << what;
        // Each onset must lie within tolerance samples of its ideal quarter position times samples
        // per quarter; quarter 0.25, for example, falls at 6000.
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR ((double) actual[i], quarters[i] * spq, tolerance) << what << ", step " << i;
    }
}

//==============================================================================
TEST (SeqEngine, DefaultPatternPlaysSixteenthsOnTheHostGrid)
{
    CheckedHost host (settingsWith());
    // Eight quarters of sixteenths give 32 steps.
    const auto events = host.run ((juce::int64) (8 * samplesPerQuarter));

    expectOnGrid (noteOnSamples (events), idealStepTimesInQuarters (1, 0.0, 8.0), samplesPerQuarter, "default");
    EXPECT_STREAM_SOUND (events);

    const auto notes = noteOns (events);
    ASSERT_FALSE (notes.empty());
    EXPECT_EQ (notes[0].note, 36);
    EXPECT_EQ (notes[0].velocity, 100);
    EXPECT_EQ (notes[0].channel, 1);
    // events[0] is the first Note On, at 0, so its Note Off, events[1], falls at half the step.
    EXPECT_EQ (events[1].samplePosition, 3000) << "gate 0.5 of a 6000-sample step";
}

TEST (SeqEngine, EverySpeedAndSwingFollowsTheIdealGrid)
{
    // offset is the shift handed to the ideal grid: amount 0.5 gives 0.3, amount 1 gives 0.6, and
    // polarity 1 flips the sign.
    struct Swing { float amount; float polarity; double offset; };
    const Swing swings[] = { { 0.0f, 0.0f, 0.0 }, { 0.5f, 0.0f, 0.3 }, { 0.5f, 1.0f, -0.3 }, { 1.0f, 0.0f, 0.6 } };

    // Each pairing of speed and swing gets a fresh host so that no state carries over; each runs
    // for six quarters.
    for (int speed = 0; speed < (int) std::size (musicalSpeeds); ++speed)
    {
        for (auto& swing : swings)
        {
            CheckedHost host (settingsWith());
            setRaw (host, "zentra_row1_seqspd", (float) speed);
            setRaw (host, "zentra_swing_amount", swing.amount);
            setRaw (host, "zentra_swing_polarity", swing.polarity);

            const double quarters = 6.0;
            const auto events = host.run ((juce::int64) (quarters * samplesPerQuarter));
            const auto what = "speed " + std::to_string (speed) + " swing " + std::to_string (swing.offset);
            expectOnGrid (noteOnSamples (events), idealStepTimesInQuarters (speed, swing.offset, quarters), samplesPerQuarter, what);
            EXPECT_STREAM_SOUND (events);
        }
    }
}

TEST (SeqEngine, DirectionsPlayTheirStepOrders)
{
    // The step-size raw value plus two gives the number of steps, so 3 plays five: forward from 13
    // that is 13, 14, 15, 0, 1, wrapping past 15. Direction 2 turns at each end without repeating
    // it, direction 3 plays each end twice, and raw 6, outside the directions, stays on step 0.
    struct Case { int direction, stepSize, start; std::vector<int> expected; };
    const Case cases[] = {
        { 0, 3, 13, { 13, 14, 15, 0, 1, 13, 14, 15 } },
        { 1, 3, 13, { 1, 0, 15, 14, 13, 1, 0, 15 } },
        { 2, 2, 0,  { 0, 1, 2, 3, 2, 1, 0, 1 } },
        { 3, 2, 0,  { 0, 1, 2, 3, 3, 2, 1, 0 } },
        { 6, 14, 5, { 0, 0, 0, 0, 0, 0, 0, 0 } },
    };

    for (auto& c : cases)
    {
        CheckedHost host (settingsWith());
        // Each step gets velocity step + 1, so stepsPlayed can read the step order back from the
        // notes.
        markStepsByVelocity (host);
        setRaw (host, "zentra_row1_seqstepsize", (float) c.stepSize);
        setRaw (host, "zentra_row1_seqstartstep", (float) c.start);
        setRaw (host, "zentra_row1_seqdir", (float) c.direction);

        const auto events = host.run ((juce::int64) (2 * samplesPerQuarter));
        EXPECT_EQ (stepsPlayed (events), c.expected) << "direction " << c.direction;
    }

    // Random and random walk, against JUCE's generator with the same seed.
    {
        CheckedHost host (settingsWith());
        markStepsByVelocity (host);
        setRaw (host, "zentra_row1_seqdir", 4.0f);
        setRaw (host, "zentra_row1_seqstepsize", 4.0f);       // 6 steps
        setRaw (host, "zentra_row1_seqstartstep", 12.0f);
        // Seeding the row's own generator lets a JUCE Random with the same seed predict each draw:
        // step 12 + nextInt (6), wrapped past 15, so one of 12 to 15, 0 or 1.
        kv (host).engine->stepOrders[0]->random.setSeed (77);

        juce::Random reference (77);
        std::vector<int> expected;
        for (int i = 0; i < 16; ++i)
            expected.push_back ((reference.nextInt (6) + 12) % 16);
        EXPECT_EQ (stepsPlayed (host.run ((juce::int64) (4 * samplesPerQuarter))), expected);
    }
    {
        CheckedHost host (settingsWith());
        markStepsByVelocity (host);
        setRaw (host, "zentra_row1_seqdir", 5.0f);
        setRaw (host, "zentra_row1_seqstepsize", 2.0f);       // 4 steps: 4..7
        setRaw (host, "zentra_row1_seqstartstep", 4.0f);
        // The walk starts at position 0, outside 4 to 7. j = -4 becomes 12, either move lands at
        // or above 4 and is set to 2, so the first step is always 6. After that j moves by one
        // each tick: a move below 0 goes to 1, and a move to 4 goes back to 2.
        kv (host).engine->stepOrders[0]->stepRing->random.setSeed (5);

        juce::Random reference (5);
        std::vector<int> expected;
        int position = 0;
        for (int i = 0; i < 16; ++i)
        {
            int j = position - 4;
            if (j < 0) j += 16;
            j += reference.nextInt (2) == 1 ? 1 : -1;
            if (j < 0) j = 1;
            if (j >= 4) j = 2;
            position = 4 + j;
            expected.push_back (position);
        }
        EXPECT_EQ (stepsPlayed (host.run ((juce::int64) (4 * samplesPerQuarter))), expected);
    }
}

//==============================================================================
TEST (SeqEngine, ProbabilityDrawsAsTheStepGridsGenerator)
{
    struct Case { float probability; int expectedNotes; };
    // Over 32 steps, probabilities 0 and 0.005 play nothing and probability 1 plays all 32.
    for (auto c : { Case { 0.0f, 0 }, Case { 0.005f, 0 }, Case { 1.0f, 32 } })
    {
        CheckedHost host (settingsWith());
        for (int k = 1; k <= 16; ++k)
            setRaw (host, stepID (k, StepKind::prob), c.probability);
        const auto events = host.run ((juce::int64) (8 * samplesPerQuarter));
        EXPECT_EQ ((int) noteOns (events).size(), c.expectedNotes) << c.probability;
    }

    // Half: one draw per unmuted step, none for a muted one.
    CheckedHost host (settingsWith());
    markStepsByVelocity (host);
    for (int k = 1; k <= 16; ++k)
        setRaw (host, stepID (k, StepKind::prob), 0.5f);
    setRaw (host, stepID (2, StepKind::mute), 1.0f);
    // Seeding the step data's generator makes its draws reproducible.
    kv (host).engine->stepData->random.setSeed (42);

    juce::Random reference (42);
    std::vector<int> expected;
    for (int tick = 0; tick < 32; ++tick)
    {
        const int step = tick % 16;
        // A step plays when its draw is below 50. Step 2 is index 1 and, being muted, takes no
        // draw, so it never shifts the draws of the steps after it.
        if (step != 1 && reference.nextInt (100) < 50)
            expected.push_back (step);
    }
    const auto events = host.run ((juce::int64) (8 * samplesPerQuarter));
    EXPECT_EQ (stepsPlayed (events), expected);
    EXPECT_STREAM_SOUND (events);
}

TEST (SeqEngine, GateTieAndMute)
{
    // Gate 0 is 5 % of the step, gate 1 is 99.5 %; a very short step still gets 20 samples.
    struct Case { float gate; double bpm; int speed; juce::int64 expectedLength; };
    // At 120 bpm and speed 1 a step is 6000 samples: gate 0 gives 5 %, or 300 samples, and gate 1
    // gives 99.5 %, or 5970. At 999 bpm and speed 4 the step is so short that the 20-sample floor
    // applies.
    const Case cases[] = {
        { 0.0f, 120.0, 1, 300 },
        { 1.0f, 120.0, 1, 5970 },
        { 0.0f, 999.0, 4, 20 },
    };
    for (auto& c : cases)
    {
        CheckedHost host (settingsWith (256, 0.0, c.bpm));
        setRaw (host, "zentra_row1_seqspd", (float) c.speed);
        setRaw (host, stepID (1, StepKind::gate), c.gate);
        // 6100 samples reach just past step 1, so events[0] and events[1] are its Note On and Note
        // Off.
        const auto events = host.run (6100);
        ASSERT_GE (events.size(), 2u) << c.gate << " at " << c.bpm;
        EXPECT_TRUE (events[1].message.isNoteOff());
        EXPECT_EQ (events[1].samplePosition - events[0].samplePosition, c.expectedLength) << c.gate << " at " << c.bpm;
    }

    // Tie: step 1's Note Off comes at step 2's tick, before its Note On.
    // Mute: step 3 plays nothing but still ends step 2's note at its tick.
    CheckedHost host (settingsWith());
    setRaw (host, stepID (1, StepKind::tie), 1.0f);
    setRaw (host, stepID (2, StepKind::gate), 1.0f);
    setRaw (host, stepID (3, StepKind::mute), 1.0f);
    // Step 2 plays a different pitch from step 1, so the Note Off and Note On at 6000 can be told
    // apart.
    setRaw (host, stepID (2, StepKind::note), 0.5f);
    const auto events = host.run (18000);

    ASSERT_GE (events.size(), 4u);
    EXPECT_TRUE (events[0].message.isNoteOn());
    EXPECT_TRUE (events[1].message.isNoteOff());
    EXPECT_EQ (events[1].samplePosition, 6000);
    EXPECT_TRUE (events[2].message.isNoteOn());
    EXPECT_EQ (events[2].samplePosition, 6000);
    EXPECT_TRUE (events[3].message.isNoteOff());
    // Step 2's gate of 1 ends its note at 6000 + 5970.
    EXPECT_EQ (events[3].samplePosition, 11970);
    EXPECT_EQ (noteOns (events).size(), 2u) << "the muted step plays nothing";
    EXPECT_STREAM_SOUND (events);
}

TEST (SeqEngine, PitchQuantisationAndLimits)
{
    struct Case
    {
        const char* what;
        // These are raw parameter values; baseNote is written straight to the processor, and
        // expected is the note number played.
        float note, oct, goct, tp, root, scale, knobRange;
        int baseNote, expected;
    };
    // The cases rest on these mappings: a step or global octave of raw v adds v × 12 − 24
    // semitones, a transpose of raw t adds t − 12, a knob range of raw k spans 12 × (k + 1)
    // semitones, and the result is held to 0 to 127. The defaults case thus plays the base, 36.
    // The top case sums to 36 + 60 + 24 + 24 = 144, held at 127. Base 200 is held at 127, and a
    // global octave of 0 takes 24 off, giving 103.
    const Case cases[] = {
        { "defaults", 0.0f, 2.0f, 2.0f, 12.0f, 0.0f, 0.0f, 0.0f, 36, 36 },
        { "major, pc 1 plays pc 0", 1.0f / 12.0f + 0.001f, 2.0f, 2.0f, 12.0f, 0.0f, 1.0f, 0.0f, 60, 60 },
        { "ryukyu pc 2 plays pc 4", 2.0f / 12.0f + 0.001f, 2.0f, 2.0f, 12.0f, 0.0f, 19.0f, 0.0f, 60, 64 },
        { "root and transpose after the scale", 1.0f / 12.0f + 0.001f, 2.0f, 2.0f, 15.0f, 2.0f, 1.0f, 0.0f, 60, 65 },
        { "top of every range", 1.0f, 4.0f, 4.0f, 12.0f, 0.0f, 0.0f, 4.0f, 36, 127 },
        { "bottom of every range", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0 },
        // Raw pitch -1 (36 + 11 - 24 = 23, less 24) is a B: natural minor plays it as A# (-2).
        { "negative raw pitch", 11.0f / 12.0f + 0.001f, 0.0f, 0.0f, 24.0f, 12.0f, 2.0f, 0.0f, 36, 22 },
        // ... and so is 23.5 truncated, from an octave between whole ones.
        { "negative raw pitch from an octave between", 0.0f, (24.0f - 12.5f) / 12.0f, 0.0f, 24.0f, 12.0f, 2.0f, 0.0f, 36, 22 },
        // A step's octave moves it by v x 12 - 24 semitones, not by whole octaves.
        { "octave between whole octaves", 0.0f, 2.5f, 2.0f, 12.0f, 0.0f, 0.0f, 0.0f, 36, 42 },
        { "octave just below a whole octave", 0.0f, 2.9995f, 2.0f, 12.0f, 0.0f, 0.0f, 0.0f, 36, 47 },
        // The sum is single precision: 0.99999994 semitones over base 36 is held as 37 ...
        { "just below one semitone, base 36", std::nextafter (1.0f / 12.0f, 0.0f), 2.0f, 2.0f, 12.0f, 0.0f, 0.0f, 0.0f, 36, 37 },
        { "seven twelfths are seven semitones", 7.0f / 12.0f, 2.0f, 2.0f, 12.0f, 0.0f, 0.0f, 0.0f, 36, 43 },
        // ... and truncated toward zero: 6.5 semitones above -12 is -5, lifted by 24.
        { "knob share below zero truncates toward zero", 6.5f / 12.0f, 0.0f, 4.0f, 12.0f, 0.0f, 0.0f, 0.0f, 12, 19 },
        { "base note limited to 127", 0.0f, 2.0f, 0.0f, 12.0f, 0.0f, 0.0f, 0.0f, 200, 103 },
    };

    for (auto& c : cases)
    {
        CheckedHost host (settingsWith());
        kv (host).baseMidiNote = c.baseNote;
        setRaw (host, stepID (1, StepKind::note), c.note);
        setRaw (host, stepID (1, StepKind::oct), c.oct);
        setRaw (host, "zentra_row1_goct", c.goct);
        setRaw (host, "zentra_row1_tp", c.tp);
        setRaw (host, "zentra_row1_root", c.root);
        setRaw (host, "zentra_row1_scale", c.scale);
        setRaw (host, "zentra_row1_knobrange", c.knobRange);
        // The first 256 samples hold only step 1's Note On, at sample 0.
        const auto notes = noteOns (host.run (256));
        ASSERT_EQ (notes.size(), 1u) << c.what;
        EXPECT_EQ (notes[0].note, c.expected) << c.what;
    }
}

TEST (SeqEngine, RoutingStoresWhatEachParameterDrives)
{
    CheckedHost host (settingsWith());
    auto& p = kv (host);
    auto& engine = *p.engine;
    auto& settings = engine.stepData->rowSettings;

    // Raw 0 to 4 give 12 to 60 semitones in steps of 12 and a knobRangeSetting of 1 to 5; raw 0.99
    // still counts as setting 1.
    const float knobRanges[] = { 12.0f, 24.0f, 36.0f, 48.0f, 60.0f };
    for (int i = 0; i <= 4; ++i)
    {
        setRaw (host, "zentra_row1_knobrange", (float) i);
        EXPECT_EQ (settings.knobRangeSemitones.load(), knobRanges[i]);
        EXPECT_EQ (p.knobRangeSetting.load(), i + 1);
    }
    setRaw (host, "zentra_row1_knobrange", 0.99f);
    EXPECT_EQ (p.knobRangeSetting.load(), 1);

    setRaw (host, "zentra_row1_goct", 0.0f);       EXPECT_EQ (settings.globalOctaveSemitones.load(), -24);
    setRaw (host, "zentra_row1_goct", 4.0f);       EXPECT_EQ (settings.globalOctaveSemitones.load(), 24);
    setRaw (host, "zentra_row1_tp", 0.0f);         EXPECT_EQ (settings.transposeSemitones.load(), -12);
    setRaw (host, "zentra_row1_tp", 24.0f);        EXPECT_EQ (settings.transposeSemitones.load(), 12);
    // Channel raw 15 is channel 16, since the engine stores raw + 1.
    setRaw (host, "zentra_midi_midich", 15.0f);    EXPECT_EQ (engine.midiChannel.load(), 16);
    // Step 3 is index 2, and raw 2.5 gives 2.5 × 12 − 24 = 6 semitones.
    setRaw (host, stepID (3, StepKind::oct), 2.5f); EXPECT_FLOAT_EQ (engine.stepData->getStepValue (StepKind::oct, 2), 6.0f);
    // Fractional raw values are floored: scale 3.7 picks table 3, direction 2.9 gives mode 2, and
    // speed 5.5 gives speed 5; a step size of 0 gives length 2.
    setRaw (host, "zentra_row1_scale", 3.7f);      EXPECT_EQ (engine.stepData->scaleMap.getDegrees(), scaleDegreeTables[3]);
    setRaw (host, "zentra_row1_seqdir", 2.9f);     EXPECT_EQ (engine.stepOrders[0]->getRequestedMode(), 2);
    setRaw (host, "zentra_row1_seqstepsize", 0.0f); EXPECT_EQ (engine.stepOrders[0]->getRequestedLength(), 2);
    setRaw (host, "zentra_row1_seqspd", 5.5f);     EXPECT_EQ (engine.rowClocks[0]->getRequestedSpeed(), 5);

    setRaw (host, "zentra_swing_amount", 1.0f);
    setRaw (host, "zentra_swing_polarity", 1.0f);
    // Swing is global, so every row's clock takes it.
    for (auto* clock : engine.rowClocks)
    {
        EXPECT_EQ (clock->getSwingPolarity(), -1);
        EXPECT_EQ (clock->getSwingAmount(), 1.0f);
    }

    // A switch is on above 0: polarity at 0.3 already acts. Midi Mute has always muted from 0.5.
    setRaw (host, "zentra_swing_polarity", 0.0f);
    setRaw (host, "zentra_swing_polarity", 0.3f);  EXPECT_EQ (engine.rowClocks[0]->getSwingPolarity(), -1);
    setRaw (host, "zentra_swing_polarity", 0.0f);  EXPECT_EQ (engine.rowClocks[0]->getSwingPolarity(), 1);
    setRaw (host, "zentra_midimute", 0.0f);        EXPECT_FALSE (engine.midiMuted.load());
    setRaw (host, "zentra_midimute", 0.3f);        EXPECT_FALSE (engine.midiMuted.load());
    setRaw (host, "zentra_midimute", 0.49f);       EXPECT_FALSE (engine.midiMuted.load());
    setRaw (host, "zentra_midimute", 0.5f);        EXPECT_TRUE (engine.midiMuted.load());
}

TEST (SeqEngine, APendingNoteIsNeverDroppedWithoutItsNoteOff)
{
    // A stop in a block without samples resets the engine but cannot end the tied note;
    // the next playing block must end it before it plays.
    CheckedHost host (settingsWith());
    for (int k = 1; k <= 16; ++k)
        setRaw (host, stepID (k, StepKind::tie), 1.0f);

    const juce::int64 at = 48112;   // just after beat 2: the restart arms at once
    host.run (at);
    // Stop and restart are both scheduled at the same sample, around a block of zero samples, so
    // the reset falls in the empty block.
    host.scheduleStop (at);
    host.runBlock (0);
    host.scheduleStart (at);
    host.run (24000);

    const auto& events = host.getOutput();
    EXPECT_STREAM_SOUND (events);
    const auto restart = std::find_if (events.begin(), events.end(), [at] (auto& e) { return e.samplePosition == at; });
    ASSERT_NE (restart, events.end());
    // The first event at the restart sample is the tied note's Note Off, ahead of any new Note On.
    EXPECT_TRUE (restart->message.isNoteOff());
}

TEST (SeqEngine, MidiMuteSendsOnlyTheNoteOffs)
{
    CheckedHost host (settingsWith());
    setRaw (host, "zentra_midimute", 1.0f);
    // Two quarters hold eight steps; all eight still end with a Note Off while no Note On goes
    // out.
    const auto events = host.run ((juce::int64) (2 * samplesPerQuarter));
    EXPECT_EQ (noteOns (events).size(), 0u);
    EXPECT_EQ (countIf (events, [] (auto& m) { return m.isNoteOff(); }), 8);
}

TEST (SeqEngine, NoteOffGoesOutOnTheChannelItsNoteStartedOn)
{
    CheckedHost host (settingsWith());
    // Step 1 is tied, so its note, started at 0 on channel 1, is still sounding when the channel
    // changes to raw 4, which is channel 5.
    setRaw (host, stepID (1, StepKind::tie), 1.0f);
    host.run (1000);
    setRaw (host, "zentra_midi_midich", 4.0f);
    const auto events = host.run (12000);

    ASSERT_GE (events.size(), 2u);
    // The Note Off at step 2's tick keeps the old channel; only the next Note On uses the new one.
    EXPECT_TRUE (events[0].message.isNoteOff());
    EXPECT_EQ (events[0].message.getChannel(), 1);
    EXPECT_TRUE (events[1].message.isNoteOn());
    EXPECT_EQ (events[1].message.getChannel(), 5);
    EXPECT_STREAM_SOUND (host.getOutput());
}

TEST (SeqEngine, GateFollowsTempoChanges)
{
    CheckedHost host (settingsWith());
    // The tempo drops to 60 bpm at the second quarter, so the last pair within the four quarters
    // plays under the new tempo.
    host.scheduleTempo ((juce::int64) (2 * samplesPerQuarter), 60.0);
    const auto events = host.run ((juce::int64) (4 * samplesPerQuarter));

    // At 60 bpm a 1/16 step is 12000 samples: a gate of 0.5 is 6000.
    const auto& last = events[events.size() - 1];
    const auto& before = events[events.size() - 2];
    ASSERT_TRUE (before.message.isNoteOn());
    ASSERT_TRUE (last.message.isNoteOff());
    EXPECT_EQ (last.samplePosition - before.samplePosition, 6000);
    EXPECT_STREAM_SOUND (events);
}

//==============================================================================
TEST (SeqEngine, TransposeCaptureAndRetriggerNote)
{
    CheckedHost host (settingsWith());
    auto& p = kv (host);
    markStepsByVelocity (host);
    setRaw (host, "zentra_midi_miditransp", 1.0f);
    p.retriggerNotes[0] = 64;

    // Note 64 lies 4 above the centre 60 and is the retrigger note: it does both.
    host.addInputMidi (15000, juce::MidiMessage::noteOn (3, 64, (juce::uint8) 90));
    const auto events = host.run (24000);

    EXPECT_TRUE (p.transposePending.load());
    // The pending value is in raw transpose units, where 12 means no transposition: 12 + 4 = 16.
    EXPECT_EQ (p.pendingTransposeSemitones.load(), 16);
    // The Note On at 15000 falls in step 2, which runs from 12000 to 18000, and the row restarts
    // at step 0 on the tick at 18000.
    EXPECT_EQ (stepsPlayed (events), (std::vector<int> { 0, 1, 2, 0 })) << "restarts at the first step at the next tick";

    // The pending transposition is applied only by this timer callback, which is called here
    // directly.
    p.timerCallback (KvzentraAudioProcessor::transposeTimer);
    EXPECT_FALSE (p.transposePending.load());
    EXPECT_EQ (p.engine->stepData->rowSettings.transposeSemitones.load(), 4);

    const auto later = noteOns (host.run (6000));
    ASSERT_EQ (later.size(), 1u);
    // The base 36 plus the captured 4.
    EXPECT_EQ (later[0].note, 40);

    // Two captures in one block: the later one wins.
    host.addInputMidi (host.getSamplePosition() + 10, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90));
    host.addInputMidi (host.getSamplePosition() + 200, juce::MidiMessage::noteOn (1, 57, (juce::uint8) 90));
    host.run (256);
    // 57 lies 3 below 60, so 12 − 3 = 9 replaces the 14 captured from 62.
    EXPECT_EQ (p.pendingTransposeSemitones.load(), 9);
    p.timerCallback (KvzentraAudioProcessor::transposeTimer);

    // Outside the window, or a Note On of velocity 0, captures nothing.
    host.addInputMidi (host.getSamplePosition() + 10, juce::MidiMessage::noteOn (1, 73, (juce::uint8) 90));
    // Under the MIDI convention, a Note On of velocity 0 counts as a Note Off.
    host.addInputMidi (host.getSamplePosition() + 20, juce::MidiMessage::noteOn (1, 61, (juce::uint8) 0));
    host.run (256);
    EXPECT_FALSE (p.transposePending.load());
}

TEST (SeqEngine, WindowRetriggerIsTakenByTheAudioThread)
{
    CheckedHost host (settingsWith());
    markStepsByVelocity (host);
    // By sample 13000, steps 0, 1 and 2 have started, at 0, 6000 and 12000.
    host.run (13000);
    kv (host).engine->retriggerRequested = true;
    const auto events = host.run (12000);
    // The request is taken at the next tick, 18000, which plays step 0; the tick at 24000 then
    // plays step 1.
    EXPECT_EQ (stepsPlayed (events), (std::vector<int> { 0, 1 }));
}

TEST (SeqEngine, PanicWaitsForTheSequencerToStop)
{
    CheckedHost host (settingsWith());
    host.run (1000);
    // Requested while playing, the panic is held back until the stop at 7000.
    kv (host).engine->panicRequested = true;
    host.scheduleStop (7000);
    const auto events = host.run (20000);

    // Controller 123 with value 0 is MIDI's All Notes Off.
    const auto isPanic = [] (const juce::MidiMessage& m) { return m.isControllerOfType (123) && m.getControllerValue() == 0; };
    ASSERT_EQ (countIf (events, isPanic), 1);
    for (size_t i = 0; i < events.size(); ++i)
    {
        if (! isPanic (events[i].message))
            continue;
        EXPECT_EQ (events[i].samplePosition, 7000);
        ASSERT_GT (i, 0u);
        // At the stop, the pending note's Note Off goes out first, at the same sample as the
        // panic.
        EXPECT_TRUE (events[i - 1].message.isNoteOff()) << "the pending note ends first";
        EXPECT_EQ (events[i - 1].samplePosition, 7000);
    }
    EXPECT_STREAM_SOUND (events, { { 7000, 30000 } });

    // While stopped, before and after the sweep, it goes out in the next block.
    kv (host).engine->panicRequested = true;
    auto stopped = host.run (256);
    EXPECT_EQ (countIf (stopped, isPanic), 1);
    host.run (256 * 60);
    kv (host).engine->panicRequested = true;
    stopped = host.run (256);
    EXPECT_EQ (countIf (stopped, isPanic), 1);
}

TEST (SeqEngine, StopSweepComesOnceInTheFiftiethStoppedBlock)
{
    // Runs up to maxBlocks blocks and returns the 1-based number of the first block holding 128
    // Note Offs on channel 1, or -1 if none does. Note k must sit at sample k of that block, or on
    // its last sample when the block is shorter than 128 samples, as blocks of 64 and 1 are.
    auto sweepBlock = [] (CheckedHost& host, int maxBlocks, int blockSize)
    {
        for (int b = 1; b <= maxBlocks; ++b)
        {
            const auto events = host.runBlock (blockSize);
            if (! events.empty() && countIf (events, [] (auto& m) { return m.isNoteOff() && m.getChannel() == 1; }) == 128)
            {
                for (int k = 0; k < 128; ++k)
                {
                    EXPECT_EQ (events[(size_t) k].message.getNoteNumber(), k);
                    EXPECT_EQ (events[(size_t) k].samplePosition - (host.getSamplePosition() - blockSize), std::min (k, blockSize - 1));
                }
                return b;
            }
        }
        return -1;
    };

    {
        auto s = settingsWith();
        // The host is not playing from the start.
        s.playing = false;
        CheckedHost fresh (s);
        EXPECT_EQ (sweepBlock (fresh, 200, 256), 100) << "a fresh instance waits 100 blocks";
        EXPECT_EQ (sweepBlock (fresh, 200, 256), -1) << "once per stop";
    }

    for (int blockSize : { 256, 64, 1 })
    {
        CheckedHost host (settingsWith (blockSize));
        // The output channel is raw 9, which is channel 10, yet the sweep is still counted on
        // channel 1.
        setRaw (host, "zentra_midi_midich", 9.0f);
        host.run (30000);
        host.scheduleStop (host.getSamplePosition());
        // The sweep comes in the fiftieth stopped block whatever the block size: the count is in
        // blocks, not samples.
        EXPECT_EQ (sweepBlock (host, 200, blockSize), 50) << "block size " << blockSize;
    }

    // A block without samples cannot carry it: the next one does.
    CheckedHost host (settingsWith());
    constexpr int retriggerAndTransposeNote = 62;   // inside the window of the centre note 60
    kv (host).retriggerNotes[0] = retriggerAndTransposeNote;
    setRaw (host, "zentra_midi_miditransp", 1.0f);   // on while playing, so it is on during the stop
    host.run (15000);                                // three steps: the row stands at step 2
    host.scheduleStop (host.getSamplePosition());
    // With 49 stopped blocks run, the next block with samples is the fiftieth.
    host.run (256 * 49);
    EXPECT_TRUE (host.runBlock (0).empty());
    // The empty block carries nothing, and the 256-sample block after it holds exactly the 128
    // Note Offs.
    EXPECT_EQ (host.runBlock (256).size(), 128u);

    // After the sweep the sample loop is skipped: a note that would both capture a transposition
    // and restart the row does neither.
    auto& order = *kv (host).engine->stepOrders[0];
    // The position is checked before the input, so an unchanged position afterwards shows that no
    // restart happened.
    ASSERT_EQ (order.position, 2);
    ASSERT_TRUE (kv (host).midiTransposeEnabled.load());
    host.addInputMidi (host.getSamplePosition() + 3, juce::MidiMessage::noteOn (1, retriggerAndTransposeNote, (juce::uint8) 100));
    host.run (256);
    EXPECT_FALSE (kv (host).transposePending.load());
    EXPECT_EQ (order.position, 2);
}

//==============================================================================
TEST (SeqEngine, StartInsideABeatArmsOnTheNextBeatWithoutADoubleTick)
{
    for (double start : { 0.25, 0.45, 0.6, 3.5 })
    {
        CheckedHost host (settingsWith (256, start));
        const auto events = host.run ((juce::int64) (6 * samplesPerQuarter));
        const auto onsets = noteOnSamples (events);
        // Six quarters hold at least twelve onsets whatever the start.
        ASSERT_GE (onsets.size(), 12u) << start;

        // Nothing before the next beat; the first note in the first block that starts within 0.1 quarter after it.
        const double firstBeat = std::ceil (start);
        // For start 0.25 the next beat is 1, which lies 0.75 × 24000 = 18000 samples in; the first
        // onset must come within one 256-sample block after it.
        const double beatSample = (firstBeat - start) * samplesPerQuarter;
        EXPECT_GE ((double) onsets[0], beatSample - 1) << start;
        EXPECT_LT ((double) onsets[0], beatSample + 256) << start;

        for (size_t i = 1; i < onsets.size(); ++i)
            EXPECT_NEAR ((double) (onsets[i] - onsets[i - 1]), 6000.0, 300.0) << "start " << start << " interval " << i;

        EXPECT_STREAM_SOUND (events);
    }
}

TEST (SeqEngine, StepBoundaryOnBlockBoundaryAndTinyBlocks)
{
    // The block sizes include 1, 7, which does not divide 6000, and sizes up to the step length
    // 6000 itself, where step boundaries fall on block boundaries.
    for (int blockSize : { 1, 7, 1000, 2000, 3000, 6000 })
    {
        CheckedHost host (settingsWith (blockSize));
        const auto events = host.run ((juce::int64) (4 * samplesPerQuarter));
        expectOnGrid (noteOnSamples (events), idealStepTimesInQuarters (1, 0.0, 4.0), samplesPerQuarter,
                      "block " + std::to_string (blockSize));
        // Any controller here would be a panic, which must not appear in a run without stops.
        EXPECT_EQ (countIf (events, [] (auto& m) { return m.isController(); }), 0) << "no spurious panic, block " << blockSize;
        EXPECT_STREAM_SOUND (events);
    }
}

TEST (SeqEngine, LoopsAndTempoChangesStayOnTheHostGrid)
{
    CheckedHost host (settingsWith());
    host.scheduleJump ((juce::int64) (8 * samplesPerQuarter), 0.0);       // loop back to the start
    host.scheduleTempo ((juce::int64) (12 * samplesPerQuarter), 90.0);
    const auto events = host.run ((juce::int64) (20 * samplesPerQuarter));
    EXPECT_STREAM_SOUND (events);

    // After the loop the row goes on; from the first master quarter after it, steps sit on the grid.
    std::vector<juce::int64> loopPart;
    // Onsets from 9.1 to 12 quarters, shifted back by the 8 quarters played before the loop, are
    // compared with the ideal grid from 1.1 quarters on, the first master quarter after the jump.
    for (auto s : noteOnSamples (events))
        if (s >= (juce::int64) (9.1 * samplesPerQuarter) && s < (juce::int64) (12 * samplesPerQuarter))
            loopPart.push_back (s - (juce::int64) (8 * samplesPerQuarter));
    std::vector<double> expected;
    for (auto q : idealStepTimesInQuarters (1, 0.0, 4.0))
        if (q >= 1.1)
            expected.push_back (q);
    expectOnGrid (loopPart, expected, samplesPerQuarter, "after the loop");

    // At 90 bpm a quarter is 32000 samples.
    const double spq90 = sr * 60.0 / 90.0;
    std::vector<juce::int64> slowPart;
    const auto changeAt = (juce::int64) (12 * samplesPerQuarter);
    for (auto s : noteOnSamples (events))
        if (s - changeAt >= (juce::int64) spq90 - 1)
            slowPart.push_back (s - changeAt);
    std::vector<double> slowExpected;
    for (auto q : idealStepTimesInQuarters (1, 0.0, 10.0))
        if (q >= 1.0 && q * spq90 < 8 * samplesPerQuarter - 1)
            slowExpected.push_back (q);
    expectOnGrid (slowPart, slowExpected, spq90, "after the tempo change");
}

TEST (SeqEngine, AnHourWithoutDrift)
{
    CheckedHost host (settingsWith());
    const juce::int64 hour = (juce::int64) (3600 * sr);
    std::vector<juce::int64> onsets;
    // The hour runs one minute at a time, and the host's stored output is cleared after each
    // minute.
    for (juce::int64 done = 0; done < hour; done += (juce::int64) (60 * sr))
    {
        for (auto s : noteOnSamples (host.run ((juce::int64) (60 * sr))))
            onsets.push_back (s);
        host.clearOutput();
    }

    // At 120 bpm there are two quarters, or eight sixteenths, per second: 28800 steps in the hour.
    ASSERT_EQ (onsets.size(), (size_t) (3600 * 8));
    for (size_t i = 4; i < onsets.size(); i += 997)
    {
        // Step i is due at i / 4 quarters plus 0.0005 quarter, which is 12 samples; every 997th
        // step from step 4 on is checked.
        const double ideal = (double) i / 4.0 * samplesPerQuarter + 0.0005 * samplesPerQuarter;
        EXPECT_NEAR ((double) onsets[i], ideal, 2.0) << "step " << i;
    }
    // The last step, 28799, is due at 28799 × 6000 + 12.
    EXPECT_NEAR ((double) onsets.back(), (3600 * 8 - 1) * 6000.0 + 12.0, 2.0);
}

//==============================================================================
TEST (SeqEngine, HostPositionAdapterFillsInWhatHostsLeaveOut)
{
    // Runs ten quarters with the host reporting its position in the given way, with or without a
    // change to 150 bpm at the fourth quarter.
    auto play = [] (kvz::host::PositionReport report, bool withTempoChange)
    {
        CheckedHost host (settingsWith());
        host.setPositionReport (report);
        if (withTempoChange)
            host.scheduleTempo ((juce::int64) (4 * samplesPerQuarter), 150.0);
        return host.run ((juce::int64) (10 * samplesPerQuarter));
    };

    const auto reference = play (kvz::host::PositionReport::everyBlock, false);
    // Ten quarters of four steps each give 40 Note Ons.
    ASSERT_EQ (noteOns (reference).size(), 40u);

    for (auto report : { kvz::host::PositionReport::firstBlockOnly, kvz::host::PositionReport::withoutPpq })
    {
        const auto events = play (report, false);
        // Reporting the position only in the first block, or without a quarter-note position, must
        // give the same events at the same samples.
        ASSERT_EQ (events.size(), reference.size()) << (int) report;
        for (size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ (events[i].samplePosition, reference[i].samplePosition) << (int) report << " event " << i;
            EXPECT_TRUE (events[i].message.getDescription() == reference[i].message.getDescription());
        }
    }

    // Without a quarter-note position the position is counted on across a tempo change.
    const auto changed = noteOnSamples (play (kvz::host::PositionReport::everyBlock, true));
    EXPECT_EQ (noteOnSamples (play (kvz::host::PositionReport::withoutPpq, true)), changed);

    // No play head at all: stopped, nothing plays.
    EXPECT_TRUE (noteOns (play (kvz::host::PositionReport::none, false)).empty());
}

TEST (SeqEngine, UnusableTempoAndRateKeepTheStreamSound)
{
    // Tempo 0: rows tick only at the master's quarters (at 120), and a speed change
    // afterwards must not divide by zero.
    CheckedHost host (settingsWith (256, 0.0, 0.0));
    // With tempo 0, the eight master quarters across both runs yield only eight notes, one per
    // quarter.
    auto events = host.run ((juce::int64) (4 * samplesPerQuarter));
    // Speed raw 0 is set while the tempo is still 0.
    setRaw (host, "zentra_row1_seqspd", 0.0f);
    auto more = host.run ((juce::int64) (4 * samplesPerQuarter));
    events.insert (events.end(), more.begin(), more.end());
    EXPECT_EQ (noteOns (events).size(), 8u);
    EXPECT_STREAM_SOUND (events);

    // A sample rate of 0 reaching the clocks falls back to 44100.
    CheckedHost zeroRate (settingsWith());
    // Re-preparing with a rate of 0 leaves every row clock at 44100 instead.
    zeroRate.prepare (0.0, 256);
    for (auto* clock : kv (zeroRate).engine->rowClocks)
        EXPECT_EQ (clock->sampleRate, 44100.0f);
    EXPECT_STREAM_SOUND (zeroRate.run (48000));
}
