/*
 * Drives the editor's action dispatch by handing it throwaway buttons, sliders and combo boxes
 * that carry only a component ID, then reading the step parameters and processor settings back.
 * DispatchFixture seeds the editor's random source and gives every step and kind a distinct
 * non-default value, so any write, and any write that lands in the wrong place, shows. A
 * juce::Random built from the same seed replays the draws the editor should make, in the order the
 * editor should make them. Each case builds a fresh fixture, so every check starts from the same
 * seed and the same values.
 */
#include "EditorTestSupport.h"
#include "gui/ComponentIdVocabulary.h"
#include <gtest/gtest.h>

using kvz::editortest::EditorFixture;
namespace Ids = ComponentIdVocabulary;

namespace
{
    constexpr int numSteps = ParamLayout::numSteps;
    constexpr juce::int64 seed = 20240611;

    /** What a random draw becomes for a kind: the draw itself, or on/off above 0.8 for tie and mute. */
    float expectedRandomValue (int kind, float draw)
    {
        // Tie and mute are switches, so the draw becomes a threshold: 0.81 gives 1 and 0.8 gives
        // 0. Every other kind keeps the draw as its normalised value.
        if (kind == StepKind::tie || kind == StepKind::mute)
            return draw > 0.8f ? 1.0f : 0.0f;
        return draw;
    }

    /** The window with distinct, non-default values on every step, so every write shows. */
    struct DispatchFixture : EditorFixture
    {
        DispatchFixture()
        {
            open();
            // The seed is set before the first click, so the first draw of any action is the first
            // draw of juce::Random (seed).
            editor->setRandomSeed (seed);
            for (int step = 1; step <= numSteps; ++step)
                for (int kind = 0; kind < numStepKinds; ++kind)
                    setStepValue (step, kind, startValue (step, kind));
        }

        static float startValue (int step, int kind)
        {
            if (kind == StepKind::tie || kind == StepKind::mute)
                return (step % 3 == 0) ? 1.0f : 0.0f;
            // Step 1 of kind 0 starts at 0.03 and step 16 of kind 6 at 0.03 + 0.9 + 0.006 = 0.936.
            // Every value stays below 1, and no two steps or kinds share one. Tie and mute are on
            // only at steps 3, 6, 9, 12 and 15.
            return 0.03f + 0.06f * (float) (step - 1) + 0.001f * (float) kind;
        }

        /** Normalised default of a kind, from its raw default in the parameter table. */
        float defaultOf (int kind)
        {
            // The kind indexes this array directly, so the entries follow the kinds' numbering.
            // The parameter's own range turns each raw value into the normalised value that a
            // clear should write.
            const float rawDefaults[] = { 0.0f, 2.0f, 0.79f, 0.5f, 1.0f, 0.0f, 0.0f };
            return parameter (ParameterTable::stepParameterID (1, kind)).convertTo0to1 (rawDefaults[kind]);
        }
    };
}

TEST (EditorActionDispatch, RowRandomiseDrawsOncePerStepInStepOrder)
{
    for (int kind = 0; kind < numStepKinds; ++kind)
    {
        // A new fixture for each kind restarts the seeded sequence, so every kind's row is
        // compared against the same reference draws.
        DispatchFixture f;
        juce::Random reference (seed);
        f.click (Ids::rowToolId (kind, false));

        for (int step = 1; step <= numSteps; ++step)
        {
            SCOPED_TRACE (juce::String (ParameterTable::stepKindSuffix (kind)) + " step " + juce::String (step));
            // One reference draw per step, taken in step order. A dispatch that draws in any other
            // order or count fails from the first mismatching step.
            EXPECT_FLOAT_EQ (f.stepValue (step, kind), expectedRandomValue (kind, reference.nextFloat()));

            // Randomising one row must leave every other kind at its start value.
            for (int other = 0; other < numStepKinds; ++other)
            {
                if (other != kind)
                {
                    EXPECT_FLOAT_EQ (f.stepValue (step, other), DispatchFixture::startValue (step, other));
                }
            }
        }
    }
}

TEST (EditorActionDispatch, RowRandomiseOfTieAndMuteGivesSwitchesOnAboutOneStepInFive)
{
    for (const int kind : { (int) StepKind::tie, (int) StepKind::mute })
    {
        DispatchFixture f;
        int on = 0, total = 0;
        // The fixture is kept across all 100 presses, so each press continues the seeded sequence.
        // With 16 steps this gives 1600 samples, and the share of switches that are on must fall
        // within 0.05 of 0.2.
        for (int press = 0; press < 100; ++press)
        {
            f.click (Ids::rowToolId (kind, false));
            for (int step = 1; step <= numSteps; ++step)
            {
                const float v = f.stepValue (step, kind);
                EXPECT_TRUE (v == 0.0f || v == 1.0f);
                on += v == 1.0f ? 1 : 0;
                ++total;
            }
        }
        EXPECT_NEAR ((double) on / total, 0.2, 0.05);
    }
}

TEST (EditorActionDispatch, RowClearSetsEveryStepToTheKindsDefault)
{
    for (int kind = 0; kind < numStepKinds; ++kind)
    {
        DispatchFixture f;
        f.click (Ids::rowToolId (kind, true));

        for (int step = 1; step <= numSteps; ++step)
        {
            SCOPED_TRACE (juce::String (ParameterTable::stepKindSuffix (kind)) + " step " + juce::String (step));
            EXPECT_FLOAT_EQ (f.stepValue (step, kind), f.defaultOf (kind));
            // Only the next kind is checked, with wraparound: clearing the last kind is checked
            // against kind 0.
            EXPECT_FLOAT_EQ (f.stepValue (step, (kind + 1) % numStepKinds), DispatchFixture::startValue (step, (kind + 1) % numStepKinds));
        }
    }

    DispatchFixture f;
    // A literal ID and a raw, unnormalised read pin down both the exact spelling of the ID and the
    // default in parameter units.
    f.click ("seqmode2_rndrstrow_oct_rst");
    EXPECT_FLOAT_EQ (f.raw ("zentra_row1_step9oct"), 2.0f) << "the middle octave";
}

TEST (EditorActionDispatch, StepRandomiseAndClearTouchOnlyThatStep)
{
    for (const int target : { 1, 7, 16 })
    {
        DispatchFixture f;
        juce::Random reference (seed);
        // Step randomise draws once per kind, in kind order, from the same seeded sequence.
        f.click (Ids::stepToolId (target, false));

        for (int kind = 0; kind < numStepKinds; ++kind)
            EXPECT_FLOAT_EQ (f.stepValue (target, kind), expectedRandomValue (kind, reference.nextFloat()))
                << "step " << target << " kind " << kind;

        // Clearing right after randomising also proves that the randomise touched no other step:
        // every other step must still hold its start value.
        f.click (Ids::stepToolId (target, true));
        for (int step = 1; step <= numSteps; ++step)
            for (int kind = 0; kind < numStepKinds; ++kind)
                EXPECT_FLOAT_EQ (f.stepValue (step, kind), step == target ? f.defaultOf (kind) : DispatchFixture::startValue (step, kind))
                    << "step " << step << " kind " << kind;
    }
}

TEST (EditorActionDispatch, TheSeedPinsTheDrawsAndEachWindowStartsFromTheClock)
{
    std::vector<float> first, second;
    for (auto* out : { &first, &second })
    {
        DispatchFixture f;
        // Two seeded windows must draw the same velocity row.
        f.click (Ids::rowToolId (StepKind::velo, false));
        for (int step = 1; step <= numSteps; ++step)
            out->push_back (f.stepValue (step, StepKind::velo));
    }
    EXPECT_EQ (first, second);

    // Unseeded windows draw different sequences.
    EditorFixture a, b;
    a.open();
    a.click (Ids::rowToolId (StepKind::note, false));
    const float fromA = a.stepValue (1, StepKind::note);
    // Window a is closed before b opens. The two are unseeded, so the inequality relies on each
    // window seeding itself when it opens.
    a.close();
    b.open();
    b.click (Ids::rowToolId (StepKind::note, false));
    EXPECT_NE (fromA, b.stepValue (1, StepKind::note));
}

TEST (EditorActionDispatch, SetAllArrowsActOnTheNoteKnobs)
{
    auto notes = [] (DispatchFixture& f)
    {
        std::array<float, numSteps> v {};
        for (int step = 1; step <= numSteps; ++step)
            v[(size_t) step - 1] = f.stepValue (step, StepKind::note);
        return v;
    };

    DispatchFixture f;
    const auto start = notes (f);

    // Left rotates the row: step s takes what step s + 1 held, and step 16 takes what step 1 held.
    f.click (Ids::setAllButtonId (2)); // left
    for (int step = 1; step <= numSteps; ++step)
        EXPECT_EQ (notes (f)[(size_t) step - 1], start[(size_t) (step % numSteps)]);
    f.click (Ids::setAllButtonId (4)); // right
    EXPECT_EQ (notes (f), start);

    // One left press per step brings the row back round to where it started.
    for (int i = 0; i < numSteps; ++i)
        f.click ("setall_row1_button2");
    EXPECT_EQ (notes (f), start) << "sixteen presses of left go round once";

    // From the start row a single right press shifts the row by one: step 1 gets start[15], which
    // is old step 16, and step 2 gets old step 1.
    f.click ("setall_row1_button4");
    for (int step = 1; step <= numSteps; ++step)
        EXPECT_EQ (notes (f)[(size_t) step - 1], start[(size_t) ((step + numSteps - 2) % numSteps)]);

    struct Case { int button; float expected; };
    // These three buttons set every note to a fixed value, and each button is checked on the row
    // the previous one left.
    for (const auto& c : { Case { 0, 0.0f }, Case { 3, 0.5f }, Case { 6, 1.0f } })
    {
        f.click (Ids::setAllButtonId (c.button));
        for (const auto v : notes (f))
            EXPECT_EQ (v, c.expected) << "button " << c.button;
    }
}

TEST (EditorActionDispatch, SetAllUpAndDownStepBy0_09984AndStopAtTheEnds)
{
    DispatchFixture f;

    // Button 6 sets every note to 1. Ten steps down of 0.09984 give 1 − 0.9984 = 0.0016, and the
    // eleventh step clamps to 0 instead of going negative.
    f.click ("setall_row1_button6");
    for (int i = 0; i < 10; ++i)
        f.click ("setall_row1_button1");
    EXPECT_NEAR (f.stepValue (5, StepKind::note), 0.0016001f, 1.0e-6f) << "ten presses down from 1 do not reach 0";
    f.click ("setall_row1_button1");
    EXPECT_EQ (f.stepValue (5, StepKind::note), 0.0f);

    // From 0, ten steps up give 0.9984, and the next press clamps at 1.
    for (int i = 0; i < 10; ++i)
        f.click ("setall_row1_button5");
    EXPECT_NEAR (f.stepValue (12, StepKind::note), 0.9984f, 1.0e-6f);
    f.click ("setall_row1_button5");
    EXPECT_EQ (f.stepValue (12, StepKind::note), 1.0f);

    // A value closer to the end than one step still lands exactly on that end: 0.05 goes down to 0
    // and 0.95 goes up to 1.
    f.setStepValue (3, StepKind::note, 0.05f);
    f.setStepValue (4, StepKind::note, 0.95f);
    f.click ("setall_row1_button1");
    EXPECT_EQ (f.stepValue (3, StepKind::note), 0.0f);
    // The down press moved step 4 to 0.95 − 0.09984, so it is put back to 0.95 before the up
    // press.
    f.setStepValue (4, StepKind::note, 0.95f);
    f.click ("setall_row1_button5");
    EXPECT_EQ (f.stepValue (4, StepKind::note), 1.0f);
}

TEST (EditorActionDispatch, SetAllValueBoxWritesTheChosenTargetOnly)
{
    struct Case { double targetSlider; int kind; };
    // The int cast truncates the slider value, so 1.01 selects target 1. Target 0 pairs with kind
    // −1, which matches no kind: nothing may change.
    const Case cases[] = { { 1.01, StepKind::velo }, { 2.01, StepKind::gate }, { 3.01, StepKind::prob }, { 0.0, -1 } };

    for (const auto& c : cases)
    {
        DispatchFixture f;
        // The target slider only stores the choice. The value box then writes 0.37 to every step
        // of that kind alone.
        f.moveSlider (Ids::setAllTargetSlider, c.targetSlider);
        EXPECT_EQ (f.processor.setAllTarget, (int) c.targetSlider);
        f.moveSlider (Ids::setAllValueKnob, 0.37);

        for (int step = 1; step <= numSteps; ++step)
            for (const int kind : { (int) StepKind::velo, (int) StepKind::gate, (int) StepKind::prob })
                EXPECT_FLOAT_EQ (f.stepValue (step, kind), kind == c.kind ? 0.37f : DispatchFixture::startValue (step, kind))
                    << "target " << c.targetSlider << " step " << step << " kind " << kind;
    }
}

TEST (EditorActionDispatch, ANewWindowStartsWithNoSetAllTarget)
{
    EditorFixture f;
    // Set before opening, to show that a new window resets the stored target instead of adopting
    // it.
    f.processor.setAllTarget = 2;   // chosen in a window closed since
    f.open();
    EXPECT_EQ (f.processor.setAllTarget, 0);

    const float gate = f.stepValue (4, StepKind::gate);
    f.moveSlider (Ids::setAllValueKnob, 0.9);
    EXPECT_EQ (f.stepValue (4, StepKind::gate), gate) << "the selector shows \"-\": the value box changes nothing";
}

TEST (EditorActionDispatch, ActionsTellTheHostEachChangeInAGestureAsAKnobDoes)
{
    DispatchFixture f;
    // The recorder watches only step 3's velocity parameter.
    kvz::guitest::HostNotificationRecorder host (f.parameter ("zentra_row1_step3velo"));

    // Row randomise, step clear and the value box each change step 3's velocity. The target slider
    // changes no parameter.
    f.click (Ids::rowToolId (StepKind::velo, false));
    f.click (Ids::stepToolId (3, true));
    f.moveSlider (Ids::setAllTargetSlider, 1.01);
    f.moveSlider (Ids::setAllValueKnob, 0.5);

    // Random, the default, then 0.5: three changes, each a gesture of its own.
    EXPECT_EQ (host.values.size(), 3u);
    EXPECT_EQ (host.gestureStarts, 3);
    EXPECT_EQ (host.valuesInsideGesture, 3);
    // Depth 0 means every gesture that began also ended.
    EXPECT_EQ (host.gestureDepth, 0);
    EXPECT_FLOAT_EQ (host.values.back(), 0.5f);
}

TEST (EditorActionDispatch, PanicAndRetriggerAreRequestsTheAudioThreadTakes)
{
    DispatchFixture f;
    auto& engine = *f.processor.engine;
    // Sentinel values in the audio thread's state. The clicks may only raise the atomic request
    // flags, so these values must survive them.
    engine.stepOrders.getUnchecked (0)->position = 5;
    engine.rowStates[0].stepCounter = 7;

    f.click (Ids::midiPanic);
    f.click (Ids::retriggerRow1);

    EXPECT_TRUE (engine.panicRequested.load());
    EXPECT_TRUE (engine.retriggerRequested.load());
    EXPECT_EQ (engine.stepOrders.getUnchecked (0)->position, 5) << "the window never writes the audio thread's state";
    EXPECT_EQ (engine.rowStates[0].stepCounter, 7);

    // The next block takes the retrigger.
    f.processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> audio (f.processor.getTotalNumOutputChannels(), 256);
    juce::MidiBuffer midi;
    f.processor.processBlock (audio, midi);
    EXPECT_FALSE (engine.retriggerRequested.load());
    f.processor.releaseResources();
}

TEST (EditorActionDispatch, MidiMenusStoreTheirSettingAndWriteTheFileOnlyOnAChange)
{
    struct Case { const char* id; int item; int expected; };
    // The listed pairs fit item × 12 for the base and transpose menus (4 → 48, 5 → 60, 2 → 24) and
    // item − 2 for the retrigger menu (1 → −1, 62 → 60, 129 → 127).
    const Case cases[] = {
        { Ids::baseMidiNoteMenu, 4, 48 },
        { Ids::transposeCentreMenu, 5, 60 },
        { Ids::transposeCentreMenu, 2, 24 },
        { Ids::retriggerNoteMenu, 1, -1 },
        { Ids::retriggerNoteMenu, 62, 60 },
        { Ids::retriggerNoteMenu, 129, 127 },
    };

    for (const auto& c : cases)
    {
        EditorFixture f;
        f.open();
        auto& p = f.processor;
        // The atomic that each menu ID should write: the base note, the transpose centre, or the
        // first row's retrigger note.
        auto setting = [&]() -> std::atomic<int>& {
            const juce::String id (c.id);
            return id == Ids::baseMidiNoteMenu ? p.baseMidiNote
                 : id == Ids::transposeCentreMenu ? p.midiTransposeCentreNote : p.retriggerNotes[0];
        };

        // Whether the choice differs from the stored value is worked out before choosing. The
        // settings file is deleted, so whether it exists afterwards shows whether the choice
        // caused a write.
        const bool changes = setting().load() != c.expected;
        ASSERT_TRUE (KvPluginStateHandler::getSettingsFile().deleteFile());
        f.chooseItem (c.id, c.item);

        SCOPED_TRACE (juce::String (c.id) + " item " + juce::String (c.item));
        EXPECT_EQ (setting().load(), c.expected);
        EXPECT_EQ (KvPluginStateHandler::getSettingsFile().existsAsFile(), changes);
        if (changes)
        {
            // The attribute under which the settings file stores each menu's value.
            const char* key = juce::String (c.id) == Ids::baseMidiNoteMenu ? "basemidinote"
                            : juce::String (c.id) == Ids::transposeCentreMenu ? "midisettings_transpassignednote"
                                                                               : "midisettings_retriggernote1";
            EXPECT_EQ (juce::parseXML (KvPluginStateHandler::getSettingsFile())->getIntAttribute (key), c.expected);
        }
    }
}

TEST (EditorActionDispatch, AMenuShowingNoEntryStoresNothing)
{
    EditorFixture f;
    f.open();
    // 64 is set so that a rejected choice is visible: it must leave 64, not a mapped value such as
    // −2 or 128.
    f.processor.retriggerNotes[0] = 64;

    // Item 0 leaves the combo box with no selection.
    for (const char* id : { Ids::baseMidiNoteMenu, Ids::transposeCentreMenu, Ids::retriggerNoteMenu })
        f.chooseItem (id, 0);

    // Items just beyond each menu's range. The test expects the base and transpose values to stay
    // at 36 and 60, and the retrigger note to stay at 64.
    f.chooseItem (Ids::baseMidiNoteMenu, 9);
    f.chooseItem (Ids::transposeCentreMenu, 10);
    f.chooseItem (Ids::retriggerNoteMenu, 130);

    EXPECT_EQ (f.processor.baseMidiNote.load(), 36);
    EXPECT_EQ (f.processor.midiTransposeCentreNote.load(), 60);
    EXPECT_EQ (f.processor.retriggerNotes[0].load(), 64) << "never -2 or a note beyond 127";
}

TEST (EditorActionDispatch, UnknownIdsAndControlsBoundToParametersDoNothing)
{
    DispatchFixture f;
    // The whole state XML is compared, so any stored change from any of the IDs fails the test.
    const auto before = f.processor.createStateXml().toString();

    // Near misses of real IDs: empty, wrong case, a leading space, button and step numbers out of
    // range, and IDs of controls bound to parameters. Each ID goes through all three handlers.
    for (const char* id : { "", "ctrlknob", "Undo", "setall_row1_button7", "seqmode2_rndrststep_step17_rnd",
                            "seqmode2_rndrststep_step01_rnd", "retrig_seq2", "step1", " midipanic" })
    {
        f.click (id);
        f.moveSlider (id, 0.5);
        f.chooseItem (id, 3);
    }

    EXPECT_EQ (f.processor.createStateXml().toString(), before);
    EXPECT_FALSE (f.processor.engine->panicRequested.load());
    EXPECT_FALSE (f.processor.engine->retriggerRequested.load());
}
