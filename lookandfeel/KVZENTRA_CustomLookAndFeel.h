#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The editor's default look: flat text buttons with "Robot Medium" captions, message boxes
    laid out and drawn as JUCE's V2 look does (characters the alert fonts lack in a system font),
    alert fonts sized from the alert button height.
    Installed as the process default, it is also the way every typeface name reaches the
    embedded fonts. */
class KVZENTRA_CustomLookAndFeel : public KvZENTRA_CLAF_Common
{
public:
    KVZENTRA_CustomLookAndFeel() = default;
    ~KVZENTRA_CustomLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVZENTRA_CustomLookAndFeel)
};
