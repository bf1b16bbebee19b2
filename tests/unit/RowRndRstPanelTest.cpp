/*
 * Checks a strip of seven columns, each holding a randomise and a clear button, against a
 * recording listener: its child structure, IDs and look, how clicks are forwarded, its layout at
 * two sizes, and what the strip and a column paint. The fixture reaches columns and buttons by
 * child index. Every test therefore relies on column j being the strip's j-th child and, within a
 * column, on child 0 being the "R" button and child 1 the "C" button.
 */
#include <gtest/gtest.h>

#include "GuiRowTestSupport.h"
#include "LafTestSupport.h"
#include "gui/KvZENTRA_Row1_RndRstPanel.h"

using namespace kvz::rowtest;

namespace
{
    struct RndRstFixture : ::testing::Test
    {
        RecordingButtonListener editor;
        KvZENTRA_Row1_RndRstPanel strip { &editor };

        KvZENTRA_RowControlPanel_RndRstButton& column (int j)
        {
            // Relies on child j being a column; the structure test asserts seven children before
            // reaching in.
            return *dynamic_cast<KvZENTRA_RowControlPanel_RndRstButton*> (strip.getChildComponent (j));
        }
        juce::TextButton& button (int j, int i)   { return *dynamic_cast<juce::TextButton*> (column (j).getChildComponent (i)); }
    };
}

TEST_F (RndRstFixture, SevenColumnsOfRandomiseAndClear)
{
    // Column order, used to build each expected ID: column 5, button 1 gives
    // "seqmode2_rndrstrow_tie_rst".
    const char* kinds[] = { "note", "oct", "velo", "gate", "prob", "tie", "mute" };
    ASSERT_EQ (strip.getNumChildComponents(), 7);
    EXPECT_TRUE (strip.isOpaque());
    EXPECT_FALSE (strip.isTimerRunning());

    for (int j = 0; j < 7; ++j)
    {
        auto& c = column (j);
        EXPECT_TRUE (c.isVisible() && c.isOpaque());
        EXPECT_FALSE (c.isTimerRunning());
        ASSERT_EQ (c.getNumChildComponents(), 2);

        for (int i = 0; i < 2; ++i)
        {
            auto& b = button (j, i);
            EXPECT_EQ (b.getName(), "RndRst Button");
            EXPECT_EQ (b.getButtonText(), i == 0 ? "R" : "C");
            EXPECT_EQ (b.getComponentID(), juce::String ("seqmode2_rndrstrow_") + kinds[j] + (i == 0 ? "_rnd" : "_rst"));
            EXPECT_EQ (&b.getLookAndFeel(), &c.panelRndRstButtonLaf);
            EXPECT_FALSE (b.getClickingTogglesState());
            EXPECT_TRUE (b.getTooltip().isEmpty());
            EXPECT_TRUE (b.isVisible());
        }
    }
}

TEST_F (RndRstFixture, EachClickReachesTheEditorOnce)
{
    strip.setSize (188, 62);
    // JUCE's triggerClick delivers the click asynchronously, so the listener sees both clicks, in
    // click order, only once the messages are pumped.
    button (5, 1).triggerClick();
    button (0, 0).triggerClick();
    kvz::guitest::pumpMessages();
    EXPECT_EQ (editor.clickedIDs, (juce::StringArray { "seqmode2_rndrstrow_tie_rst", "seqmode2_rndrstrow_note_rnd" }));
    // A clear button stays untoggled after it is clicked.
    EXPECT_FALSE (button (5, 1).getToggleState());
}

TEST_F (RndRstFixture, Layout)
{
    // columnSize carries each column's y, width and height, with x taken from xs; r and c are the
    // two buttons' bounds inside a column. At 188 wide the columns step by 27 px, at 209 wide by
    // 29 px.
    struct Case { int w, h; std::vector<int> xs; juce::Rectangle<int> columnSize, r, c; };
    for (const auto& k : { Case { 188, 62, { 3, 30, 57, 84, 111, 138, 165 }, { 0, 3, 24, 56 }, { 1, 20, 22, 16 }, { 1, 39, 22, 16 } },
                           Case { 209, 69, { 3, 32, 61, 90, 119, 148, 177 }, { 0, 3, 26, 62 }, { 1, 22, 24, 17 }, { 1, 43, 24, 17 } } })
    {
        strip.setSize (k.w, k.h);
        for (int j = 0; j < 7; ++j)
        {
            EXPECT_EQ (column (j).getBounds(), k.columnSize.withX (k.xs[(size_t) j])) << k.w << " column " << j;
            EXPECT_EQ (button (j, 0).getBounds(), k.r);
            EXPECT_EQ (button (j, 1).getBounds(), k.c);
        }
    }
    strip.setSize (188, 62);
    // Column 6 starts at 165, and adding its 24-pixel width gives 189, one past the 188-pixel
    // strip.
    EXPECT_EQ (column (6).getRight(), 189) << "the last column reaches a pixel past the strip";

    // A column too narrow for its buttons leaves them zero wide rather than negative; a button
    // normally spans the column's width less two, 22 of 24.
    column (0).setSize (1, 56);
    EXPECT_EQ (button (0, 0).getWidth(), 0);
}

TEST_F (RndRstFixture, PaintsTopLineAndCaptions)
{
    kvz::laftest::DefaultLookScope look;
    strip.setSize (188, 62);

    const auto image = kvz::laftest::paintComponent (strip);
    // The top row has one dark colour across the whole width, and the pixel at (1, 1) has a
    // lighter one.
    for (int x : { 0, 2, 100, 187 })
        EXPECT_EQ (kvz::laftest::argbAt (image, x, 0), 0xff363636u) << x;
    EXPECT_EQ (kvz::laftest::argbAt (image, 1, 1), 0xffd1d1d1u);

    // Column 3's own painting, without its buttons, must be a single glyph.
    auto painting = paintOwnOnly (column (3));
    ASSERT_EQ (painting.glyphs.size(), 1u) << "one caption letter, nothing else";
    EXPECT_FLOAT_EQ (painting.glyphs[0].font.getHeight(), 11.2f);
    EXPECT_EQ (painting.glyphs[0].colour.getARGB(), 0xff383838u);
    const auto ink = painting.inkBounds();
    // The glyph's ink stays within the column's width, between x 2 and 22, and ends between y 11
    // and 14.5.
    EXPECT_GE (ink.getX(), 2.0f);
    EXPECT_LE (ink.getRight(), 22.0f);
    EXPECT_LE (ink.getBottom(), 14.5f) << "caption sits at the bottom of its 14-pixel area";
    EXPECT_GT (ink.getBottom(), 11.0f);
}
