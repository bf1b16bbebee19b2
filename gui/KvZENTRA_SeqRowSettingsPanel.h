#pragma once

#include "KvZENTRA_SeqRowSettingPanelUnit.h"

/** The content of the tab "SEQ Settings": the row's settings unit on the left, the right
    part of the tab left empty. */
class KvZENTRA_SeqRowSettingsPanel : public KvZENTRA_GuiCommon
{
public:
    explicit KvZENTRA_SeqRowSettingsPanel (juce::AudioProcessorValueTreeState& state);
    ~KvZENTRA_SeqRowSettingsPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::OwnedArray<KvZENTRA_SeqRowSettingPanelUnit> settingUnits;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_SeqRowSettingsPanel)
};
