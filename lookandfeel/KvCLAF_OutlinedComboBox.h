#pragma once

#include "KvCLAF_PopupMenuLook.h"

/** An outlined menu box (the retrigger note menu): the look's background with a 1-pixel outline in the look's outline colour. */
class KvCLAF_OutlinedComboBox : public KvCLAF_PopupMenuLook
{
public:
    KvCLAF_OutlinedComboBox() : KvCLAF_PopupMenuLook (0.01f) {}
    ~KvCLAF_OutlinedComboBox() override = default;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvCLAF_OutlinedComboBox)
};
