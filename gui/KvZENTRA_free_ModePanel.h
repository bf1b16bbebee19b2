#pragma once

#include "KvZENTRA_GuiCommon.h"
#include "KvZENTRA_MidiSettingPanel.h"
#include "KvZENTRA_Row1PanelMain.h"
#include "KvZENTRA_SeqRowSettingsPanel.h"

/**
    The body of the window below the top bar: the row panel above, and under it the tabs
    "SEQ Settings" and "Midi", which it owns (the tabbed component only shows them).

    The open tab is kept in the processor's int, so a window opened again on the same
    instance shows the tab that was open last.
*/
class KvZENTRA_free_ModePanel : public KvZENTRA_GuiCommon,
                                public juce::MultiTimer
{
public:
    static constexpr int tabMemoryTimer = 1;
    static constexpr int tabMemoryIntervalMs = 200;
    static constexpr int seqSettingsTab = 0;
    static constexpr int midiTab = 1;

    KvZENTRA_free_ModePanel (juce::AudioProcessorValueTreeState& state,
                             juce::Slider::Listener* sliderListener,
                             juce::Button::Listener* buttonListener,
                             juce::ComboBox::Listener* comboBoxListener,
                             const std::atomic<int>* currentSteps,
                             int* selectedTabIndex,
                             const std::atomic<int>* knobRangeSetting,
                             juce::Value guiWidth,
                             int midiTransposeCentreNote,
                             const std::atomic<int>* retriggerNotes,
                             const std::atomic<int>* baseMidiNote,
                             juce::Value rootNoteValue,
                             juce::Value scaleValue);
    ~KvZENTRA_free_ModePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void handleAsyncUpdate() override;

    using KvZENTRA_GuiCommon::timerCallback;
    void timerCallback (int timerID) override;

    std::unique_ptr<KvZENTRA_Row1PanelMain> row1Panel;
    std::unique_ptr<juce::TabbedComponent> tabs;
    std::unique_ptr<KvZENTRA_SeqRowSettingsPanel> seqSettingsPanel;
    std::unique_ptr<KvZENTRA_MidiSettingPanel> midiSettingPanel;

private:
    int* selectedTabIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_free_ModePanel)
};
