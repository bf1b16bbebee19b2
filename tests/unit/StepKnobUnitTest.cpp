/*
 * Tests the knob unit of one step: a rotary note knob, the note display below it and the step LED
 * above it, built on a real processor as the step column builds it. The display is filled on the
 * unit's own timer tick from the knob position, the knob range and the root and scale Values. The
 * processor's transpose timer copies root and scale into those Values on the message thread, and
 * settle runs that chain in order. Hover is polled by the same tick through isKnobHoveredOrHeld,
 * which HoverableKnobUnit replaces with a flag the test sets.
 */
#include <gtest/gtest.h>

#include "GuiStepTestSupport.h"
#include "LafTestSupport.h"
#include "SeqTestSupport.h"
#include "gui/KvZENTRA_GuiElement_KnobUnit.h"

#include <thread>

using namespace kvz::guitest;
using namespace kvz::steptest;

namespace
{
    /** A processor with a knob unit of one step on it, as the step column builds it. */
    struct KnobUnitFixture : ProcessorFixture
    {
        // The unit is built from the base fixture's tree, which exists before this member. 62 x
        // 180 is the knob unit's size in a column of a 440-high grid.
        explicit KnobUnitFixture (int step = 1)
            : unit (step, tree(), &processor.knobRangeSetting, &processor.baseMidiNote, processor.rootNoteValue, processor.scaleValue)
        {
            unit.setBounds (0, 0, 62, 180);
        }

        /** Lets the processor's message-thread timer mirror root and scale, delivers the
            values' notifications, then runs one tick of the unit. */
        void settle()
        {
            // Order matters. The transpose timer must first write root and scale into their
            // Values, pumpMessages then delivers the Values' change notifications, and only then
            // does the unit's tick read them; ticking first would show the old root and scale.
            processor.timerCallback (KvzentraAudioProcessor::transposeTimer);
            pumpMessages();
            unit.timerCallback();
        }

        juce::String shownNote()
        {
            // The display holds a semitone number (it reads 6 in
            // DisplayFillsAtOnceOrOnTheFirstTick), and the display look's getNoteText turns it
            // into a name such as F#0.
            return unit.noteDispLabel2Laf->getNoteText (unit.noteDisplay->getText());
        }

        KvZENTRA_GuiElement_KnobUnit unit;
    };

    juce::String noteID (int step) { return "zentra_row1_step" + juce::String (step) + "note"; }

    /** A unit whose hover probe the test sets: the real one needs a mouse over a window. */
    struct HoverableKnobUnit : KvZENTRA_GuiElement_KnobUnit
    {
        using KvZENTRA_GuiElement_KnobUnit::KvZENTRA_GuiElement_KnobUnit;
        bool hovered = false;
        // Replaces the mouse probe so a test can switch hover on and off between ticks.
        bool isKnobHoveredOrHeld() const override { return hovered; }
    };

    /** A shown, settled hoverable unit of step 1. */
    struct HoverFixture : ProcessorFixture
    {
        HoverFixture() : unit (1, tree(), &processor.knobRangeSetting, &processor.baseMidiNote, processor.rootNoteValue, processor.scaleValue)
        {
            unit.setBounds (0, 0, 62, 180);
            unit.setVisible (true);
            // The first tick and the pumped messages fill the display and finish any queued
            // update, so later repaint counts start from a quiet unit.
            unit.timerCallback();
            pumpMessages();
        }

        HoverableKnobUnit unit;
    };
}

TEST (StepKnobUnit, ChildrenNamesLooksAndColours)
{
    for (int step : { 1, 16 })
    {
        KnobUnitFixture f (step);
        auto& u = f.unit;
        const auto children = u.getChildren();
        ASSERT_EQ (children.size(), 3);
        EXPECT_EQ (children[0], u.noteDisplay.get());
        EXPECT_EQ (children[1], u.knob.get());
        EXPECT_EQ (children[2], u.stepLed.get());

        EXPECT_EQ (u.knob->getName(), juce::String (step));
        EXPECT_EQ (u.knob->getComponentID(), "step" + juce::String (step));
        EXPECT_EQ (u.stepID, "step" + juce::String (step));
        EXPECT_EQ (&u.knob->getLookAndFeel(), &u.knob4Laf);
        EXPECT_EQ (u.knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (u.knob->getTextBoxPosition(), juce::Slider::NoTextBox);
        const auto rotary = u.knob->getRotaryParameters();
        // The two angles fix the knob's travel. stopAtEnd is what makes the drag test below end at
        // exactly 0 and 1.
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, 4.0840702f);
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, 8.482301f);
        EXPECT_TRUE (rotary.stopAtEnd) << "a drag past the top would wrap round to the bottom";
        EXPECT_EQ (u.knob->getDoubleClickReturnValue(), 0.0);
        EXPECT_EQ (u.knob->getMaximum(), 1.0);

        EXPECT_EQ (u.noteDisplay->getName(), "noteDisp");
        EXPECT_EQ (&u.noteDisplay->getLookAndFeel(), &u.noteDispLabel2Laf);
        EXPECT_EQ (u.noteDispLabel2Laf.findColour (juce::Label::textColourId).getARGB(), 0xeeffffffu);
        EXPECT_EQ (u.stepLed->getName(), "Step Led");
        EXPECT_TRUE (u.stepLed->getButtonText().isEmpty());
        EXPECT_EQ (&u.stepLed->getLookAndFeel(), &u.stepLedLaf);
        EXPECT_EQ (u.stepLed->findColour (juce::TextButton::buttonColourId).getARGB(), 0xff454545u);
        EXPECT_EQ (u.stepLed->findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xffddddddu);
        EXPECT_FALSE (u.stepLed->getToggleState());

        // LED and display let clicks through to the unit.
        for (juce::Component* c : { (juce::Component*) u.noteDisplay.get(), (juce::Component*) u.stepLed.get() })
        {
            // Both flags start true, so the assertions show the call really cleared them.
            bool self = true, inside = true;
            c->getInterceptsMouseClicks (self, inside);
            EXPECT_FALSE (self);
            EXPECT_FALSE (inside);
        }

        EXPECT_TRUE (u.isOpaque());
        // The unit polls every 100 ms, and its scale table has twelve entries.
        EXPECT_EQ (u.getTimerInterval(), 100);
        EXPECT_EQ (u.scaleTable.size(), 12);
    }
}

TEST (StepKnobUnit, DragsPastEitherEndStopThere)
{
    KnobUnitFixture f;
    auto& knob = *f.unit.knob;
    const auto plain = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // Ctrl swaps the drag mode, so each end is checked in both modes.
    const auto swapped = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

    struct Case { double start; float dy; juce::ModifierKeys mods; double end; };
    // A 40 px drag up from 0.9, or down from 0.1, overshoots the end. The knob and step 1's note
    // parameter must stop at exactly 1 or 0.
    for (auto c : { Case { 0.9, -40.0f, plain, 1.0 }, Case { 0.1, 40.0f, plain, 0.0 },
                    Case { 0.9, -40.0f, swapped, 1.0 }, Case { 0.1, 40.0f, swapped, 0.0 } })
    {
        knob.setValue (c.start, juce::sendNotificationSync);
        dragFrom (knob, { 30.0f, 30.0f }, { 0.0f, c.dy }, 12, c.mods);
        EXPECT_EQ (knob.getValue(), c.end) << c.start << (c.mods.isCtrlDown() ? " with Ctrl" : "");
        EXPECT_FLOAT_EQ (f.raw (noteID (1)), (float) c.end);
    }
}

TEST (StepKnobUnit, LayoutOfKnobDisplayAndLed)
{
    // Sizes from the column of a 440-high grid, the row panel at its reference size, a large window.
    struct Case { int w, h; juce::Rectangle<int> knob, note, led; };
    // In every non-zero case the knob is a square as wide as the unit (62 x 62 at row 30 for 62 x
    // 180), with the note display below it and the LED above it. A zero size gives three empty
    // rectangles.
    const Case cases[] = {
        { 62, 180, { 0, 30, 62, 62 }, { 7, 99, 48, 32 }, { 12, 6, 38, 12 } },
        { 55, 98, { 0, 16, 55, 55 }, { 6, 74, 43, 17 }, { 10, 2, 34, 7 } },
        { 110, 195, { 0, 33, 110, 110 }, { 13, 150, 84, 34 }, { 21, 6, 67, 13 } },
        { 0, 0, {}, {}, {} },
    };

    KnobUnitFixture f;
    for (auto& c : cases)
    {
        f.unit.setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (f.unit.knob->getBounds(), c.knob) << c.w << "x" << c.h;
        EXPECT_EQ (f.unit.noteDisplay->getBounds(), c.note) << c.w << "x" << c.h;
        EXPECT_EQ (f.unit.stepLed->getBounds(), c.led) << c.w << "x" << c.h;
    }
}

TEST (StepKnobUnit, NoteDisplayFollowsKnobRangeRootAndScale)
{
    struct Case { const char* what; float knob; float knobRange; int root, scale; const char* shown; };
    // knob is the note position 0..1, and knob range r spans 12 * (r + 1) semitones. The root is
    // added and wraps within the octave, and the scale moves a semitone elsewhere (scale 19 sends
    // 2 to 4). Traced: 0.5 in range 0 is semitone 6, F#0; the major scale turns 6 into F; range 1
    // makes 0.5 into 12, C1; root 2 plus 11 is 13, which wraps to C#0.
    const Case cases[] = {
        { "bottom", 0.0f, 0, 0, 0, "C0" },
        { "bottom, widest range", 0.0f, 4, 0, 0, "C0" },
        { "bottom, root D", 0.0f, 0, 2, 0, "D0" },
        { "bottom, root B, any scale", 0.0f, 2, 11, 5, "B0" },
        { "top of one octave", 1.0f, 0, 0, 0, "C1" },
        { "top of five octaves", 1.0f, 4, 0, 0, "C5" },
        { "middle", 0.5f, 0, 0, 0, "F#0" },
        { "middle, major scale", 0.5f, 0, 0, 1, "F0" },
        { "scale 19 sends 2 up to 4", 2.0f / 12.0f, 0, 0, 19, "E0" },
        { "scale 19 keeps 1 at 0", 1.0f / 12.0f, 0, 0, 19, "C0" },
        { "root wraps inside the octave", 11.0f / 12.0f, 0, 2, 0, "C#0" },
        { "root 12 is root 0", 0.5f, 0, 12, 0, "F#0" },
        { "seven twelfths play G, as the engine plays them", 7.0f / 12.0f, 0, 0, 0, "G0" },
        { "knob range 2 doubles the span", 0.5f, 1, 0, 0, "C1" },
    };

    KnobUnitFixture f;
    for (auto& c : cases)
    {
        f.setRawSilently ("zentra_row1_knobrange", c.knobRange);
        f.setRawSilently ("zentra_row1_root", (float) c.root);
        f.setRawSilently ("zentra_row1_scale", (float) c.scale);
        f.setRawSilently (noteID (1), c.knob);
        // settle is needed after every change, because the display only updates on the unit's
        // tick.
        f.settle();
        EXPECT_EQ (f.shownNote(), c.shown) << c.what;
    }
}

TEST (StepKnobUnit, DisplayFillsAtOnceOrOnTheFirstTick)
{
    {
        KnobUnitFixture f;   // note 0: the knob does not move when attached
        // Stays empty until the first tick, which writes the note for position 0, C0.
        EXPECT_TRUE (f.unit.noteDisplay->getText().isEmpty());
        f.unit.timerCallback();
        EXPECT_EQ (f.shownNote(), "C0");
    }
    {
        ProcessorFixture p;
        p.setRawSilently (noteID (3), 0.5f);
        // A knob set to 0.5 beforehand moves when attached, so the display gets its number at
        // once: 0.5 of one octave is semitone 6.
        KvZENTRA_GuiElement_KnobUnit unit (3, p.tree(), &p.processor.knobRangeSetting, &p.processor.baseMidiNote, p.processor.rootNoteValue, p.processor.scaleValue);
        EXPECT_EQ (unit.noteDisplay->getText(), "6");
    }
}

TEST (StepKnobUnit, KnobRangeChangeShowsOnTheNextTick)
{
    KnobUnitFixture f;
    f.setRawSilently (noteID (1), 0.5f);
    f.settle();
    ASSERT_EQ (f.shownNote(), "F#0");

    f.setRawSilently ("zentra_row1_knobrange", 1.0f);
    EXPECT_EQ (f.shownNote(), "F#0") << "polled, not pushed";
    // The tick reads the new range: 0.5 of two octaves is 12 semitones, C1.
    f.unit.timerCallback();
    EXPECT_EQ (f.shownNote(), "C1");
}

// The display is computed by the engine's own knob arithmetic: on every semitone boundary, and one
// float step either side of it, the note the display names is the note the row plays.
TEST (StepKnobUnit, DisplayNamesTheNoteTheEnginePlaysOnSemitoneBoundaries)
{
    using namespace seqtest;

    struct Setup { const char* what; int baseNote; float octave, globalOctave; int root, scale; };
    // Each setup sets the base note, the octave of every step and the row's global octave, then a
    // root and scale.
    const Setup setups[] = {
        { "defaults", 36, 2.0f, 2.0f, 0, 0 },
        { "base 48, octave up", 48, 3.0f, 2.0f, 0, 0 },
        // Base and step octave below zero: the sum is truncated toward zero, display and row alike.
        { "base 12, two octaves down, global two up", 12, 0.0f, 4.0f, 0, 0 },
        { "root D, major", 36, 2.0f, 2.0f, 2, 1 },
    };

    for (auto& setup : setups)
    {
        PluginHost host;
        auto& p = kv (host);
        p.baseMidiNote = setup.baseNote;
        KvZENTRA_GuiElement_KnobUnit unit (1, *p.valueTreeState, &p.knobRangeSetting, &p.baseMidiNote, p.rootNoteValue, p.scaleValue);
        setRaw (host, "zentra_row1_root", (float) setup.root);
        setRaw (host, "zentra_row1_scale", (float) setup.scale);
        setRaw (host, "zentra_row1_goct", setup.globalOctave);
        for (int step = 1; step <= 16; ++step)
            setRaw (host, stepID (step, StepKind::oct), setup.octave);
        p.timerCallback (KvzentraAudioProcessor::transposeTimer);
        kvz::guitest::pumpMessages();

        // offset is the MIDI note that displayed semitone 0 should sound: base + (octave - 2) * 12
        // + (global - 2) * 12. Defaults give 36 + 0 + 0 = 36; base 12 with octaves 0 and 4 gives
        // 12 - 24 + 24 = 12.
        const int offset = setup.baseNote + (int) setup.octave * 12 - 24 + (int) setup.globalOctave * 12 - 24;
        int mismatches = 0, checked = 0;

        for (int range = 0; range <= 4; ++range)
        {
            setRaw (host, "zentra_row1_knobrange", (float) range);
            unit.timerCallback();
            // Range r spans 12 * (r + 1) semitones, so the semitone boundaries sit at k / span for
            // k = 0..span.
            const int span = 12 * (range + 1);

            for (int k = 0; k <= span; ++k)
            {
                const float boundary = (float) k / (float) span;
                // Tries the float just below each boundary, the boundary itself and the float just
                // above it.
                for (float position : { std::nextafter (boundary, 0.0f), boundary, std::nextafter (boundary, 1.0f) })
                {
                    // jlimit keeps each position within 0..1.
                    position = juce::jlimit (0.0f, 1.0f, position);
                    // Every step gets the same position, so whichever step sounds in the run must
                    // match the display.
                    for (int step = 1; step <= 16; ++step)
                        setRaw (host, stepID (step, StepKind::note), position);

                    const auto played = noteOns (host.run (6000));
                    // The run of 6000 must yield exactly one note-on; otherwise the comparison
                    // below has nothing to stand on, so the setup stops.
                    ASSERT_EQ (played.size(), 1u) << setup.what;
                    const int shown = unit.noteDisplay->getText().getIntValue();
                    ++checked;

                    // With root 0 and scale 0 the absolute note must be shown plus offset.
                    // Otherwise only the pitch classes of the shown number and the played note are
                    // compared.
                    const bool same = setup.root == 0 && setup.scale == 0
                                        ? shown + offset == played[0].note
                                        : ScaleTables::pitchClass (shown) == ScaleTables::pitchClass (played[0].note);
                    // Only the first five mismatches are reported in detail; the total is checked
                    // after the loops.
                    if (! same && ++mismatches <= 5)
                        ADD_FAILURE() << setup.what << ": range " << range << ", position " << position << " shows "
                                      << unit.noteDispLabel2Laf->getNoteText (unit.noteDisplay->getText())
                                      << ", engine plays " << played[0].note;
                }
            }
        }

        EXPECT_EQ (mismatches, 0) << setup.what << " of " << checked;
    }
}

// Root and scale reach the window through juce::Values, which only the message thread may write:
// a change made on a host thread waits in the processor until its message-thread timer runs.
TEST (StepKnobUnit, RootAndScaleFromAnotherThreadReachTheDisplayOnTheMessageThread)
{
    KnobUnitFixture f;
    f.setRawSilently (noteID (1), 0.5f);
    f.settle();
    ASSERT_EQ (f.shownNote(), "F#0");

    // The setters run on a thread other than the message thread.
    std::thread hostThread ([&]
    {
        f.setRawSilently ("zentra_row1_root", 2.0f);
        f.setRawSilently ("zentra_row1_scale", 1.0f);
        f.setRawSilently ("zentra_row1_knobrange", 1.0f);
    });
    hostThread.join();

    // Root and scale are still 0 in the Values. The change waits in the processor until settle
    // runs its transpose timer on the message thread.
    EXPECT_EQ ((int) f.processor.rootNoteValue.getValue(), 0) << "no Value written off the message thread";
    EXPECT_EQ ((int) f.processor.scaleValue.getValue(), 0);
    EXPECT_EQ (f.shownNote(), "F#0");

    f.settle();
    // Knob range 2: 0.5 is 12 semitones, major keeps C, root D.
    EXPECT_EQ (f.shownNote(), "D1");
}

TEST (StepKnobUnit, BackgroundLightensWhileTheKnobIsHoveredAndRepaintsOnlyOnChange)
{
    HoverFixture f;
    auto& unit = f.unit;

    // Below the note display only the unit's own background shows.
    const auto background = [&] { return kvz::laftest::argbAt (kvz::laftest::paintComponent (unit), 1, 170); };
    EXPECT_EQ (background(), 0xffd1d1d1u);

    struct Tick { bool hovered; int repaintsAfter; };
    // A repaint is expected only when hover changes state: at the first hovered tick, the first
    // unhovered one and the final hovered one, three in all. Repeated states add none.
    const Tick ticks[] = { { true, 1 }, { true, 1 }, { true, 1 }, { false, 2 }, { false, 2 }, { true, 3 } };
    // Held by pointer so it can be released before background() paints again below.
    auto repaints = std::make_unique<ScopedRepaintCounter> (unit);
    for (auto& t : ticks)
    {
        unit.hovered = t.hovered;
        unit.timerCallback();
        pumpMessages();
        EXPECT_EQ (repaints->count(), t.repaintsAfter);
        EXPECT_EQ (unit.mouseOverKnob, t.hovered ? 1 : 0);
    }
    // Every hover repaint covers the whole unit.
    EXPECT_EQ (repaints->area(), unit.getLocalBounds());
    repaints.reset();

    // The last tick left the knob hovered, so the background is painted lighter.
    EXPECT_EQ (background(), 0xffdfdfdfu);
}

TEST (StepKnobUnit, HoverRepaintWaitsForTheAsynchronousUpdate)
{
    HoverFixture f;
    auto& unit = f.unit;

    ScopedRepaintCounter repaints (unit);
    unit.hovered = true;
    unit.timerCallback();
    // The hover change is queued as an update; the repaint only comes when the message loop
    // delivers it.
    EXPECT_EQ (repaints.count(), 0);
    EXPECT_TRUE (unit.isUpdatePending());
    pumpMessages();
    EXPECT_EQ (repaints.count(), 1);
}
