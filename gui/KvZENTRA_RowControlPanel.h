#pragma once

#include "KvZENTRA_GuiCommon.h"
#include "KvZENTRA_PanelMenu.h"
#include "KvZENTRA_SeqDirPanel.h"

/**
    The row control bar at the left of the row panel: the direction selector on top and the
    speed, step-size and start-step menus below it, all bound to row 1's parameters.
*/
class KvZENTRA_RowControlPanel : public KvZENTRA_GuiCommon
{
public:
    /** The button listener is taken for the row panel's call; nothing in the bar reports to it. */
    KvZENTRA_RowControlPanel (juce::AudioProcessorValueTreeState& state, juce::Button::Listener* buttonListener);
    ~KvZENTRA_RowControlPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void handleAsyncUpdate() override {}

private:
    std::unique_ptr<KvZENTRA_SeqDirPanel> seqDirPanel;
    juce::OwnedArray<KvZENTRA_PanelMenu> panelMenus;
    int panelMode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_RowControlPanel)
};
