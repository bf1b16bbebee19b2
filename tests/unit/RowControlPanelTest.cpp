/*
 * Tests KvZENTRA_RowControlPanel built on a ProcessorFixture tree with a recording listener: a
 * direction selector followed by three KvZENTRA_PanelMenu children, each holding one ComboBox
 * bound to the parameter at the same index in menuIds. The tests cover the item lists and default
 * texts, that a user choice reaches the host inside one gesture, that silent parameter writes move
 * the boxes without writing back, the layout at three sizes, and how a menu places its box and
 * paints its caption.
 */
#include <gtest/gtest.h>

#include "GuiRowTestSupport.h"
#include "LafTestSupport.h"
#include "gui/KvZENTRA_RowControlPanel.h"

using namespace kvz::guitest;
using namespace kvz::rowtest;

namespace
{
    // Index i here matches menu (i), which is child 1 + i of the bar.
    const char* const menuIds[] = { "zentra_row1_seqspd", "zentra_row1_seqstepsize", "zentra_row1_seqstartstep" };

    // Members are built in declaration order, so f and editor exist before bar takes f.tree() and
    // &editor.
    struct RowControlFixture : ::testing::Test
    {
        ProcessorFixture f;
        RecordingButtonListener editor;
        KvZENTRA_RowControlPanel bar { f.tree(), &editor };

        // The offset of 1 skips the direction selector at child 0.
        KvZENTRA_PanelMenu& menu (int i)   { return *dynamic_cast<KvZENTRA_PanelMenu*> (bar.getChildComponent (1 + i)); }
        juce::ComboBox& box (int i)         { return *findOne<juce::ComboBox> (menu (i)); }
    };
}

TEST_F (RowControlFixture, SelectorThenThreeMenus)
{
    ASSERT_EQ (bar.getNumChildComponents(), 4);
    EXPECT_NE (dynamic_cast<KvZENTRA_SeqDirPanel*> (bar.getChildComponent (0)), nullptr);
    EXPECT_TRUE (bar.isOpaque());
    EXPECT_FALSE (bar.isTimerRunning());

    const juce::StringArray speeds { "1/32", "1/16", "1/8", "1/4", "1/32T", "1/16T", "1/8T", "1/4T", "1/32D", "1/16D", "1/8D", "1/4D" };
    const juce::StringArray firstTexts { "1/32", "2 Step", "1" }, lastTexts { "1/4D", "16 Step", "16" };
    // Item IDs run from 1 to count, one above the raw parameter value; the cases below map ID 12
    // to 11, ID 1 to 0 and ID 16 to 15.
    const int counts[] = { 12, 15, 16 };

    for (int i = 0; i < 3; ++i)
    {
        auto& m = menu (i);
        EXPECT_TRUE (m.isVisible() && m.isOpaque());
        ASSERT_EQ (m.getNumChildComponents(), 1);
        auto& b = box (i);
        EXPECT_EQ (b.getName(), "panel menu");
        EXPECT_EQ (&b.getLookAndFeel(), &m.flatComboBox2Laf);
        EXPECT_FALSE (b.isTextEditable());
        EXPECT_EQ (b.getJustificationType(), juce::Justification::centredLeft);
        ASSERT_EQ (b.getNumItems(), counts[i]);
        for (int n = 1; n <= counts[i]; ++n)
            EXPECT_EQ (b.getItemId (n - 1), n);
        EXPECT_EQ (b.getItemText (0), firstTexts[i]);
        EXPECT_EQ (b.getItemText (counts[i] - 1), lastTexts[i]);
    }

    for (int n = 0; n < 12; ++n)
        EXPECT_EQ (box (0).getItemText (n), speeds[n]);
    // The step-size list starts at "2 Step", so index n shows n + 2 steps.
    EXPECT_EQ (box (1).getItemText (6), "8 Step");
}

TEST_F (RowControlFixture, FreshInstanceShowsTheDefaults)
{
    EXPECT_EQ (box (0).getText(), "1/16");
    EXPECT_EQ (box (1).getText(), "16 Step");
    EXPECT_EQ (box (2).getText(), "1");
}

TEST_F (RowControlFixture, ChoicesReachTheHostInsideAGesture)
{
    struct Case { int menu; int itemId; float raw; };
    for (auto c : { Case { 0, 12, 11.0f }, Case { 1, 1, 0.0f }, Case { 2, 16, 15.0f } })
    {
        HostNotificationRecorder host (f.parameter (menuIds[c.menu]));
        box (c.menu).setSelectedId (c.itemId, juce::sendNotificationSync);
        EXPECT_EQ (f.raw (menuIds[c.menu]), c.raw) << menuIds[c.menu];
        // Exactly one value change occurs, and it falls inside exactly one begun gesture.
        EXPECT_EQ (host.valuesInsideGesture, 1);
        EXPECT_EQ (host.gestureStarts, 1);
    }
    EXPECT_TRUE (editor.clickedIDs.isEmpty()) << "the bar reports nothing to the editor";
}

TEST_F (RowControlFixture, ProgramWritesMoveTheMenusWithoutALoopBack)
{
    HostNotificationRecorder host (f.parameter (menuIds[0]));
    struct Case { float raw; const char* shown; };
    // Both 2.4 and 2.6 show index 2, "1/8", so the box truncates the raw value rather than
    // rounding it.
    for (auto c : { Case { 2.4f, "1/8" }, Case { 2.6f, "1/8" }, Case { 11.0f, "1/4D" }, Case { 0.0f, "1/32" } })
    {
        f.setRawSilently (menuIds[0], c.raw);
        EXPECT_EQ (box (0).getText(), c.shown) << c.raw;
        EXPECT_EQ (f.raw (menuIds[0]), c.raw) << "showing a value must not round the parameter";
    }
    // Neither the silent writes nor the box following them notified the host.
    EXPECT_TRUE (host.values.empty());

    // A raw 5 shows index 5, "7 Step"; a raw 9 on the start step shows "10".
    f.setRawSilently (menuIds[1], 5.0f);
    f.setRawSilently (menuIds[2], 9.0f);
    EXPECT_EQ (box (1).getText(), "7 Step");
    EXPECT_EQ (box (2).getText(), "10");
}

TEST_F (RowControlFixture, Layout)
{
    struct Case { int w, h; juce::Rectangle<int> selector; int menuX, menuW, menuH; int ys[3]; };
    // The heights 125 and 100 change the menu height and rows, while the width alone changes the
    // menu x and width.
    for (const auto& c : { Case { 229, 125, { 7, 1, 215, 28 }, 46, 174, 19, { 40, 69, 98 } },
                           Case { 200, 100, { 6, 1, 188, 22 }, 40, 152, 15, { 31, 54, 77 } },
                           Case { 204, 125, { 6, 1, 192, 28 }, 41, 155, 19, { 40, 69, 98 } } })
    {
        bar.setSize (c.w, c.h);
        EXPECT_EQ (bar.getChildComponent (0)->getBounds(), c.selector) << c.w;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (menu (i).getBounds(), juce::Rectangle<int> (c.menuX, c.ys[i], c.menuW, c.menuH)) << c.w << " menu " << i;
    }
}

TEST_F (RowControlFixture, MenuPutsItsBoxInTheRightHalf)
{
    struct Case { int w, h; juce::Rectangle<int> box; };
    // The box's x is w / 2 rounded down and its width is the rest: for w = 5, x is 2 and width is
    // 3; zero size gives an empty box.
    for (auto c : { Case { 174, 19, { 87, 0, 87, 19 } }, Case { 300, 20, { 150, 0, 150, 20 } }, Case { 5, 4, { 2, 0, 3, 4 } },
                    Case { 0, 0, {} } })
    {
        menu (0).setSize (c.w, c.h);
        EXPECT_EQ (box (0).getBounds(), c.box) << c.w;
    }
}

TEST_F (RowControlFixture, MenuCaptionIsRightAlignedAtTheTopOfItsArea)
{
    kvz::laftest::DefaultLookScope look;
    const juce::String captions[] = { "Speed :", "Step Size :", "Start Step :" };

    for (int i = 0; i < 3; ++i)
    {
        auto& m = menu (i);
        m.setSize (300, 20);
        auto painting = paintOwnOnly (m);

        // The caption font is 0.78 of the menu height, 15.6 pixels at a height of 20.
        const auto font = KvZENTRA_CLAF_Common::makeFont ("Robot Bold", 0.78f * 20.0f);
        EXPECT_TRUE (painting.glyphNumbers() == kvz::laftest::glyphsOf (font, captions[i])) << captions[i];
        ASSERT_FALSE (painting.glyphs.empty());
        EXPECT_EQ (painting.glyphs.front().colour.getARGB(), 0xff393939u);
        EXPECT_EQ (painting.glyphs.front().font.getTypefaceName(), "Robot Bold");

        // The text area runs from x 9 to 135: the text ends at its right edge.
        const auto ink = painting.inkBounds();
        EXPECT_GE (ink.getX(), 9.0f);
        EXPECT_LE (ink.getRight(), 135.5f);
        EXPECT_GT (ink.getRight(), 131.0f) << captions[i];
        EXPECT_LT (ink.getY(), 3.0f) << "at the top of the area, not centred";
        // Pixel (2, 19) is expected to be the 0xffd1d1d1 background.
        EXPECT_EQ (painting.at (2, 19), 0xffd1d1d1u);
    }
}
