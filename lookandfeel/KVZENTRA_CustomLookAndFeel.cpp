/*
 * Implements the editor's default look. Text buttons are filled flat with their on or off colour,
 * and their captions are drawn through KvButtonTextBox. Alert windows are built by LookAndFeel_V2
 * and drawn through KvFallbackText. All three alert fonts scale from the alert button height.
 */
#include "KVZENTRA_CustomLookAndFeel.h"
#include "KvFallbackText.h"
#include "KvButtonTextBox.h"

namespace
{
    constexpr float buttonFontHeightFraction = 0.75f;
    constexpr float minimumHorizontalScale = 0.0f; // JUCE's default squeeze (0.7)
    constexpr int alertButtonHeight = 28;
    constexpr float alertTitleFraction = 0.4f;
    constexpr float alertMessageFraction = 0.7f;
    constexpr float alertTextFraction = 0.5f;
}

KVZENTRA_CustomLookAndFeel::~KVZENTRA_CustomLookAndFeel() = default;

// The colour, highlight and down flags are ignored, so hovering or pressing never changes the
// background; only the toggle state picks the colour.
void KVZENTRA_CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                       const juce::Colour&, bool, bool)
{
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                            : juce::TextButton::buttonColourId));
    g.fillRect (button.getLocalBounds());
}

void KVZENTRA_CustomLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The look's own text colours, not the button's; a disabled button is not dimmed.
    g.setColour (findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                     : juce::TextButton::textColourOffId));
    // The caption font is 0.75 of the button height: a 24-pixel button gets 18.
    KvButtonTextBox::drawCaption (g, button, button.getButtonText(),
                                  makeFont ("Robot Medium", buttonFontHeightFraction * (float) button.getHeight()),
                                  minimumHorizontalScale);
}

juce::AlertWindow* KVZENTRA_CustomLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                                  const juce::String& button1, const juce::String& button2,
                                                                  const juce::String& button3, juce::MessageBoxIconType iconType,
                                                                  int numButtons, juce::Component* associatedComponent)
{
    // The qualified call runs LookAndFeel_V2's version directly, skipping any override in the
    // classes in between.
    return LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3,
                                              iconType, numButtons, associatedComponent);
}

void KVZENTRA_CustomLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                               const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    KvFallbackText::drawAlertBox (*this, g, alert, textArea, textLayout);
}

int KVZENTRA_CustomLookAndFeel::getAlertBoxWindowFlags()
{
    // The only flags are a taskbar entry and a drop shadow.
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
}

int KVZENTRA_CustomLookAndFeel::getAlertWindowButtonHeight()
{
    // This height drives the three fonts below: 28 gives a title of 11.2, a message of 19.6 and
    // other text of 14.
    return alertButtonHeight;
}

juce::Font KVZENTRA_CustomLookAndFeel::getAlertWindowTitleFont()
{
    // These fonts go through the virtual getAlertWindowButtonHeight, so a subclass that changes
    // the height rescales them too.
    return makeFont ("Robot Medium", alertTitleFraction * (float) getAlertWindowButtonHeight());
}

juce::Font KVZENTRA_CustomLookAndFeel::getAlertWindowMessageFont()
{
    return makeFont ("Robot Medium", alertMessageFraction * (float) getAlertWindowButtonHeight());
}

juce::Font KVZENTRA_CustomLookAndFeel::getAlertWindowFont()
{
    return makeFont ("Robot Medium", alertTextFraction * (float) getAlertWindowButtonHeight());
}
