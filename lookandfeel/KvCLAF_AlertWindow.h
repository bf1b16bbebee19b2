#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** Message boxes laid out and drawn as JUCE's V2 look does, with the window's fonts (characters
    they lack in a system font); owned by every panel and by the editor, set on nothing in this edition. */
class KvCLAF_AlertWindow : public KvZENTRA_CLAF_Common
{
public:
    KvCLAF_AlertWindow() = default;
    ~KvCLAF_AlertWindow() override = default;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvCLAF_AlertWindow)
};
