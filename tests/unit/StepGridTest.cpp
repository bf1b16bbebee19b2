/*
 * Tests the sixteen-column step grid of row 1 and the single step column it is built from, each on
 * a real processor through ProcessorFixture. GridFixture gives the grid the engine's first
 * current-step slot, so a test drives the LEDs by storing a step there and calling the grid's
 * timerCallback by hand rather than waiting for a timer. Layout is checked as exact rectangles,
 * painting as single pixels of images from paintComponent, and repaint traffic with
 * ScopedRepaintCounter. pumpMessages delivers clicks and queued updates between steps.
 */
#include <gtest/gtest.h>

#include "GuiStepTestSupport.h"
#include "LafTestSupport.h"
#include "gui/KvZENTRA_GuiElement_Row1Unit.h"
#include "lookandfeel/KVZENTRA_CustomLookAndFeel.h"

using namespace kvz::guitest;
using namespace kvz::steptest;
using kvz::laftest::argbAt;

namespace
{
    /** A processor and the step grid built on it as the row panel builds it. */
    struct GridFixture : ProcessorFixture
    {
        // The grid reads the row's step from currentSteps[0], reports button clicks to editor and
        // scales by guiWidth. Both members are declared above grid, so C++ constructs them before
        // this initialiser runs; moving grid above them would hand it unconstructed objects.
        GridFixture()
            : grid (&processor.engine->currentSteps[0], tree(), &editor, &processor.knobRangeSetting, &processor.baseMidiNote,
                    guiWidth, processor.rootNoteValue, processor.scaleValue)
        {
        }

        // Stores a step where the grid reads it; nothing changes on screen until the next
        // timerCallback. Any value is accepted, including -1 and steps past the last column.
        void publish (int step) { processor.engine->currentSteps[0].store (step); }

        // Indices of the columns whose step LED is toggled on, in column order; an empty vector
        // means no LED is lit.
        std::vector<int> litColumns()
        {
            std::vector<int> lit;
            for (int i = 0; i < grid.stepColumns.size(); ++i)
                if (grid.stepColumns[i]->knobUnit->stepLed->getToggleState())
                    lit.push_back (i);
            return lit;
        }

        RecordingButtonListener editor;
        // At 1252 the octave strips are drawn at their unscaled size, as the octave selector tests
        // show.
        juce::Value guiWidth { 1252.0 };
        KvZENTRA_GuiElement_Row1Unit grid;
    };

    /** The window's default look, which resolves the embedded typefaces. */
    struct WindowFonts
    {
        // Declared before scoped so it is built first and destroyed last: the scoped default look
        // is undone while look still exists.
        KVZENTRA_CustomLookAndFeel look;
        kvz::laftest::ScopedDefaultLook scoped { look };
    };
}

// A column of step 9 holds exactly the knob unit over the action strip and passes its step number
// to both, as the button ID shows. It is opaque and runs no timer of its own.
TEST (StepColumn, KnobUnitOverStripOnADarkField)
{
    ProcessorFixture p;
    RecordingButtonListener editor;
    KvZENTRA_KnobUnitAndStepBehaveUnit column (9, p.tree(), &editor, &p.processor.knobRangeSetting, &p.processor.baseMidiNote,
                                               juce::Value (1252.0),
                                               p.processor.rootNoteValue, p.processor.scaleValue);
    ASSERT_EQ (column.getNumChildComponents(), 2);
    EXPECT_EQ (column.getChildComponent (0), column.knobUnit.get());
    EXPECT_EQ (column.getChildComponent (1), column.stepBehaveUnit.get());
    EXPECT_EQ (column.knobUnit->stepNumber, 9);
    EXPECT_EQ (column.stepBehaveUnit->rndRstButton->rndRstButtons[0]->getComponentID(), "seqmode2_rndrststep_step9_rnd");
    EXPECT_TRUE (column.isOpaque());
    EXPECT_FALSE (column.isTimerRunning());

    // At 62 x 440 the knob unit takes the top 180 rows at full width, and the 49-wide strip starts
    // 15 rows below it at x 7 and ends at row 431. A zero size collapses both to empty rectangles.
    struct Case { int w, h; juce::Rectangle<int> knobUnit, strip; };
    for (auto c : { Case { 62, 440, { 0, 0, 62, 180 }, { 7, 195, 49, 237 } },     // the worked example
                    Case { 55, 238, { 0, 0, 55, 98 }, { 5, 106, 44, 128 } },      // the row panel at 1116 x 250
                    Case { 0, 0, {}, {} } })
    {
        column.setSize (c.w, c.h);
        EXPECT_EQ (column.knobUnit->getBounds(), c.knobUnit) << c.w;
        EXPECT_EQ (column.stepBehaveUnit->getBounds(), c.strip) << c.w;
    }

    column.setSize (62, 440);
    const auto image = kvz::laftest::paintComponent (column);
    // With the strip covering x 7..55 and rows 195..431, x 2 at row 300 and row 437 both land on
    // the column's own dark field, while row 175 is still inside the knob unit.
    EXPECT_EQ (argbAt (image, 2, 300), 0xff202020u) << "the field shows beside the strip";
    EXPECT_EQ (argbAt (image, 30, 437), 0xff202020u) << "and below it; its lower corners are cut off";
    EXPECT_EQ (argbAt (image, 0, 439), 0xff202020u);
    EXPECT_EQ (argbAt (image, 2, 175), 0xffd1d1d1u) << "the knob unit covers the field's top";
}

TEST (StepGrid, SixteenColumnsInStepOrder)
{
    GridFixture f;
    ASSERT_EQ (f.grid.stepColumns.size(), 16);
    ASSERT_EQ (f.grid.getNumChildComponents(), 16);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (f.grid.getChildComponent (i), f.grid.stepColumns[i]);
        // Column i holds step i + 1: its knob is named by the step number, and the clear button's
        // ID carries the same number.
        EXPECT_EQ (f.grid.stepColumns[i]->knobUnit->knob->getName(), juce::String (i + 1));
        EXPECT_EQ (f.grid.stepColumns[i]->stepBehaveUnit->rndRstButton->rndRstButtons[1]->getComponentID(),
                   "seqmode2_rndrststep_step" + juce::String (i + 1) + "_rst");
    }
    EXPECT_TRUE (f.grid.isOpaque());
    // The grid polls every 33 ms. With nothing published yet, no LED is lit.
    EXPECT_EQ (f.grid.getTimerInterval(), 33);
    EXPECT_TRUE (f.litColumns().empty());

    // The editor hears the strips' action buttons.
    f.grid.stepColumns[15]->stepBehaveUnit->rndRstButton->rndRstButtons[0]->triggerClick();
    // triggerClick delivers the click through the message loop, so the editor's listener has heard
    // nothing until messages are pumped.
    pumpMessages();
    EXPECT_EQ (f.editor.clickedIDs, juce::StringArray ("seqmode2_rndrststep_step16_rnd"));
}

TEST (StepGrid, ColumnsAtRoundedSixteenthsWithOnePixelGaps)
{
    GridFixture f;
    struct Case { int w, h, columnWidth; std::array<int, 16> x; };
    // At 1000 px each column's left edge is i * 62.5, rounded half to even (62.5 gives 62, 187.5
    // gives 188), and every column is 62 wide. Where the next edge is 63 px away, one pixel column
    // is left uncovered: column 1 covers 62..123 and column 2 starts at 125, leaving x 124. At 885
    // px, 885 / 16 = 55.3125 and columns are 55 wide.
    const Case cases[] = {
        { 1000, 440, 62, { 0, 62, 125, 188, 250, 312, 375, 438, 500, 562, 625, 688, 750, 812, 875, 938 } },
        { 885, 238, 55, { 0, 55, 111, 166, 221, 277, 332, 387, 442, 498, 553, 608, 664, 719, 774, 830 } },
    };
    for (auto& c : cases)
    {
        f.grid.setSize (c.w, c.h);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (f.grid.stepColumns[i]->getBounds(), juce::Rectangle<int> (c.x[(size_t) i], 0, c.columnWidth, c.h)) << c.w << " column " << i;
    }

    // The gaps show the grid: light above 41 % of the height, the dark field below.
    f.grid.setSize (1000, 440);
    const auto image = kvz::laftest::paintComponent (f.grid);
    // These x values are exactly the uncovered pixels of the 1000 px layout. Row 100 lies in the
    // light band, which covers the top 41 % of 440 rows, and row 300 lies in the dark field.
    for (int gap : { 124, 187, 374, 437, 624, 687, 874, 937 })
    {
        EXPECT_EQ (argbAt (image, gap, 100), 0xffd1d1d1u) << gap;
        // The renderer's coverage of a long path may fall one level short of full.
        EXPECT_TRUE (kvz::laftest::isNear (argbAt (image, gap, 300), 0xff202020u, 1)) << gap;
    }
}

TEST (StepGrid, LedFollowsThePublishedStep)
{
    GridFixture f;
    struct Tick { int published; std::vector<int> lit; };
    // Each tick publishes a step, runs one grid tick and lists the LEDs that must then be lit.
    // Published p lights column p, -1 keeps the last lit LED on, and 16 lies past the last column,
    // so it lights nothing.
    const Tick ticks[] = {
        { -1, {} },         // a window opened while stopped lights nothing
        { 0, { 0 } },
        { 1, { 1 } },
        { 2, { 2 } },
        { 6, { 6 } },
        { -1, { 6 } },      // stopped: the LED lit last stays lit
        { -1, { 6 } },
        { 0, { 0 } },       // playback resumes at step 1 in one tick
        { 16, {} },         // out of range: nothing lit, still remembered
        { 16, {} },
        { 15, { 15 } },
        { 3, { 3 } },
    };
    for (auto& t : ticks)
    {
        f.publish (t.published);
        f.grid.timerCallback();
        EXPECT_EQ (f.litColumns(), t.lit) << "published " << t.published;
    }
    // Following the step never reports a click to the editor.
    EXPECT_EQ (f.editor.clickedIDs.size(), 0);
}

// Ten seconds of every timer in the grid with the row standing on one step (a slow tempo) and
// nothing else changing: nothing asks for a repaint. The same ticks do repaint what changes.
TEST (StepGrid, IdleTimersRepaintNothing)
{
    GridFixture f;
    // The grid gets the row panel's size and is made visible. One tick of every timer then lights
    // step 6 and fills the note displays, so the counted run starts from a steady state.
    f.grid.setBounds (0, 0, 885, 238);
    f.grid.setVisible (true);
    f.publish (5);
    f.grid.timerCallback();
    for (auto* column : f.grid.stepColumns)
        column->knobUnit->timerCallback();
    pumpMessages();

    // Simulates ten seconds at 1 ms resolution. Each timer fires when the millisecond count is a
    // multiple of its interval, the processor's transpose timer included, and queued messages are
    // delivered every 100 ms and once more at the end.
    auto tenSeconds = [&]
    {
        for (int ms = 0; ms < 10000; ++ms)
        {
            if (ms % KvZENTRA_GuiElement_Row1Unit::timerIntervalMs == 0)
                f.grid.timerCallback();
            if (ms % KvZENTRA_GuiElement_KnobUnit::timerIntervalMs == 0)
                for (auto* column : f.grid.stepColumns)
                    column->knobUnit->timerCallback();
            if (ms % KvzentraAudioProcessor::transposeIntervalMs == 0)
                f.processor.timerCallback (KvzentraAudioProcessor::transposeTimer);
            if (ms % 100 == 0)
                pumpMessages();
        }
        pumpMessages();
    };

    {
        ScopedRepaintCounter repaints (f.grid);
        tenSeconds();
        EXPECT_EQ (repaints.count(), 0) << "area " << repaints.area().toString();

        // Positive controls: a new step repaints just the two LEDs ...
        f.publish (6);
        f.grid.timerCallback();
        EXPECT_EQ (repaints.count(), 2);
        // LED bounds are relative to their knob unit, and adding the column's x converts them to
        // grid coordinates; no y shift is needed because every column starts at row 0. The
        // expected area is the union of step 6's LED, which goes dark, and step 7's, which lights.
        const auto leds = f.grid.stepColumns[5]->knobUnit->stepLed->getBoundsInParent()
                              .translated (f.grid.stepColumns[5]->getX(), 0)
                              .getUnion (f.grid.stepColumns[6]->knobUnit->stepLed->getBoundsInParent()
                                             .translated (f.grid.stepColumns[6]->getX(), 0));
        EXPECT_EQ (repaints.area(), leds);

        // ... a new knob range repaints the sixteen note displays whose text changed.
        repaints.reset();
        // At note 0 the display reads C0 in every knob range, so a range change would alter no
        // text. The notes are first moved to 0.5, and the repaints this causes are discarded by
        // the second reset.
        for (int step = 1; step <= 16; ++step)
            f.setRawSilently ("zentra_row1_step" + juce::String (step) + "note", 0.5f);
        repaints.reset();
        // Raw 1 doubles the span, so 0.5 turns from F#0 into C1 on all sixteen displays. The knob
        // units' polling during the ten seconds finds each change, one repaint per display.
        f.setRawSilently ("zentra_row1_knobrange", 1.0f);
        tenSeconds();
        EXPECT_EQ (repaints.count(), 16);
    }
}

// Paints the grid at the default window's row-panel size, with varied notes, octaves, ties and
// mutes and step 5 lit. It checks the two LED colours and writes step-grid.png and
// step-grid-2x.png for inspection.
TEST (StepGrid, PaintedAtOneAndTwoTimesForAPersonToLookAt)
{
    WindowFonts fonts;
    GridFixture f;
    f.guiWidth = 1126.0;   // the default window, whose row panel is about 1116 x 250
    f.grid.setBounds (0, 0, 885, 238);
    for (int step = 1; step <= 16; ++step)
    {
        // Notes ramp from 0 to 1 over the sixteen steps, octaves cycle through 0..4, every fourth
        // step is tied and every fifth muted, so the image shows each state.
        f.setRawSilently ("zentra_row1_step" + juce::String (step) + "note", (float) (step - 1) / 15.0f);
        f.setRawSilently ("zentra_row1_step" + juce::String (step) + "oct", (float) ((step - 1) % 5));
        f.setRawSilently ("zentra_row1_step" + juce::String (step) + "tie", step % 4 == 0 ? 1.0f : 0.0f);
        f.setRawSilently ("zentra_row1_step" + juce::String (step) + "mute", step % 5 == 0 ? 1.0f : 0.0f);
    }
    f.setRawSilently ("zentra_row1_knobrange", 1.0f);
    f.publish (4);
    // Published 4 lights column 4, which is the LED of step 5.
    f.grid.timerCallback();
    for (auto* column : f.grid.stepColumns)
        column->knobUnit->timerCallback();
    pumpMessages();

    for (int scale : { 1, 2 })
    {
        juce::Image image (juce::Image::RGB, 885 * scale, 238 * scale, true);
        {
            juce::Graphics g (image);
            // The graphics context is scaled to match the larger image, so component coordinates
            // land at scale-times pixel positions; the LED centre is multiplied by scale before
            // sampling.
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            f.grid.paintEntireComponent (g, false);
        }

        // The lit LED of step 5 and the unlit one of step 6, at their centres.
        for (int column : { 4, 5 })
        {
            auto& unit = *f.grid.stepColumns[column]->knobUnit;
            const auto centre = unit.stepLed->getBounds().getCentre() + f.grid.stepColumns[column]->getPosition();
            const auto expected = column == 4 ? 0xffddddddu : 0xff454545u;
            EXPECT_TRUE (kvz::laftest::isNear (argbAt (image, centre.x * scale, centre.y * scale), expected, 3))
                << "column " << column << " at " << scale << "x: " << std::hex << argbAt (image, centre.x * scale, centre.y * scale);
        }

        const auto file = kvz::laftest::outputFolder().getParentDirectory()
                              .getChildFile (scale == 1 ? "step-grid.png" : "step-grid-2x.png");
        // The old file is deleted first because juce::FileOutputStream appends to an existing file
        // instead of replacing it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
}
