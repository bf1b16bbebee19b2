// processBlock must not allocate: every allocation call made on a thread while it runs
// processBlock is counted (support/AllocationCounter).

#include "SeqTestSupport.h"
#include "support/AllocationCounter.h"
#include <cstdlib>

using namespace seqtest;

TEST (SeqRealtime, ProcessBlockNeverAllocates)
{
    // Counting can only be trusted when the counting allocator is installed, so the test skips
    // rather than pass on a meaningless zero.
    if (! kvz::alloc::isCounting())
        GTEST_SKIP() << "the sanitizer owns the allocator in this build";

    // The counter itself must see allocations, or a zero below would prove nothing.
    kvz::alloc::countOnThisThread (true);
    // volatile: the compiler may leave out an allocation whose result goes unused.
    int* volatile probe = new int (3);
    delete probe;
    void* volatile mallocked = std::malloc (16);
    std::free (mallocked);
    kvz::alloc::countOnThisThread (false);
    // Releases are counted as well as allocations: one new, one delete, one malloc and one free
    // make 4.
    ASSERT_EQ (kvz::alloc::takeCounts().total(), 4);

    // Sizes from 1 to 4096 samples move the block boundaries relative to every scheduled event
    // below.
    for (int blockSize : { 1, 32, 64, 256, 4096 })
    {
        PluginHost::Settings settings;
        settings.blockSize = blockSize;
        settings.startPpq = 0.3;
        PluginHost host (settings);
        auto& processor = kv (host);
        processor.retriggerNotes[0] = 50;
        host.setParameterRaw ("zentra_midi_miditransp", 1.0f);
        host.setParameterRaw ("zentra_row1_seqdir", 5.0f);
        host.setParameterRaw (stepID (3, StepKind::tie), 1.0f);
        host.setParameterRaw (stepID (5, StepKind::prob), 0.5f);

        int block = 0;
        const juce::String swingID ("zentra_swing_amount"), speedID ("zentra_row1_seqspd"), scaleID ("zentra_row1_scale");
        // Automation arrives on the audio thread too, right before each block.
        host.onBlockStart = [&]
        {
            // Counting is switched on here and off in onBlockEnd, so only calls made during blocks
            // are counted, including these automation changes, while setup outside the blocks is
            // not.
            kvz::alloc::countOnThisThread (true);
            ++block;
            // The moduli 7, 11 and 13 make the parameters change on different blocks and sometimes
            // together; block 77 sets swing to 0.7 and speed to 5/11.
            if (block % 7 == 0)
                host.setParameter (swingID, (float) (block % 10) / 10.0f);
            if (block % 11 == 0)
                host.setParameter (speedID, (float) (block % 12) / 11.0f);
            if (block % 13 == 0)
                host.setParameter (scaleID, (float) (block % 23) / 22.0f);
        };
        host.onBlockEnd = [] { kvz::alloc::countOnThisThread (false); };

        // q is the 24000-sample unit that every position in the schedule below is given in.
        const juce::int64 q = 24000;
        // A note-on every 7919 samples up to 40 * q, with note numbers from 45 to 74; at 1000 the
        // note is 45 + 10 = 55.
        for (juce::int64 at = 1000; at < 40 * q; at += 7919)
            host.addInputMidi (at, juce::MidiMessage::noteOn (1, (int) (45 + at % 30), (juce::uint8) 100));
        host.scheduleTempo (3 * q, 173.0);
        host.scheduleJump (5 * q, 1.0);                // a loop
        host.scheduleTempo (6 * q, 0.0);
        host.scheduleTempo (7 * q, 120.0);
        // At block size 4096 this gives 225280 samples; at 256 it gives 14080, so the 2 * q floor
        // of 48000 applies.
        const juce::int64 stopLength = std::max ((juce::int64) blockSize * 55, 2 * q);   // past the sweep
        const juce::int64 restart = 8 * q + stopLength;
        host.scheduleStop (8 * q);
        host.scheduleStart (restart);
        host.scheduleStop (restart + 3 * q);

        // The stop at 8 * q is already reached, and the restart lies at 10 * q or later, so the
        // first panic request lands while stopped.
        host.run (9 * q);
        processor.engine->panicRequested = true;       // while stopped
        // Runs on to two q past the restart, so the transport is playing when the next requests
        // are set.
        host.run (restart + 2 * q - host.getSamplePosition());
        processor.engine->panicRequested = true;       // while running
        processor.engine->retriggerRequested = true;
        // Ends at restart + 3 * q + stopLength, covering the second stop and the full stopLength
        // after it.
        host.run (q + stopLength);                     // the second stop and its sweep

        EXPECT_EQ (kvz::alloc::takeCounts().total(), 0) << "block size " << blockSize;
        EXPECT_GT (noteOns (host.getOutput()).size(), 5u) << "block size " << blockSize;
        // CC 123 is the MIDI All Notes Off controller.
        EXPECT_GE (countIf (host.getOutput(), [] (auto& m) { return m.isControllerOfType (123); }), 2) << blockSize;
        EXPECT_TRUE (processor.transposePending.load());
        EXPECT_GE (countIf (host.getOutput(), [] (auto& m) { return m.isNoteOff(); }), 2 * 128) << "two stop sweeps";
        EXPECT_STREAM_SOUND (host.getOutput());

        // The lambdas capture block and the IDs by reference; those locals are destroyed before
        // host, so the callbacks are cleared first.
        host.onBlockStart = nullptr;
        host.onBlockEnd = nullptr;
    }
}

TEST (SeqRealtime, BypassedBlocksNeverAllocate)
{
    if (! kvz::alloc::isCounting())
        GTEST_SKIP() << "the sanitizer owns the allocator in this build";

    for (int blockSize : { 1, 64, 256, 4096 })
    {
        PluginHost::Settings settings;
        settings.blockSize = blockSize;
        PluginHost host (settings);
        // Tying all 16 steps keeps a note sounding when bypass switches on.
        for (int k = 1; k <= 16; ++k)
            host.setParameterRaw (stepID (k, StepKind::tie), 1.0f);

        host.onBlockStart = [] { kvz::alloc::countOnThisThread (true); };
        host.onBlockEnd = [] { kvz::alloc::countOnThisThread (false); };

        // What the host sends passes through while bypassed.
        const juce::int64 q = 24000;
        for (juce::int64 at = 0; at < 12 * q; at += 997)
            host.addInputMidi (at, juce::MidiMessage::controllerEvent (1, 7, (int) (at % 128)));

        host.run (q + 100);
        host.setBypassed (true);          // a note is sounding: it ends here
        host.run (4 * q);
        host.setBypassed (false);
        host.run (4 * q);
        host.setBypassed (true);
        host.run (q);

        EXPECT_EQ (kvz::alloc::takeCounts().total(), 0) << "block size " << blockSize;
        // At least one note-off is expected for each of the two switches into bypass.
        EXPECT_GE (countIf (host.getOutput(), [] (auto& m) { return m.isNoteOff(); }), 2) << blockSize;

        host.onBlockStart = nullptr;
        host.onBlockEnd = nullptr;
    }
}
