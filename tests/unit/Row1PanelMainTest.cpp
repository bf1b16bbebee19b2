/*
 * Tests the row panel that RowPanelHarness builds: the order, type and visibility of its six
 * children, which component IDs report to the recording editor, child bounds at two sizes and at
 * zero size, the painted dividers and title, hit testing of the ReTrig button, and the repaints
 * caused by its timers. child (i) indexes the panel's children in z-order, so every later test
 * relies on the building order that the first test pins down.
 */
#include <gtest/gtest.h>

#include "GuiRowTestSupport.h"
#include "RowPanelTestSupport.h"
#include "LafTestSupport.h"

using namespace kvz::guitest;
using namespace kvz::rowtest;

namespace
{
    // Combines the gtest base with RowPanelHarness, which supplies panel, buttons, sliders, steps,
    // runTimersFor and pumpMessages.
    struct RowPanelFixture : ::testing::Test, RowPanelHarness
    {
        // Valid only for indices below getNumChildComponents, which ChildrenInBuildingOrder fixes
        // at 6.
        juce::Component& child (int i)   { return *panel->getChildComponent (i); }
        // Finds the button by component ID, so the lookup works wherever it sits in the tree.
        juce::TextButton& reTrig()       { return *dynamic_cast<juce::TextButton*> (findById (*panel, "retrig_seq1")); }
    };

    // Builds every ID expected to reach the editor: 3 fixed IDs, 7 kinds × 2 ends = 14 row IDs, 7
    // set-all buttons and 16 steps × 2 = 32 step IDs, 56 in all.
    juce::StringArray expectedActionIds()
    {
        juce::StringArray ids { "retrig_seq1", "setalltarget", "setallknob" };
        // For example, "note" with "_rnd" gives "seqmode2_rndrstrow_note_rnd".
        for (auto* kind : { "note", "oct", "velo", "gate", "prob", "tie", "mute" })
            for (auto* end : { "_rnd", "_rst" })
                ids.add (juce::String ("seqmode2_rndrstrow_") + kind + end);
        // The buttons are numbered from 0, giving setall_row1_button0 through setall_row1_button6.
        for (int b = 0; b < 7; ++b)
            ids.add ("setall_row1_button" + juce::String (b));
        // The steps are numbered from 1, so step16 exists and step0 does not.
        for (int k = 1; k <= 16; ++k)
            for (auto* end : { "_rnd", "_rst" })
                ids.add ("seqmode2_rndrststep_step" + juce::String (k) + end);
        // This sort is case-sensitive, and the test sorts its own list the same way, so the two
        // joined strings can be compared directly.
        ids.sort (false);
        return ids;
    }
}

TEST_F (RowPanelFixture, ChildrenInBuildingOrder)
{
    ASSERT_EQ (panel->getNumChildComponents(), 6);
    EXPECT_NE (dynamic_cast<KvZENTRA_GuiElement_Row1Unit*> (&child (0)), nullptr);
    EXPECT_NE (dynamic_cast<KvZENTRA_RowControlPanel*> (&child (1)), nullptr);
    EXPECT_NE (dynamic_cast<KvZENTRA_Row1_RndRstPanel*> (&child (2)), nullptr);
    EXPECT_NE (dynamic_cast<KvZENTRA_SetAllKnobsButtons*> (&child (3)), nullptr);
    EXPECT_NE (dynamic_cast<KvZENTRA_SetAllVeloGateProbPanel*> (&child (4)), nullptr);
    // The last child added is painted above the others, so index 5 puts ReTrig on top.
    EXPECT_EQ (&child (5), &reTrig()) << "\"ReTrig\" lies above every other child";
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (child (i).isVisible()) << i;

    // A freshly built panel has no running timer and no pending async update.
    EXPECT_TRUE (panel->isOpaque());
    EXPECT_FALSE (panel->isTimerRunning());
    EXPECT_FALSE (panel->isUpdatePending());

    auto& b = reTrig();
    EXPECT_EQ (b.getName(), "Re-Trig Button");
    EXPECT_EQ (b.getButtonText(), "ReTrig");
    EXPECT_EQ (&b.getLookAndFeel(), &panel->reTrigButtonLaf);
    EXPECT_TRUE (b.getTooltip().isEmpty());
    EXPECT_FALSE (b.getClickingTogglesState());
    struct Colour { int id; juce::uint32 argb; };
    for (auto c : { Colour { juce::TextButton::buttonColourId, 0xff303030 }, Colour { juce::TextButton::buttonOnColourId, 0xffd5d5d5 },
                    Colour { juce::TextButton::textColourOffId, 0xff989898 }, Colour { juce::TextButton::textColourOnId, 0xff121212 } })
    {
        // No colour is set on the button itself, so findColour falls back to reTrigButtonLaf for
        // each expected value.
        EXPECT_FALSE (b.isColourSpecified (c.id)) << "the colours come from the panel's look";
        EXPECT_EQ (b.findColour (c.id).getARGB(), c.argb);
    }
}

// Collects every component in the tree that has an ID and checks that the set matches
// expectedActionIds exactly.
TEST_F (RowPanelFixture, EveryActionControlReportsToTheEditor)
{
    auto withIds = findAll<juce::Component> (*panel, [] (juce::Component& c) { return c.getComponentID().isNotEmpty(); });
    juce::StringArray ids;
    for (auto* c : withIds)
    {
        // The step elements tag their own knobs; those report only to their element.
        const auto id = c->getComponentID();
        // Drops "ctrlknob" and IDs made of "step" plus digits only: "step12" is dropped, but
        // "seqmode2_rndrststep_step12_rnd" is kept because it does not start with "step".
        if (id != "ctrlknob" && ! (id.startsWith ("step") && id.substring (4).containsOnly ("0123456789")))
            ids.add (id);
    }
    ids.sort (false);
    EXPECT_EQ (ids.joinIntoString (" "), expectedActionIds().joinIntoString (" "));

    // Clicks one button from each group of IDs.
    for (auto* id : { "retrig_seq1", "seqmode2_rndrstrow_mute_rst", "setall_row1_button3", "seqmode2_rndrststep_step16_rnd" })
    {
        auto* button = dynamic_cast<juce::Button*> (findById (*panel, id));
        ASSERT_NE (button, nullptr) << id;
        button->triggerClick();
    }
    // Messages are pumped before the check, so clicks delivered through the message queue are
    // counted too, in click order.
    pumpMessages();
    EXPECT_EQ (buttons.clickedIDs, (juce::StringArray { "retrig_seq1", "seqmode2_rndrstrow_mute_rst", "setall_row1_button3",
                                                 "seqmode2_rndrststep_step16_rnd" }));

    // The notification is synchronous, so sliders.calls can be checked right away.
    dynamic_cast<juce::Slider*> (findById (*panel, "setallknob"))->setValue (0.3, juce::sendNotificationSync);
    EXPECT_EQ (sliders.calls, 2) << "the target's reset when built, then the value box";

    for (auto* id : { "step5", "ctrlknob" })
        dynamic_cast<juce::Slider*> (findById (*panel, id))->setValue (0.6, juce::sendNotificationSync);
    // The count is still 2, so neither the step knob nor the number box reached the editor.
    EXPECT_EQ (sliders.calls, 2) << "step knobs and number boxes reach their parameters only";
    EXPECT_EQ (buttons.clickedIDs.size(), 4);
}

TEST_F (RowPanelFixture, LayoutExamples)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> arrows, grid, bar, strip, setAll, reTrig;
    };
    // The cases list the rectangles as arrows, grid, bar, strip, setAll, reTrig, which map to
    // child indices 3, 0, 1, 2, 4, 5.
    for (const auto& c : { Case { 1116, 250, { 73, 4, 139, 18 }, { 222, 6, 885, 238 }, { 3, 32, 204, 125 }, { 14, 158, 188, 62 },
                                  { 18, 221, 177, 21 }, { 11, 68, 46, 21 } },
                           Case { 1242, 277, { 81, 4, 155, 20 }, { 247, 7, 985, 263 }, { 4, 36, 227, 138 }, { 15, 175, 209, 69 },
                                  { 20, 245, 197, 24 }, { 12, 75, 51, 23 } } })
    {
        panel->setSize (c.w, c.h);
        EXPECT_EQ (child (3).getBounds(), c.arrows) << c.w;
        EXPECT_EQ (child (0).getBounds(), c.grid) << c.w;
        EXPECT_EQ (child (1).getBounds(), c.bar) << c.w;
        EXPECT_EQ (child (2).getBounds(), c.strip) << c.w;
        EXPECT_EQ (child (4).getBounds(), c.setAll) << c.w;
        EXPECT_EQ (child (5).getBounds(), c.reTrig) << c.w;
    }

    // The strip's x follows its own width only.
    panel->setSize (1116, 250);
    // 188 × 0.075 = 14.1, truncated to 14, which matches the strip's x in the 1116 case.
    EXPECT_EQ (child (2).getX(), (int) (188.0f * 0.075f));

    // At zero size every child is empty, yet painting still returns an image one pixel wide.
    panel->setSize (0, 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (child (i).getBounds().isEmpty()) << i;
    auto image = kvz::laftest::paintComponent (*panel);
    EXPECT_EQ (image.getWidth(), 1);
}

TEST_F (RowPanelFixture, PaintsDividersAndTitle)
{
    kvz::laftest::DefaultLookScope look;
    panel->setSize (1116, 250);
    // Paints only the panel's own drawing, without its children.
    auto painting = paintOwnOnly (*panel);

    const juce::uint32 divider = 0xff9a9a9a, background = 0xffd1d1d1;
    // The divider colour is derived from panelBackgroundColour, so changing the background also
    // moves the divider colour.
    EXPECT_EQ (panel->panelBackgroundColour.darker (0.35f).getARGB(), divider);
    // The vertical divider is a single column at x 212 and runs the full height.
    for (int y : { 0, 100, 249 })
    {
        EXPECT_EQ (painting.at (212, y), divider) << y;
        EXPECT_EQ (painting.at (213, y), background) << y;
        EXPECT_EQ (painting.at (211, y), y == 25 ? divider : background) << y;
    }
    // The horizontal divider lies on row 25, from x 0 to the column.
    for (int x : { 0, 100, 211 })
    {
        EXPECT_EQ (painting.at (x, 25), divider) << x;
        EXPECT_EQ (painting.at (x, 26), background) << x;
    }
    EXPECT_EQ (painting.at (500, 25), background) << "the horizontal divider stops at the column";

    // There is one glyph for each character of the title.
    ASSERT_EQ (painting.glyphs.size(), 4u) << "\"SEQ1\"";
    for (auto& g : painting.glyphs)
    {
        // At a height of 250 the title is 17 pixels; at 277 it is 19 (see the end of this test).
        EXPECT_EQ (g.font.getHeight(), 17.0f);
        EXPECT_EQ (g.font.getTypefaceName(), "Robot Bold");
        EXPECT_TRUE (g.font.isBold());
        EXPECT_EQ (g.colour.getARGB(), 0xff565656u);
    }
    const auto ink = painting.inkBounds();
    EXPECT_GE (ink.getX(), 11.0f);
    EXPECT_LT (ink.getX(), 13.0f) << "left-aligned";
    EXPECT_LE (ink.getBottom(), 17.0f) << "at the top of its 29-pixel area";

    panel->setSize (1242, 277);
    EXPECT_EQ (paintOwnOnly (*panel).glyphs.front().font.getHeight(), 19.0f);
}

TEST_F (RowPanelFixture, NarrowTitleIsSqueezedOnOneLine)
{
    kvz::laftest::DefaultLookScope look;
    // At a width of 180 the title does not fit, so it is scaled horizontally to between half and
    // full width instead of wrapping.
    panel->setSize (180, 250);   // a title area from x 2 to 34 for a 17-pixel "SEQ1"
    auto painting = paintOwnOnly (*panel);
    ASSERT_EQ (painting.glyphs.size(), 4u);
    const auto scale = painting.glyphs.front().font.getHorizontalScale();
    EXPECT_LT (scale, 1.0f);
    EXPECT_GE (scale, 0.5f);
    const auto ink = painting.inkBounds();
    EXPECT_LE (ink.getRight(), 34.5f);
    EXPECT_LE (ink.getHeight(), 17.0f);
}

TEST_F (RowPanelFixture, ReTrigTakesClicksWhereItOverlapsTheBar)
{
    panel->setSize (1116, 250);
    panel->setVisible (true);
    // At 1116 × 250, ReTrig (11, 68, 46, 21) lies inside the bar (3, 32, 204, 125).
    EXPECT_TRUE (child (1).getBounds().intersects (reTrig().getBounds()));
    // The panel must be visible for getComponentAt to find anything; ReTrig wins because it is the
    // topmost child.
    EXPECT_EQ (panel->getComponentAt (reTrig().getBounds().getCentre()), &reTrig());
}

TEST_F (RowPanelFixture, AsyncUpdateRepaintsThePanel)
{
    panel->setSize (1116, 250);
    panel->setVisible (true);
    ScopedRepaintCounter repaints (*panel);
    // The async update must repaint the whole panel.
    panel->handleAsyncUpdate();
    EXPECT_EQ (repaints.area(), panel->getLocalBounds());
}

// With the transport running and nothing changing, ten seconds of every timer of the panel
// (grid 33 ms, value box 30 ms, the 100 ms ones) must not repaint a single pixel.
TEST_F (RowPanelFixture, TenIdleSecondsRepaintNothing)
{
    panel->setSize (1116, 250);
    panel->setVisible (true);
    ScopedRepaintCounter repaints (*panel);

    // Sets a playing step so that the first second has something to show.
    steps (5);
    runTimersFor (1000);
    ASSERT_GT (repaints.count(), 0) << "the first second shows the playing step and the first values";
    repaints.reset();

    const auto ticks = runTimersFor (10000);
    // Roughly 30 ticks per second from the 33 ms grid timer alone take ten seconds well past 900.
    EXPECT_GT (ticks, 900) << "every running timer was driven";
    EXPECT_EQ (repaints.count(), 0) << "repainted " << repaints.area().toString();

    steps (6);
    runTimersFor (100);
    EXPECT_GT (repaints.count(), 0) << "a new step shows";
    // Changing the step repaints only a narrow area, not the whole grid.
    EXPECT_LT (repaints.area().getWidth(), 200) << "only the two LEDs: " << repaints.area().toString();
}
