/*
 * Draws the Tie and Mute step switches as flat boxes. The fill depends only on the toggle state,
 * and a frame is added while hovered. The caption colour is taken from this look's on or off text
 * colour, and KvButtonTextBox::drawCaption draws it.
 */
#include "KvZENTRA_CLAF_TieMuteButton.h"
#include "KvButtonTextBox.h"

namespace
{
    constexpr juce::uint32 onFaceColour = 0xddffffff;
    constexpr juce::uint32 offFaceColour = 0xff393939;
    constexpr juce::uint32 onHoverFrameColour = 0xcc000000;
    constexpr juce::uint32 offHoverFrameColour = 0xccffffff;
    constexpr float hoverFrameWidthFraction = 0.03f;
    constexpr float fontHeightFraction = 0.83f;
    constexpr float minimumHorizontalScale = 0.0f; // JUCE's default squeeze (0.7)
}

KvZENTRA_CLAF_TieMuteButton::~KvZENTRA_CLAF_TieMuteButton() = default;

void KvZENTRA_CLAF_TieMuteButton::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                        const juce::Colour&, bool isMouseOver, bool)
{
    const bool on = button.getToggleState();
    g.fillAll (juce::Colour (on ? onFaceColour : offFaceColour));

    // The frame is 3% of the width, truncated. A 30-pixel button gets 0 and no frame, while a
    // 40-pixel button gets a 1-pixel frame.
    const int frameWidth = (int) (hoverFrameWidthFraction * (float) button.getWidth());

    if (isMouseOver && frameWidth > 0)
    {
        // The frame colour is picked to stand out against the face of the current state.
        g.setColour (juce::Colour (on ? onHoverFrameColour : offHoverFrameColour));
        g.drawRect (button.getLocalBounds().toFloat(), (float) frameWidth);
    }
}

void KvZENTRA_CLAF_TieMuteButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // This is the look's own findColour, so a text colour set on the button has no effect.
    g.setColour (findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                     : juce::TextButton::textColourOffId));

    const auto font = makeFont ("Robot Medium", fontHeightFraction * (float) button.getHeight());
    KvButtonTextBox::drawCaption (g, button, button.getButtonText(), font, minimumHorizontalScale);
}
