/*
 * Checks the sequence-direction panel: a slider that fills the panel and is bound to the
 * "zentra_row1_seqdir" parameter, lying beneath six display-only buttons, one for each direction 0
 * to 5. The buttons take no mouse clicks, so presses, drags, double-clicks and wheel notches all
 * reach the slider, which must follow the buttons' columns. A 100 ms timer lights the button of
 * the direction in force. refresh() stands in for one timer tick plus the asynchronous update it
 * triggers, so the lit state can be checked without a message loop.
 */
#include <gtest/gtest.h>

#include "GuiRowTestSupport.h"
#include "gui/KvZENTRA_SeqDirPanel.h"

using namespace kvz::guitest;
using namespace kvz::rowtest;

namespace
{
    const juce::String dirId = "zentra_row1_seqdir";

    struct SeqDirFixture : ::testing::Test
    {
        ProcessorFixture f;
        KvZENTRA_SeqDirPanel panel { f.tree() };

        SeqDirFixture() { panel.setSize (215, 28); }

        juce::Slider& slider()                 { return *dynamic_cast<juce::Slider*> (panel.getChildComponent (0)); }
        // Child 0 is the slider and children 1 to 6 are the buttons, so button i is child 1 + i.
        juce::TextButton& button (int i)       { return *dynamic_cast<juce::TextButton*> (panel.getChildComponent (1 + i)); }

        int litButton()
        {
            // Returns -1 when no button is lit, the index when exactly one is, and 99 when more
            // than one is, so lighting two buttons fails any comparison with a real index.
            int lit = -1;
            for (int i = 0; i < 6; ++i)
                if (button (i).getToggleState())
                    lit = lit == -1 ? i : 99;
            return lit;
        }

        void refresh()
        {
            // The callback only requests an update; handleUpdateNowIfNeeded delivers it at once,
            // as the message loop would.
            panel.timerCallback();
            panel.handleUpdateNowIfNeeded();
        }
    };
}

TEST_F (SeqDirFixture, SliderUnderSixDisplayButtons)
{
    ASSERT_EQ (panel.getNumChildComponents(), 7);
    auto* s = dynamic_cast<KvZENTRA_SeqDirPanel::SnapSlider*> (panel.getChildComponent (0));
    ASSERT_NE (s, nullptr) << "the slider is the first child, beneath the buttons";
    EXPECT_EQ (s->getName(), "multiButtonSlider");
    EXPECT_EQ (&s->getLookAndFeel(), &panel.ctrlSliderLaf);
    EXPECT_EQ (s->getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (s->getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (s->getTooltip(), "Seq Dir");
    EXPECT_EQ (s->getMinimum(), 0.0);
    EXPECT_EQ (s->getMaximum(), 6.0);
    // A double-click returns the slider to direction 0, ">", which the double-click test confirms.
    EXPECT_EQ (s->getDoubleClickReturnValue(), 0.0);
    EXPECT_TRUE (s->isVisible());

    const char* texts[] = { ">", "<", "><1", "><2", "R1", "R2" };
    for (int i = 0; i < 6; ++i)
    {
        auto& b = button (i);
        EXPECT_EQ (b.getName(), "Seq Dir Buttons");
        EXPECT_EQ (b.getButtonText(), texts[i]);
        EXPECT_EQ (&b.getLookAndFeel(), &panel.flatButton2Laf);
        bool self = true, children = true;
        b.getInterceptsMouseClicks (self, children);
        // With both flags off, every press passes through to the slider beneath.
        EXPECT_FALSE (self || children);
        EXPECT_EQ (b.getRadioGroupId(), 0);
        EXPECT_TRUE (b.getComponentID().isEmpty());
        EXPECT_TRUE (b.getTooltip().isEmpty());
        EXPECT_FALSE (b.getToggleState()) << "nothing is lit before the first refresh";
    }

    EXPECT_TRUE (panel.isOpaque());
    // With one tick every 100 ms, the repaint test counts 100 ticks as ten seconds.
    EXPECT_EQ (panel.getTimerInterval(), 100);
}

TEST_F (SeqDirFixture, Layout)
{
    // Buttons sit at y 1 with height h − 2 and start at x 1. At 215 wide the first five buttons
    // take 35 px and the last takes 38, ending at 214, one short of the edge; at 188 wide all six
    // take 31 and the last ends at 187. The 2×2 and 6×10 cases show that tiny panels give zero- or
    // one-pixel sizes, never negative ones.
    struct Case { int w, h; std::vector<int> xs, widths; int buttonH; };
    for (const auto& c : { Case { 215, 28, { 1, 36, 71, 106, 141, 176 }, { 35, 35, 35, 35, 35, 38 }, 26 },
                           Case { 188, 22, { 1, 32, 63, 94, 125, 156 }, { 31, 31, 31, 31, 31, 31 }, 20 },
                           Case { 2, 2, { 1, 1, 1, 1, 1, 1 }, { 0, 0, 0, 0, 0, 0 }, 0 },
                           Case { 6, 10, { 1, 2, 3, 4, 5, 6 }, { 1, 1, 1, 1, 1, 0 }, 8 } })
    {
        panel.setSize (c.w, c.h);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (button (i).getBounds(), juce::Rectangle<int> (c.xs[(size_t) i], 1, c.widths[(size_t) i], c.buttonH))
                << c.w << "x" << c.h << " button " << i;
        // The slider covers the whole panel at every size, so any press lands on it.
        EXPECT_EQ (slider().getBounds(), panel.getLocalBounds());
    }
}

TEST (SeqDirSnap, WheelAndCodeValuesFloorToADirection)
{
    struct Case { double in, out; };
    // Values are floored and held within 0 to 5: -1 gives 0, 4.999 gives 4, and both the slider's
    // maximum of 6 and 9 give 5.
    for (auto c : { Case { -1.0, 0 }, Case { 0.99, 0 }, Case { 1.0, 1 }, Case { 2.5, 2 }, Case { 4.999, 4 },
                    Case { 5.0, 5 }, Case { 6.0, 5 }, Case { 9.0, 5 } })
        EXPECT_EQ (KvZENTRA_SeqDirPanel::SnapSlider::snapDirection (c.in), c.out) << c.in;
}

// JUCE's own mapping runs from 9 px in to 9 px short of the right end in sixths of 197 px,
// beside the buttons' columns of 35 px from x 1: a press inside "R1" used to set "R2".
TEST_F (SeqDirFixture, PressSelectsTheButtonUnderThePointer)
{
    struct Case { float x; int direction; };
    // The edges follow the 35-pixel button columns that start at x 1: 35.9 is still direction 0
    // and 36 is 1, 71 begins 2, and 176 begins 5.
    for (auto c : { Case { 175.0f, 4 }, Case { 38.0f, 1 }, Case { 0.0f, 0 }, Case { 35.9f, 0 }, Case { 36.0f, 1 },
                    Case { 12.0f, 0 }, Case { 70.5f, 1 }, Case { 71.0f, 2 }, Case { 140.0f, 3 }, Case { 176.0f, 5 },
                    Case { 214.0f, 5 } })
    {
        // Each case starts from a direction other than the expected one, so a press that changed
        // nothing would fail.
        f.setRawSilently (dirId, c.direction == 3 ? 0.0f : 3.0f);
        click (slider(), c.x, 14.0f);
        EXPECT_EQ (f.raw (dirId), (float) c.direction) << "press at x " << c.x;
    }
}

TEST_F (SeqDirFixture, DragFollowsTheColumnsAndStopsAtTheEnds)
{
    std::vector<float> seen;
    slider().onValueChange = [&] { seen.push_back ((float) slider().getValue()); };

    pressAndDrag (slider(), { 5.0f, 10.0f }, { { 50.0f, 10.0f }, { 90.0f, 10.0f }, { 120.0f, 10.0f },
                                               { 160.0f, 10.0f }, { 200.0f, 10.0f }, { 400.0f, 10.0f } });
    // The press at x 5 records nothing, the value already being 0; each later point crosses into
    // the next column once, and x 400 is held at 5, so each direction is seen exactly once.
    EXPECT_EQ (seen, (std::vector<float> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ (f.raw (dirId), 5.0f) << "past the right end";

    // A drag far past the left edge is held at 0.
    pressAndDrag (slider(), { 100.0f, 10.0f }, { { -60.0f, 10.0f } });
    EXPECT_EQ (f.raw (dirId), 0.0f) << "past the left end";
}

TEST_F (SeqDirFixture, DoubleClickGivesForwardAndEachWheelNotchMovesOneDirection)
{
    f.setRawSilently (dirId, 4.0f);
    // x 180 lies over "R2", yet the double-click return value wins.
    doubleClick (slider(), { 180.0f, 14.0f });
    EXPECT_EQ (f.raw (dirId), 0.0f);

    std::vector<float> seen;
    for (auto delta : { wheelNotch, wheelNotch, -wheelNotch, wheelNotch, wheelNotch, wheelNotch, wheelNotch, wheelNotch })
    {
        wheel (slider(), delta);
        seen.push_back (f.raw (dirId));
    }
    // The last notch, taken from 5, is held at 5.
    EXPECT_EQ (seen, (std::vector<float> { 1, 2, 1, 2, 3, 4, 5, 5 })) << "one notch is one direction, up or down";
}

TEST_F (SeqDirFixture, BindingBothWays)
{
    HostNotificationRecorder host (f.parameter (dirId));
    // x 110 lies in the fourth column, 106 to 141, which is direction 3.
    click (slider(), 110.0f, 14.0f);
    EXPECT_EQ (f.raw (dirId), 3.0f);
    EXPECT_EQ (host.values.size(), 1u);
    EXPECT_EQ (host.valuesInsideGesture, 1) << "the host hears the press inside a gesture";
    EXPECT_EQ (host.gestureDepth, 0);

    // A write from code moves the slider too.
    f.setRawSilently (dirId, 2.0f);
    EXPECT_EQ (slider().getValue(), 2.0);
    EXPECT_EQ (host.values.size(), 1u) << "a program write is not sent back to the host";
}

TEST_F (SeqDirFixture, RefreshLightsTheDirectionThatPlaysOnly)
{
    struct Case { float raw; int lit; };
    int previous = -1;
    // previous holds the button lit after the last refresh, so each case also checks that nothing
    // changes before the refresh. 2.9995 already lights 3 while 2.6 and 2.4 light 2, and 6.0,
    // beyond the buttons, lights none.
    for (auto c : { Case { 0.0f, 0 }, Case { 2.6f, 2 }, Case { 2.9995f, 3 }, Case { 2.4f, 2 }, Case { 5.0f, 5 }, Case { 6.0f, -1 }, Case { 1.0f, 1 } })
    {
        f.setRawSilently (dirId, c.raw);
        EXPECT_EQ (litButton(), previous) << "the buttons wait for the refresh";
        refresh();
        EXPECT_EQ (litButton(), c.lit) << "raw " << c.raw;
        previous = c.lit;
    }
}

TEST_F (SeqDirFixture, RefreshRepaintsOnlyTheButtonsThatChanged)
{
    // JUCE ignores repaint requests from a hidden component, so the panel is made visible before
    // repaints are counted.
    panel.setVisible (true);
    ScopedRepaintCounter repaints (panel);
    // The first refresh may light the starting direction, so its repaint is cleared before the
    // quiet ticks are counted.
    refresh();
    repaints.reset();

    for (int tick = 0; tick < 100; ++tick)
        refresh();
    EXPECT_EQ (repaints.count(), 0) << "ten seconds of ticks without a change";

    // Direction 0 is lit before this write, so the change puts out button 0 and lights button 3.
    f.setRawSilently (dirId, 3.0f);
    repaints.reset();
    refresh();
    EXPECT_EQ (repaints.count(), 2) << "the button put out and the one lit";
    EXPECT_EQ (repaints.area(), button (0).getBounds().getUnion (button (3).getBounds()));
}
