#pragma once

#include "KvCLAF_PopupMenuLook.h"

/** A flat menu box (root and scale menus, and the top bar's menus): the look's background with a darker bottom line. */
class KvZENTRA_CLAF_FlatComboBox : public KvCLAF_PopupMenuLook
{
public:
    KvZENTRA_CLAF_FlatComboBox() : KvCLAF_PopupMenuLook (0.01f) {}
    ~KvZENTRA_CLAF_FlatComboBox() override = default;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_FlatComboBox)
};
