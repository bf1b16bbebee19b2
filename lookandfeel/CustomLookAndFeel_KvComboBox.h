#pragma once

#include "KvCLAF_PopupMenuLook.h"

/** A shaded rounded menu box; owned by every panel, carried by no control of this edition. */
class CustomLookAndFeel_KvComboBox : public KvCLAF_PopupMenuLook
{
public:
    CustomLookAndFeel_KvComboBox() : KvCLAF_PopupMenuLook (0.1f) {}
    ~CustomLookAndFeel_KvComboBox() override = default;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel_KvComboBox)
};
