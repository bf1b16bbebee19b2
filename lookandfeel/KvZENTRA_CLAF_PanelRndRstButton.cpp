/*
 * Paints a button as a dark frame with a lighter rounded key inset by a share of its size, and
 * draws its caption centred in a bold font scaled to the button height. Both methods read the
 * state the button reports rather than the highlight and down flags they are passed. The colour
 * argument and all colour IDs are ignored, and every colour is one of the constants below. While
 * pressed, the key takes the frame colour and the text turns light, so the button reads as one
 * dark block with a light letter.
 */
#include "KvZENTRA_CLAF_PanelRndRstButton.h"

namespace
{
    constexpr juce::uint32 frameColour = 0xff121212;
    constexpr juce::uint32 restKeyColour = 0xffd5d5d5;
    constexpr juce::uint32 hoverKeyColour = 0xffb1b1b1;
    constexpr juce::uint32 downKeyColour = 0xff121212;
    constexpr juce::uint32 textColour = 0xff121212;
    constexpr juce::uint32 downTextColour = 0xffbbbbbb;
    constexpr int minimumInset = 2;
    constexpr float insetXFraction = 0.05f;
    constexpr float insetYFraction = 0.08f;
    constexpr float keyCornerSize = 1.0f;
    constexpr float fontHeightFraction = 0.7f;
    constexpr float minimumHorizontalScale = 0.3f;
}

KvZENTRA_CLAF_PanelRndRstButton::~KvZENTRA_CLAF_PanelRndRstButton() = default;

void KvZENTRA_CLAF_PanelRndRstButton::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                            const juce::Colour&, bool, bool)
{
    const int w = button.getWidth();
    const int h = button.getHeight();

    g.fillAll (juce::Colour (frameColour));

    // Each inset is a share of its own side, never below two pixels: a 100 by 25 button gives ix =
    // 5 and iy = max(2, 2) = 2.
    const int ix = juce::jmax (minimumInset, (int) ((float) w * insetXFraction));
    const int iy = juce::jmax (minimumInset, (int) ((float) h * insetYFraction));

    juce::uint32 key = restKeyColour;

    // Pressed is tested first, so a held button under the mouse shows the pressed colour and not
    // the hover colour.
    if (button.getState() == juce::Button::buttonDown)
        key = downKeyColour;
    else if (button.isMouseOver (false))
        key = hoverKeyColour;

    g.setColour (juce::Colour (key));
    // Sizes are clamped at zero, so a button narrower than twice its inset draws an empty key and
    // not a negative rectangle.
    g.fillRoundedRectangle (juce::Rectangle<int> (ix, iy, juce::jmax (0, w - 2 * ix), juce::jmax (0, h - 2 * iy)).toFloat(),
                            keyCornerSize);
}

void KvZENTRA_CLAF_PanelRndRstButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const bool down = button.getState() == juce::Button::buttonDown;

    // Font height follows the button height, e.g. 0.7 × 20 = 14, and the text may be narrowed to
    // 30 percent of its width to fit on one line.
    g.setFont (makeFont ("Robot Bold", (float) button.getHeight() * fontHeightFraction));
    g.setColour (juce::Colour (down ? downTextColour : textColour));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1,
                      minimumHorizontalScale);
}
