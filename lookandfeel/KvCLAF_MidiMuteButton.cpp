/*
 * The mute key in fixed colours that ignore the button's colour ids: four fills chosen by toggle
 * state and hover, a black 1-pixel outline, and a caption that is dark while on and grey while
 * off.
 */
#include "KvCLAF_MidiMuteButton.h"

namespace
{
    constexpr juce::uint32 onFill = 0xffcccccc, onHoverFill = 0xffd0d0d0;
    constexpr juce::uint32 offFill = 0xff161616, offHoverFill = 0xff2b2b2b;
    constexpr juce::uint32 outlineColour = 0xff000000;
    constexpr juce::uint32 onText = 0xff121212, offText = 0xff9f9f9f;
    constexpr float fontOfHeight = 0.72f;
}

void KvCLAF_MidiMuteButton::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                  bool isMouseOverButton, bool)
{
    const auto on = button.getToggleState();
    // Fills the whole button; the backgroundColour passed in goes unused.
    g.fillAll (juce::Colour (on ? (isMouseOverButton ? onHoverFill : onFill)
                                : (isMouseOverButton ? offHoverFill : offFill)));
    g.setColour (juce::Colour (outlineColour));
    g.drawRect (button.getLocalBounds(), 1);
}

void KvCLAF_MidiMuteButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The font height is cut to a whole pixel: h = 25 gives 18 rather than 18.0 plus a fraction.
    const auto font = makeFont ("Robot Medium", (float) (int) (fontOfHeight * (float) button.getHeight()));
    g.setColour (juce::Colour (button.getToggleState() ? onText : offText));
    drawIndentedButtonText (g, button, font, font, juce::Justification::centred);
}
