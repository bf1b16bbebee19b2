/*
 * Places the row panel across the top and a two-page tabbed component under it. The pages are
 * created and owned here, and the tabs are told not to delete them. The caller's int picks the tab
 * opened at construction. A 200 ms timer then posts an async update that copies the open tab's
 * index back into that int, so the int must outlive the panel. resized sizes everything by
 * fractions of the panel's height and width.
 */
#include "KvZENTRA_free_ModePanel.h"

namespace
{
    namespace Layout
    {
        // Fractions of height (top, below the row, tab-bar depth) or of width (sides); the initial
        // depth holds only until the first resized.
        constexpr float topMargin = 0.0064f;
        constexpr float spaceBelowRow = 0.351f;
        constexpr float sideMargin = 0.004f;
        constexpr float tabBarDepth = 0.058f;
        constexpr int tabsBottomGap = 10;
        constexpr int initialTabBarDepth = 30;
    }

    // Rounds to the nearest pixel: near (0.351f, 600) is roundToInt (210.6), so 211.
    int near (float fraction, int size)    { return juce::roundToInt (fraction * (float) size); }
}

KvZENTRA_free_ModePanel::KvZENTRA_free_ModePanel (juce::AudioProcessorValueTreeState& state,
                                                  juce::Slider::Listener* sliderListener,
                                                  juce::Button::Listener* buttonListener,
                                                  juce::ComboBox::Listener* comboBoxListener,
                                                  const std::atomic<int>* currentSteps,
                                                  int* selectedTab,
                                                  const std::atomic<int>* knobRangeSetting,
                                                  juce::Value guiWidth,
                                                  int midiTransposeCentreNote,
                                                  const std::atomic<int>* retriggerNotes,
                                                  const std::atomic<int>* baseMidiNote,
                                                  juce::Value rootNoteValue,
                                                  juce::Value scaleValue)
    : selectedTabIndex (selectedTab)
{
    row1Panel = std::make_unique<KvZENTRA_Row1PanelMain> (state, sliderListener, buttonListener, knobRangeSetting,
                                                          baseMidiNote, currentSteps, guiWidth, rootNoteValue, scaleValue);
    addAndMakeVisible (*row1Panel);

    seqSettingsPanel = std::make_unique<KvZENTRA_SeqRowSettingsPanel> (state);
    // baseMidiNote must not be null: its value is read here, once.
    midiSettingPanel = std::make_unique<KvZENTRA_MidiSettingPanel> (state, comboBoxListener, midiTransposeCentreNote,
                                                                    retriggerNotes, baseMidiNote->load());

    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtBottom);
    tabs->setLookAndFeel (&tabPanelLaf);
    // The false keeps the tabs from deleting the pages; the destructor resets them instead.
    tabs->addTab ("SEQ Settings", panelBackgroundColour, seqSettingsPanel.get(), false);
    tabs->addTab ("Midi", panelBackgroundColour, midiSettingPanel.get(), false);
    tabs->setTabBarDepth (Layout::initialTabBarDepth);
    tabs->getTabbedButtonBar().setCurrentTabIndex (*selectedTabIndex, true);
    addAndMakeVisible (*tabs);

    setOpaque (true);
    juce::MultiTimer::startTimer (tabMemoryTimer, tabMemoryIntervalMs);
}

KvZENTRA_free_ModePanel::~KvZENTRA_free_ModePanel()
{
    // With the timer stopped and any posted update dropped, handleAsyncUpdate cannot run on the
    // tabs after they are destroyed below.
    cancelPendingUpdate();
    juce::MultiTimer::stopTimer (tabMemoryTimer);

    // The tabs only show the two panels; they go first, so nothing shows a deleted panel.
    tabs.reset();
    row1Panel.reset();
    midiSettingPanel.reset();
    seqSettingsPanel.reset();
}

void KvZENTRA_free_ModePanel::paint (juce::Graphics& g)
{
    g.fillAll (modePanelBackgroundColour);
}

void KvZENTRA_free_ModePanel::resized()
{
    const int w = getWidth(), h = getHeight();

    // The clamps keep every size non-negative: h = 600 and w = 800 give top 4, below 211 and sides
    // of 3, so the row is 794 by 385.
    const int top = juce::jmin (near (Layout::topMargin, h), h);
    const int below = juce::jmin (near (Layout::spaceBelowRow, h), h - top);
    const int left = juce::jmin (near (Layout::sideMargin, w), w);
    const int right = juce::jmin (near (Layout::sideMargin, w), w - left);
    const int width = w - left - right;

    row1Panel->setBounds (left, top, width, h - top - below);

    const int rowBottom = row1Panel->getBottom();
    // That row ends at 389, so the tabs get 600 - 10 - 389 = 201 px and a bar depth of near
    // (0.058f, 600) = 35.
    tabs->setBounds (left, rowBottom + 1, width, juce::jmax (0, h - Layout::tabsBottomGap - rowBottom));
    tabs->setTabBarDepth (near (Layout::tabBarDepth, h));
}

void KvZENTRA_free_ModePanel::timerCallback (int timerID)
{
    if (timerID != tabMemoryTimer)
        return;

    // Cancelling before triggering keeps at most one update pending.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void KvZENTRA_free_ModePanel::handleAsyncUpdate()
{
    const int current = tabs->getCurrentTabIndex();

    // The int is written only when the open tab differs from it.
    if (current != *selectedTabIndex)
        *selectedTabIndex = current;
}
