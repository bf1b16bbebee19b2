// Step order, scale tables and clocks on their own.

#include "StepOrder.h"
#include "ScaleTables.h"
#include "SeqClocks.h"
#include <gtest/gtest.h>
#include <set>

namespace
{
    // Calls `nextStep` once for each counter value from firstCounter onward and records the step
    // it writes; -1 is never expected to remain.
    std::vector<int> walk (StepOrder& order, int ticks, int firstCounter = 0)
    {
        std::vector<int> steps;
        int out = -1;
        for (int c = firstCounter; c < firstCounter + ticks; ++c)
        {
            order.nextStep (&out, c);
            steps.push_back (out);
        }
        return steps;
    }

    // Returns the order so that a call can be passed straight to `walk`.
    StepOrder& configure (StepOrder& order, int mode, int length, int start)
    {
        order.setLength (length);
        order.setStartStep (start);
        order.setMode (mode);
        return order;
    }
}

TEST (SeqStepOrder, DeterministicDirections)
{
    struct Case { int mode, length, start; std::vector<int> expected; };
    // Each case gives mode, length, start step and the steps expected tick by tick; steps wrap
    // modulo 16.
    const Case cases[] = {
        { 0, 16, 0,  { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0 } },
        { 0, 6, 13,  { 13, 14, 15, 0, 1, 2, 13 } },
        { 1, 6, 13,  { 2, 1, 0, 15, 14, 13, 2 } },
        { 2, 2, 5,   { 5, 6, 5, 6, 5 } },
        { 3, 2, 5,   { 5, 6, 6, 5, 5, 6, 6, 5 } },
        { 2, 4, 0,   { 0, 1, 2, 3, 2, 1, 0, 1 } },
        { 3, 4, 0,   { 0, 1, 2, 3, 3, 2, 1, 0, 0 } },
        { 2, 8, 12,  { 12, 13, 14, 15, 0, 1, 2, 3, 2, 1, 0, 15, 14, 13, 12 } },
        { 6, 16, 5,  { 0, 0, 0 } },
    };

    for (auto& c : cases)
    {
        StepOrder order;
        EXPECT_EQ (walk (configure (order, c.mode, c.length, c.start), (int) c.expected.size()), c.expected)
            << "mode " << c.mode << " length " << c.length << " start " << c.start;
    }
}

TEST (SeqStepOrder, TablesFollowTheLengthOnlyInTheirOwnDirection)
{
    StepOrder order;
    configure (order, 0, 8, 0);
    walk (order, 1);
    // Entry 8 is still 8, as in a 16-step table, because forward playback never rebuilds it.
    EXPECT_EQ (order.pingPongTable[8], 8) << "built for 16 steps at construction, untouched while forward";

    order.setMode (2);
    walk (order, 1);
    // Ping-pong over 8 steps holds 2 × 8 − 2 = 14 entries; the pendulum holds 16, since it repeats
    // both ends.
    const std::vector<int> table (order.pingPongTable.begin(), order.pingPongTable.begin() + 14);
    EXPECT_EQ (table, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1 }));

    order.setMode (3);
    walk (order, 1);
    const std::vector<int> pendulum (order.pendulumTable.begin(), order.pendulumTable.begin() + 16);
    EXPECT_EQ (pendulum, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0 }));

    const std::vector<int> ring (order.stepRing->entries.begin(), order.stepRing->entries.begin() + 8);
    EXPECT_EQ (ring, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
}

TEST (SeqStepOrder, RandomDirectionsDrawFromTheirOwnGenerators)
{
    // Random: start 15, length 2 gives only 15 and 0, as JUCE's generator draws them.
    StepOrder order;
    // Each step equals (nextInt (length) + start) % 16 from an identically seeded generator, so 15
    // and 0 are the only results.
    configure (order, 4, 2, 15);
    order.random.setSeed (1234);
    juce::Random reference (1234);
    std::set<int> seen;
    for (auto step : walk (order, 200))
    {
        EXPECT_EQ (step, (reference.nextInt (2) + 15) % 16);
        seen.insert (step);
    }
    EXPECT_EQ (seen, (std::set<int> { 15, 0 }));

    // Random walk of two steps alternates.
    StepOrder twoSteps;
    configure (twoSteps, 5, 2, 3);
    // With a window of steps 3 and 4, every move goes to the other step.
    twoSteps.position = 3;
    EXPECT_EQ (walk (twoSteps, 6), (std::vector<int> { 4, 3, 4, 3, 4, 3 }));

    // After a retrigger (position 0, outside the ring 4..7) the first move lands on step 6.
    for (juce::int64 seed : { 1, 2, 3, 4 })
    {
        StepOrder walker;
        configure (walker, 5, 4, 4);
        walker.stepRing->random.setSeed (seed);
        walker.position = 0;
        // Step 6 comes first for each of the four seeds.
        EXPECT_EQ (walk (walker, 1).front(), 6);

        // Then it stays inside the ring, one step at a time.
        int previous = 6;
        for (auto step : walk (walker, 100, 1))
        {
            EXPECT_GE (step, 4);
            EXPECT_LE (step, 7);
            EXPECT_EQ (std::abs (step - previous), 1);
            previous = step;
        }
    }
}

TEST (SeqStepOrder, SettingsFromAnyThreadStayInRange)
{
    StepOrder order;
    // Out-of-range values are clamped: length 0 becomes minLength and start 99 becomes 15.
    order.setLength (0);
    order.setStartStep (99);
    order.setMode (-3);
    for (auto step : walk (order, 40))
    {
        EXPECT_GE (step, 0);
        EXPECT_LT (step, 16);
    }
    EXPECT_EQ (order.length, StepOrder::minLength);
    EXPECT_EQ (order.startStep, 15);
}

//==============================================================================
TEST (SeqScaleTables, ExamplesAndProperties)
{
    using ScaleTables::quantise;
    // Scale 1 moves 61 down to 60 and 66 down to 65; scale 19 moves 62 up to 64; scale 12 moves 64
    // to 63 and 65 to 64.
    EXPECT_EQ (quantise (61, scaleDegreeTables[1]), 60);
    EXPECT_EQ (quantise (66, scaleDegreeTables[1]), 65);
    EXPECT_EQ (quantise (62, scaleDegreeTables[19]), 64);
    EXPECT_EQ (quantise (64, scaleDegreeTables[12]), 63);
    EXPECT_EQ (quantise (65, scaleDegreeTables[12]), 64);

    // Negative pitches use their own pitch class: -1 is a B, -13 too.
    EXPECT_EQ (ScaleTables::pitchClass (-1), 11);
    // The pitch class is a positive modulo: -13 = -2 × 12 + 11.
    EXPECT_EQ (ScaleTables::pitchClass (-13), 11);
    EXPECT_EQ (ScaleTables::pitchClass (-12), 0);
    // In scale 2, -1 (a B) is moved down to -2.
    EXPECT_EQ (quantise (-1, scaleDegreeTables[2]), -2);

    // Every table keeps 0 at 0, moves each pitch class by at most two semitones within 0..11, and
    // table 0 leaves every pitch class unchanged.
    for (int k = 0; k < ScaleTables::numScales; ++k)
    {
        EXPECT_EQ (scaleDegreeTables[(size_t) k][0], 0) << k;
        for (int pc = 0; pc < 12; ++pc)
        {
            const int d = scaleDegreeTables[(size_t) k][(size_t) pc];
            EXPECT_TRUE (d >= 0 && d <= 11 && std::abs (d - pc) <= 2) << "scale " << k << " pc " << pc;
            if (k == 0)
            {
                EXPECT_EQ (d, pc);
            }
        }
    }

    EXPECT_STREQ (ScaleTables::scaleNames[22], "Ichikosucho");
    // An index past the end is clamped to the last scale, 22.
    EXPECT_EQ (ScaleTables::clampScaleIndex (30), 22);
}

//==============================================================================
TEST (SeqClocks, StepLengthFollowsSpeedTempoAndRate)
{
    RowClock clock (44100.0f);
    clock.setSpeed (1);
    clock.applyPendingSettings();
    // 5512.5 samples at 44.1 kHz is a sixteenth at 120 bpm: 22050 samples per quarter divided by
    // 4.
    EXPECT_DOUBLE_EQ (clock.getStepLengthSamples(), 5512.5);

    // Gates are measured against the step as it is now, not as the last speed change left it.
    clock.setBpm (60.0f);
    // The tempo takes effect at once without `applyPendingSettings`: 60 bpm doubles the step to
    // 11025, and doubling the rate doubles it again to 22050.
    EXPECT_DOUBLE_EQ (clock.getStepLengthSamples(), 11025.0);
    clock.setSampleRate (88200.0f);
    EXPECT_DOUBLE_EQ (clock.getStepLengthSamples(), 22050.0);

    // Unusable values never make a length infinite or undefined.
    for (float bpm : { 0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        clock.setBpm (bpm);
        EXPECT_TRUE (std::isfinite (clock.getStepLengthSamples())) << bpm;
        // An unusable tempo stops the clock from advancing on its own rather than producing an
        // infinite step.
        EXPECT_EQ (clock.increment, 0) << "no steps of its own at tempo " << bpm;
        clock.setSpeed (5);
        clock.applyPendingSettings();
        EXPECT_TRUE (std::isfinite (clock.getStepLengthSamples())) << bpm;
    }

    for (float rate : { 0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        RowClock row (rate);
        row.setBpm (120.0f);
        // Unusable rates fall back to 44100.
        EXPECT_EQ (row.sampleRate, 44100.0f);
        EXPECT_GT (row.increment, 0);
        MasterClock master (rate);
        EXPECT_EQ (master.sampleRate, 44100.0f);
    }
}

TEST (SeqClocks, SwingSplitsEachPairAndLatchesTheOddStep)
{
    // 1/16 at 120 bpm, 48 kHz: a step is 6000 samples.
    auto stepLengths = [] (float amount, int polarity, std::function<void (RowClock&, int)> duringStep = {})
    {
        RowClock clock (48000.0f);
        clock.setSpeed (1);
        clock.setSwingAmount (amount);
        clock.setSwingPolarity (polarity);
        clock.applyPendingSettings();
        clock.setBpm (120.0f);

        std::vector<int> lengths;
        int last = 0;
        // 24000 samples hold four plain steps, but the fourth boundary would land at 24000 itself,
        // so three lengths are recorded.
        for (int i = 0; i < 24000; ++i)
        {
            if (duringStep)
                duringStep (clock, i);
            clock.advance();
            if (clock.stepTick)
            {
                // The test clears the tick flag itself after each step.
                clock.stepTick = false;
                lengths.push_back (i - last);
                last = i;
            }
        }
        return lengths;
    };

    // Each pair is shifted by 0.6 × amount of a step: 0.5 gives 6000 × (1 ± 0.3), that is 7800 and
    // 4200; amount 1 gives 9600 and 2400; negative polarity swaps the order.
    EXPECT_EQ (stepLengths (0.5f, 1), (std::vector<int> { 7800, 4200, 7800 }));
    EXPECT_EQ (stepLengths (0.5f, -1), (std::vector<int> { 4200, 7800, 4200 }));
    EXPECT_EQ (stepLengths (1.0f, 1), (std::vector<int> { 9600, 2400, 9600 }));

    // Changing the amount in the middle of the odd step leaves that step's length alone.
    const auto changed = stepLengths (0.5f, 1, [] (RowClock& c, int i) { if (i == 9000) { c.setSwingAmount (0.0f); c.applyPendingSettings(); } });
    EXPECT_EQ (changed[0], 7800);
    EXPECT_EQ (changed[1], 4200);
    EXPECT_EQ (changed[2], 6000);
}
