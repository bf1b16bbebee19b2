/*
 * Checks the mode panel of an opened editor: the row panel is laid out above the tabs, the panel
 * holds a settings tab and a MIDI tab, and the chosen tab is remembered in the processor. The
 * tab-memory timer callback posts an asynchronous write of the tab index to the processor. The
 * next opening of the window restores that index, and a write still pending when the window closes
 * is dropped.
 */
#include "EditorTestSupport.h"
#include <gtest/gtest.h>

using kvz::editortest::EditorFixture;
using Rect = juce::Rectangle<int>;

TEST (ModePanel, LaysOutTheRowPanelAboveTheTabs)
{
    struct Case { int width, height; Rect row, tabs; int tabBarDepth; };
    // At 1126 x 389 both areas are inset 5 at the sides (1126 - 10 = 1116), the row takes y 2 to
    // 252, the tabs start one pixel lower at 253 and end at 380; at 4 x 3 the insets collapse to 0
    // and the tabs get no height and no tab bar, with no negative size.
    const Case cases[] = {
        { 1126, 389, { 5, 2, 1116, 250 }, { 5, 253, 1116, 127 }, 23 },
        { 1252, 432, { 5, 3, 1242, 277 }, { 5, 281, 1242, 142 }, 25 },
        { 4, 3, { 0, 0, 4, 2 }, { 0, 3, 4, 0 }, 0 },
    };

    EditorFixture f;
    f.open();
    auto& panel = f.modePanel();

    for (const auto& c : cases)
    {
        panel.setSize (c.width, c.height);
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        EXPECT_EQ (panel.row1Panel->getBounds(), c.row);
        EXPECT_EQ (panel.tabs->getBounds(), c.tabs);
        EXPECT_EQ (panel.tabs->getTabBarDepth(), c.tabBarDepth);
    }
}

TEST (ModePanel, HoldsTheTwoTabsItOwns)
{
    EditorFixture f;
    f.open();
    auto& panel = f.modePanel();
    auto& tabs = *panel.tabs;

    // Stops here on a wrong count, so the per-index checks below never ask for a tab that is not
    // there.
    ASSERT_EQ (tabs.getNumTabs(), 2);
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "SEQ Settings", "Midi" }));
    EXPECT_EQ (tabs.getTabContentComponent (0), panel.seqSettingsPanel.get());
    EXPECT_EQ (tabs.getTabContentComponent (1), panel.midiSettingPanel.get());
    EXPECT_EQ (tabs.getTabBackgroundColour (0).getARGB(), 0xffd1d1d1u);
    EXPECT_EQ (tabs.getTabBackgroundColour (1).getARGB(), 0xffd1d1d1u);
    EXPECT_EQ (tabs.getOrientation(), juce::TabbedButtonBar::TabsAtBottom);
    EXPECT_EQ (&tabs.getLookAndFeel(), &panel.tabPanelLaf);
    EXPECT_EQ (panel.row1Panel->getParentComponent(), &panel);
    EXPECT_TRUE (panel.isOpaque());

    const auto image = kvz::laftest::paintComponent (panel);
    // x 1 lies left of the 5-pixel inset, so the pixel is painted by the panel itself and not by
    // the tabs' own background.
    EXPECT_EQ (image.getPixelAt (1, panel.getHeight() / 2).getARGB(), 0xff232323u);
}

TEST (ModePanel, ReopensOnTheTabThatWasOpen)
{
    EditorFixture f;
    EXPECT_EQ (f.processor.selectedTabIndex, 0);
    f.open();
    EXPECT_EQ (f.modePanel().tabs->getCurrentTabIndex(), 0) << "a new instance opens \"SEQ Settings\"";

    f.modePanel().tabs->setCurrentTabIndex (1);
    // Calls the timer callback directly instead of waiting for the timer; it only posts the write,
    // so the processor keeps 0 until the messages are pumped.
    f.modePanel().timerCallback (KvZENTRA_free_ModePanel::tabMemoryTimer);
    EXPECT_EQ (f.processor.selectedTabIndex, 0) << "written by the asynchronous update";
    kvz::guitest::pumpMessages();
    EXPECT_EQ (f.processor.selectedTabIndex, 1);

    f.close();
    // Reopening builds a new panel from the processor's index, so tab 1 is current and its MIDI
    // content is the visible one.
    f.open();
    EXPECT_EQ (f.modePanel().tabs->getCurrentTabIndex(), 1);
    EXPECT_TRUE (f.modePanel().midiSettingPanel->isVisible());

    // A switch whose update is still pending when the window closes is not kept.
    f.modePanel().tabs->setCurrentTabIndex (0);
    f.modePanel().timerCallback (KvZENTRA_free_ModePanel::tabMemoryTimer);
    f.close();
    // The write posted before closing does not change the stored index, so it stays 1.
    kvz::guitest::pumpMessages();
    EXPECT_EQ (f.processor.selectedTabIndex, 1);
}
