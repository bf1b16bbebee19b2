#pragma once

#include "KvParameterAttachments.h"
#include "KvZENTRA_GuiCommon.h"

/**
    A captioned drop-down of the row control bar: "Speed :", "Step Size :" or "Start Step :"
    on the left, a combo box bound to the row's parameter in the right half.
*/
class KvZENTRA_PanelMenu : public KvZENTRA_GuiCommon
{
public:
    enum MenuIndex { speedMenu = 0, stepSizeMenu = 1, startStepMenu = 2, numMenus = 3 };

    KvZENTRA_PanelMenu (juce::AudioProcessorValueTreeState& state, const juce::String& caption, int menuIndex);
    ~KvZENTRA_PanelMenu() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The parameter a menu is bound to. */
    static juce::String parameterIdFor (int menuIndex);

    /** The item texts of a menu; item n (from 1) stands for the raw value n - 1. */
    static juce::StringArray itemTextsFor (int menuIndex);

private:
    juce::String caption;
    std::unique_ptr<juce::ComboBox> comboBox;
    std::unique_ptr<KvComboBoxAttachment> comboBoxAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_PanelMenu)
};
