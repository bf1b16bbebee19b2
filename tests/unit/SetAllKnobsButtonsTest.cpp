/*
 * Tests the row of seven set-all knob buttons. The fixture builds the row with a
 * RecordingButtonListener as its listener. The first test checks each button's name, tooltip, ID,
 * look-and-feel and toggle behaviour, then checks that clicks reach the listener in order. The
 * second test checks where the buttons sit at three sizes, including zero.
 */
#include <gtest/gtest.h>

#include "GuiRowTestSupport.h"
#include "gui/KvZENTRA_SetAllKnobsButtons.h"

using namespace kvz::rowtest;

namespace
{
    struct ArrowsFixture : ::testing::Test
    {
        RecordingButtonListener editor;
        KvZENTRA_SetAllKnobsButtons arrows { &editor };

        // Child index b is the button's position from left to right, which is the same order used
        // by the rows and xs tables below.
        juce::TextButton& button (int b)   { return *dynamic_cast<juce::TextButton*> (arrows.getChildComponent (b)); }
    };
}

TEST_F (ArrowsFixture, SevenNamedButtonsWithIdsAndTooltips)
{
    struct Row { const char* name; const char* tooltip; };
    const Row rows[] = { { "min", "Set All Knob Values Min" }, { "down", "Set All Knob Values -10%" },
                         { "left", "rotate step values left" }, { "c", "Set All Knob Values Center" },
                         { "right", "rotate step values right" }, { "up", "Set All Knob Values +10%" },
                         { "max", "Set All Knob Values Max" } };

    ASSERT_EQ (arrows.getNumChildComponents(), 7);
    EXPECT_TRUE (arrows.isOpaque());
    EXPECT_FALSE (arrows.isTimerRunning());

    for (int b = 0; b < 7; ++b)
    {
        auto& button = this->button (b);
        EXPECT_EQ (button.getName(), rows[b].name);
        EXPECT_EQ (button.getTooltip(), rows[b].tooltip);
        // IDs run from setall_row1_button0 to setall_row1_button6, so the listener can tell the
        // clicks apart by ID alone.
        EXPECT_EQ (button.getComponentID(), "setall_row1_button" + juce::String (b));
        EXPECT_TRUE (button.getButtonText().isEmpty());
        EXPECT_EQ (&button.getLookAndFeel(), &arrows.setAllKnobButtonLaf);
        EXPECT_FALSE (button.getClickingTogglesState());
        EXPECT_TRUE (button.isVisible());
    }

    // triggerClick only posts the click, so nothing reaches the listener until messages are
    // pumped. Clicking 6 before 0 shows that the recorded order follows the click order, not the
    // index order.
    button (6).triggerClick();
    button (0).triggerClick();
    kvz::guitest::pumpMessages();
    EXPECT_EQ (editor.clickedIDs, (juce::StringArray { "setall_row1_button6", "setall_row1_button0" }));
}

TEST_F (ArrowsFixture, Layout)
{
    struct Case { int w, h, bw; std::vector<int> xs; };
    // The expected x values match b × w / 7 rounded. For example, 4 × 139 / 7 ≈ 79.4 gives 79, and
    // 4 × 155 / 7 ≈ 88.6 gives 89. Every button takes the row's full height.
    for (const auto& c : { Case { 139, 18, 17, { 0, 20, 40, 60, 79, 99, 119 } },
                           Case { 155, 20, 19, { 0, 22, 44, 66, 89, 111, 133 } },
                           Case { 0, 0, 0, { 0, 0, 0, 0, 0, 0, 0 } } })
    {
        arrows.setSize (c.w, c.h);
        for (int b = 0; b < 7; ++b)
            EXPECT_EQ (button (b).getBounds(), juce::Rectangle<int> (c.xs[(size_t) b], 0, c.bw, c.h)) << c.w << " button " << b;
    }
}
