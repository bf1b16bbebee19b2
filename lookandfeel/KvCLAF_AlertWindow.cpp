/*
 * Alert-window look: window creation and layout come straight from LookAndFeel_V2, the box is
 * drawn through KvFallbackText, and every font is sized from one fixed button height.
 */
#include "KvCLAF_AlertWindow.h"
#include "KvFallbackText.h"

namespace
{
    // All three fonts are fractions of buttonHeight: at 28 the title is 11.2, the message 22.4 and
    // the buttons 14.
    constexpr int buttonHeight = 28;
    constexpr float titleOfButton = 0.4f, messageOfButton = 0.8f, buttonFontOfButton = 0.5f;
}

juce::AlertWindow* KvCLAF_AlertWindow::createAlertWindow (const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2,
                                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                                          int numButtons, juce::Component* associatedComponent)
{
    // The qualified call uses LookAndFeel_V2's version directly and skips any override between it
    // and this class.
    return juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3,
                                                    iconType, numButtons, associatedComponent);
}

void KvCLAF_AlertWindow::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                       const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    // Passes this look in, so the box's drawing can use the font overrides below.
    KvFallbackText::drawAlertBox (*this, g, alert, textArea, textLayout);
}

int KvCLAF_AlertWindow::getAlertBoxWindowFlags()
{
    // Only these two flags are set: the window shows on the taskbar and casts a drop shadow.
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
}

int KvCLAF_AlertWindow::getAlertWindowButtonHeight()
{
    return buttonHeight;
}

juce::Font KvCLAF_AlertWindow::getAlertWindowTitleFont()
{
    // The button height is read through the virtual getter, so a subclass that changes it also
    // rescales all three fonts.
    return makeFont ("Robot Bold", titleOfButton * (float) getAlertWindowButtonHeight());
}

juce::Font KvCLAF_AlertWindow::getAlertWindowMessageFont()
{
    return makeFont ("Robot Bold", messageOfButton * (float) getAlertWindowButtonHeight());
}

juce::Font KvCLAF_AlertWindow::getAlertWindowFont()
{
    return makeFont ("Robot Bold", buttonFontOfButton * (float) getAlertWindowButtonHeight());
}
