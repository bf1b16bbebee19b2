/*
 * Checks the MIDI retrigger panel and its one menu, which shows the first retrigger note. `build`
 * writes a stored note into `retriggerNotes[0]` and makes a fresh panel over that array. After
 * `pumpMessages`, a note in -1..127 selects its menu item, tells the editor once and is written to
 * the settings file. A note outside that range selects nothing and sends nothing. Other tests
 * cover the items and their ids, the look's colours, the static paint layout at two sizes against
 * the painted pixels and glyphs, and a zero-sized panel.
 */
#include <gtest/gtest.h>

#include "GuiTabTestSupport.h"
#include "LafTestSupport.h"
#include "gui/MidiReTriggerPanel.h"

using namespace kvz::guitest;

namespace
{
    class MidiReTrigger : public MidiSettingsFixture
    {
    protected:
        // Stores the note before building, so the panel's constructor reads it. Notifications left
        // from an earlier build are cleared, and assigning the new panel destroys the old one.
        MidiReTriggerPanel& build (int storedNote)
        {
            f.processor.retriggerNotes[0] = storedNote;
            editor.heard.clear();
            panel = std::make_unique<MidiReTriggerPanel> (&editor, f.processor.retriggerNotes.data());
            return *panel;
        }

        std::unique_ptr<MidiReTriggerPanel> panel;
    };
}

TEST_F (MidiReTrigger, MenuListsNoneThenTheNamesOfNotes0To127)
{
    auto& p = build (-1);
    auto& menu = *p.retriggerNoteMenu;

    pumpMessages();
    expectChildren (p, { { &menu, "Midi ReTrigger Midi Note", "midiReTrigger_assignedNote1", &p.outlinedComboBoxLaf, "---" } });
    EXPECT_TRUE (p.isOpaque());

    // 129 items: "---" plus one item for each note 0..127.
    ASSERT_EQ (menu.getNumItems(), 129);
    struct Item { int id; const char* text; };
    // An item's id is the note plus 2, and names count octaves from -1. So note 0 is id 2 "C-1",
    // note 12 is id 14 "C0", and note 60 is id 62 "C4".
    for (auto item : { Item { 1, "---" }, Item { 2, "C-1" }, Item { 3, "C#-1" }, Item { 13, "B-1" }, Item { 14, "C0" },
                       Item { 60, "A#3" }, Item { 62, "C4" }, Item { 121, "B8" }, Item { 122, "C9" }, Item { 129, "G9" } })
        EXPECT_EQ (menu.getItemText (menu.indexOfItemId (item.id)), item.text) << item.id;

    // Ids run from 1 to 129 without gaps, in item order.
    for (int i = 0; i < 129; ++i)
        ASSERT_EQ (menu.getItemId (i), i + 1);
}

TEST_F (MidiReTrigger, ShowsTheStoredNoteAndTellsTheEditorOnceAfterOpening)
{
    struct Case { int stored, id; const char* text; };
    for (auto c : { Case { -1, 1, "---" }, Case { 0, 2, "C-1" }, Case { 60, 62, "C4" }, Case { 127, 129, "G9" } })
    {
        auto& p = build (c.stored);
        // Nothing is heard right after building, because the notification arrives only once
        // messages are pumped.
        EXPECT_TRUE (editor.heard.isEmpty());

        pumpMessages();
        EXPECT_EQ (p.retriggerNoteMenu->getSelectedId(), c.id) << c.stored;
        EXPECT_EQ (p.retriggerNoteMenu->getText(), c.text) << c.stored;
        // Exactly one notification per build, carrying the menu's component ID.
        EXPECT_EQ (editor.heard.joinIntoString (","), "midiReTrigger_assignedNote1") << c.stored;
        EXPECT_EQ (f.processor.retriggerNotes[0].load(), c.stored);
        // The settings file receives the stored value, including -1 for "---".
        EXPECT_EQ (settingsFileValue ("midisettings_retriggernote1"), c.stored);
    }
}

// A stored note outside -1..127 (a settings file edited by hand or written by another
// version) used to leave the menu empty and make its notification store -2.
TEST_F (MidiReTrigger, StoredNoteOutsideTheMenuSelectsNothingAndStoresNothing)
{
    // Values just past both ends of -1..127 and values further out.
    for (int stored : { 128, 200, -2, -100 })
    {
        auto& p = build (stored);
        pumpMessages();
        // Id 0 means no selection. The processor keeps the out-of-range value unchanged.
        EXPECT_EQ (p.retriggerNoteMenu->getSelectedId(), 0) << stored;
        EXPECT_EQ (p.retriggerNoteMenu->getText(), "") << stored;
        EXPECT_TRUE (editor.heard.isEmpty()) << stored;
        EXPECT_EQ (f.processor.retriggerNotes[0].load(), stored);
    }
}

TEST_F (MidiReTrigger, MenuIsGreyTextOnDarkInsideAGreyOutline)
{
    auto& p = build (-1);
    auto& look = p.outlinedComboBoxLaf;
    EXPECT_EQ (look.findColour (juce::ComboBox::outlineColourId).getARGB(), 0xff606060u);
    EXPECT_EQ (look.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0xff202020u);
    EXPECT_EQ (look.findColour (juce::ComboBox::textColourId).getARGB(), 0xffcfcfcfu);
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xfedddddd);

    // Shown in its tab, the menu's text takes the look's text colour.
    juce::Component tab;
    tab.addAndMakeVisible (p);
    EXPECT_EQ (textLabelOf (*p.retriggerNoteMenu)->findColour (juce::Label::textColourId).getARGB(), 0xffcfcfcfu);
    tab.removeChildComponent (&p);
}

TEST_F (MidiReTrigger, PaintsHeadingBarAndCaptionAtTheWorkedExamples)
{
    // Paints with the default look for this test's duration, so glyph fonts and colours come from
    // the panel alone.
    kvz::laftest::DefaultLookScope look;

    struct Case
    {
        int w, h;
        juce::Rectangle<int> heading;
        int headingFont;
        juce::Rectangle<float> bar;
        juce::Rectangle<int> caption;
        int captionFont;
        juce::Rectangle<int> menu;
    };
    // In both rows the bar starts a few pixels below the heading and reaches the bottom (30 + 70 =
    // 100, 36 + 84 = 120). The caption ends near a third of the width: at 99 for width 300 and 113
    // for 340.
    const Case cases[] = {
        { 300, 100, { 0, 0, 300, 27 }, 22, { 0, 30, 300, 70 }, { 1, 38, 98, 22 }, 18, { 13, 62, 75, 26 } },
        { 340, 120, { 0, 0, 340, 32 }, 26, { 0, 36, 340, 84 }, { 1, 46, 112, 26 }, 21, { 15, 74, 85, 31 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.w);
        const auto layout = MidiReTriggerPanel::getPaintLayout (c.w, c.h);
        EXPECT_EQ (layout.heading, c.heading);
        EXPECT_EQ (layout.headingFontHeight, c.headingFont);
        EXPECT_EQ (layout.bar, c.bar);
        EXPECT_EQ (layout.caption, c.caption);
        EXPECT_EQ (layout.captionFontHeight, c.captionFont);

        auto& p = build (-1);
        p.setSize (c.w, c.h);
        EXPECT_EQ (p.retriggerNoteMenu->getBounds(), c.menu);

        // Paint the panel alone: its own drawing, not the menu's.
        p.retriggerNoteMenu->setVisible (false);
        const auto painting = kvz::laftest::paint (p);
        // Just below the heading at the right edge is background colour. Mid-bottom and near the
        // bar's top right are bar colour. The bar's top-left pixel differs because its corner is
        // rounded.
        EXPECT_EQ (painting.at (c.w - 1, c.heading.getBottom() + 1), 0xffd1d1d1u);   // between heading and bar
        EXPECT_EQ (painting.at (c.w / 2, c.h - 5), 0xff121212u);                      // the bar
        EXPECT_EQ (painting.at (c.w - 20, (int) c.bar.getY() + 4), 0xff121212u);
        EXPECT_NE (painting.at (0, (int) c.bar.getY()), 0xff121212u);                // its rounded corner

        juce::Array<float> headingHeights, captionHeights;
        for (const auto& g : painting.glyphs)
        {
            // Glyphs are sorted into heading and caption by colour. Each group must end up with
            // exactly one font height, the one in the case.
            if (g.colour.getARGB() == 0xff202020u)
                headingHeights.addIfNotAlreadyThere (g.font.getHeight());
            else if (g.colour.getARGB() == 0xffaaaaaau)
                captionHeights.addIfNotAlreadyThere (g.font.getHeight());
            EXPECT_EQ (g.font.getTypefaceName(), "Robot Medium");
            EXPECT_TRUE (g.font.isBold());
        }
        EXPECT_EQ (headingHeights, juce::Array<float> ((float) c.headingFont));
        EXPECT_EQ (captionHeights, juce::Array<float> ((float) c.captionFont));

        const auto ink = painting.inkBounds();
        EXPECT_GE (ink.getY(), 0.0f);
        EXPECT_LT (ink.getX(), (float) c.caption.getRight()); // the caption stands in the left third
        // At least 19 glyphs must be drawn: more than that string's length minus one.
        EXPECT_GT (painting.glyphs.size(), std::size_t (std::strlen ("Midi>>ReTriggerSEQ1") - 1));
    }
}

TEST_F (MidiReTrigger, ZeroSizedPanelPaintsNothingAndDoesNotFail)
{
    kvz::laftest::DefaultLookScope look;
    auto& p = build (-1);
    p.setSize (0, 0);
    // At zero size the menu's bounds collapse to an empty rectangle.
    EXPECT_EQ (p.retriggerNoteMenu->getBounds(), juce::Rectangle<int>());

    // Its own drawing code, handed a zero-sized area: no text, no failure.
    EXPECT_TRUE (kvz::laftest::paint (p).glyphs.empty());

    // In the tab: nothing of it shows.
    juce::Component tab;
    tab.setSize (20, 20);
    tab.addAndMakeVisible (p);
    const auto painting = kvz::laftest::paint (tab);
    tab.removeChildComponent (&p);
    EXPECT_TRUE (painting.glyphs.empty());
    // Every pixel of the 20×20 tab must stay fully transparent (0).
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ (painting.at (x, y), 0u) << x << "," << y;
}
