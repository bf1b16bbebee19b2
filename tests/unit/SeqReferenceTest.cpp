// The block processing skips the stretches between events in one step. Counting every sample
// on its own is the reference: under random scenarios both must produce the same stream,
// to the sample.

#include "SeqTestSupport.h"

using namespace seqtest;

namespace
{
    // One seed drives every generator the engine uses: step data gets the seed itself, each row's
    // order gets seed + 1 + row and its ring gets seed + 11 + row, so both hosts make the same
    // random choices.
    void seedEngine (KvZENT_SeqEngine& engine, juce::int64 seed)
    {
        engine.stepData->random.setSeed (seed);
        for (int row = 0; row < KvZENT_SeqEngine::numRows; ++row)
        {
            engine.stepOrders[row]->random.setSeed (seed + 1 + row);
            engine.stepOrders[row]->stepRing->random.setSeed (seed + 11 + row);
        }
    }

    /** Plays one random scenario on two hosts in lockstep; returns both streams. */
    std::pair<std::vector<TimedMidi>, std::vector<TimedMidi>> playScenario (juce::int64 seed)
    {
        // The scenario generator is separate from the engine's generators, so the scenario depends
        // only on the seed.
        juce::Random rng (seed);
        PluginHost::Settings settings;
        const double rates[] = { 44100.0, 48000.0, 96000.0 };
        settings.sampleRate = rates[rng.nextInt (3)];
        settings.blockSize = 512;
        settings.bpm = 60.0 + rng.nextInt (180);
        settings.startPpq = rng.nextInt (8) * 0.25;

        CheckedHost fast (settings), reference (settings);
        // This is the only difference between the two hosts: the reference counts every sample on
        // its own.
        kv (reference).engine->skipQuietSamples = false;
        for (auto* host : { &fast, &reference })
        {
            seedEngine (*kv (*host).engine, seed);
            kv (*host).retriggerNotes[0] = 48;
            host->setParameterRaw ("zentra_midi_miditransp", 1.0f);
        }

        const juce::String stepKinds[] = { "gate", "tie", "mute", "prob" };
        const int blockSizes[] = { 1, 17, 64, 256, 333, 1024, 4096 };
        bool playing = true;

        for (int block = 0; block < 400; ++block)
        {
            // Both hosts run the same block sizes, so the fast host's position also holds for the
            // reference.
            const auto now = fast.getSamplePosition();
            // All values are drawn unconditionally, once per block and before either host acts, so
            // both hosts receive identical actions whatever the action turns out to be.
            const int action = rng.nextInt (40);
            const float value = rng.nextFloat();
            const int step = 1 + rng.nextInt (16);
            const int kind = rng.nextInt (4);
            const int blockSize = blockSizes[rng.nextInt (7)];
            // inputAt lies in [0, blockSize), so an input note falls inside the coming block.
            const int inputAt = rng.nextInt (blockSize);
            const int inputNote = 36 + rng.nextInt (30);

            for (auto* host : { &fast, &reference })
            {
                switch (action)
                {
                    // Truncating value * 12 gives a speed index from 0 to 11, since value is below
                    // 1.
                    case 0: host->setParameterRaw ("zentra_row1_seqspd", (float) (int) (value * 12.0f)); break;
                    case 1: host->setParameterRaw ("zentra_swing_amount", value); break;
                    case 2: host->setParameterRaw ("zentra_swing_polarity", value > 0.5f ? 1.0f : 0.0f); break;
                    case 3: host->setParameterRaw ("zentra_row1_seqdir", (float) (int) (value * 7.0f)); break;
                    case 4: host->setParameterRaw ("zentra_row1_seqstepsize", (float) (int) (value * 15.0f)); break;
                    case 5: host->setParameterRaw ("zentra_row1_seqstartstep", (float) (int) (value * 16.0f)); break;
                    case 6: host->scheduleTempo (now, 30.0 + value * 250.0); break;
                    // `playing` flips only after both hosts have acted, so both receive the same
                    // start or stop.
                    case 7: if (playing) host->scheduleStop (now); else host->scheduleStart (now); break;
                    case 8: host->scheduleJump (now, value * 16.0); break;
                    case 9: host->addInputMidi (now + inputAt, juce::MidiMessage::noteOn (1, inputNote, (juce::uint8) 100)); break;
                    case 10: kv (*host).engine->panicRequested = true; break;
                    case 11: host->setParameterRaw ("zentra_midi_midich", (float) (int) (value * 16.0f)); break;
                    // Actions 12 to 29 write a step parameter and 30 to 39 do nothing, so a
                    // quarter of the blocks just play.
                    default:
                        if (action < 30)
                            host->setParameterRaw (stepID (step, 0) .dropLastCharacters (4) + stepKinds[kind], value);
                        break;
                }
            }

            if (action == 7)
                playing = ! playing;

            fast.runBlock (blockSize);
            reference.runBlock (blockSize);
        }

        return { fast.getOutput(), reference.getOutput() };
    }
}

TEST (SeqReference, SkippingQuietSamplesChangesNothing)
{
    // Twelve seeds give twelve independent scenarios; any mismatch reports its seed.
    for (juce::int64 seed = 1; seed <= 12; ++seed)
    {
        const auto [fast, reference] = playScenario (seed);
        // An empty reference would make the comparison pass trivially.
        ASSERT_FALSE (reference.empty()) << "seed " << seed;
        ASSERT_EQ (fast.size(), reference.size()) << "seed " << seed;

        for (size_t i = 0; i < fast.size(); ++i)
        {
            ASSERT_EQ (fast[i].samplePosition, reference[i].samplePosition) << "seed " << seed << " event " << i;
            // Messages are compared through their text descriptions.
            ASSERT_EQ (fast[i].message.getDescription(), reference[i].message.getDescription()) << "seed " << seed << " event " << i;
        }

        // Each CheckedHost also checks its own stream against its stop spans when it is destroyed.
        EXPECT_STREAM_SOUND (fast);
    }
}
