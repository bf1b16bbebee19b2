#pragma once

#include "KvCLAF_PopupMenuLook.h"

/** A flat menu box with an inner box (row control bar and MIDI tab menus). */
class KvZENTRA_CLAF_FlatComboBox2 : public KvCLAF_PopupMenuLook
{
public:
    KvZENTRA_CLAF_FlatComboBox2() : KvCLAF_PopupMenuLook (0.01f) {}
    ~KvZENTRA_CLAF_FlatComboBox2() override = default;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_FlatComboBox2)
};
