/*
 * Draws a framed key whose colours all come from the button's colour IDs: a rounded outer face in
 * the button colour, an inset key in the on colour, and the caption in the on text colour. While a
 * mouse button is held, the key takes the frame colour and the caption the off text colour, so the
 * face goes flat. Toggle state, hover and the passed flags play no part.
 */
#include "KvZENTRA_CLAF_ReTrigButton.h"
#include "KvButtonTextBox.h"

namespace
{
    constexpr float outerCornerSize = 0.4f;
    constexpr float keyCornerSize = 1.5f;
    constexpr int minimumInset = 2;
    constexpr double insetFraction = 0.05;
    constexpr float fontHeightFraction = 0.61f;
    constexpr float minimumHorizontalScale = 0.1f;
}

KvZENTRA_CLAF_ReTrigButton::~KvZENTRA_CLAF_ReTrigButton() = default;

void KvZENTRA_CLAF_ReTrigButton::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                       const juce::Colour&, bool, bool)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    const auto frame = button.findColour (juce::TextButton::buttonColourId);

    g.setColour (frame);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), outerCornerSize);

    // Held for as long as the mouse button is down, even when dragged off the button.
    g.setColour (button.isMouseButtonDown() ? frame : button.findColour (juce::TextButton::buttonOnColourId));

    // The inset is 5 percent of the width, at least two pixels, and it is used on all four sides.
    // A 60 by 20 button keeps a 3 pixel border and a 54 by 14 key.
    const int inset = juce::jmax (minimumInset, (int) ((double) w * insetFraction));
    g.fillRoundedRectangle (juce::Rectangle<int> (inset, inset, juce::jmax (0, w - 2 * inset),
                                                  juce::jmax (0, h - 2 * inset)).toFloat(),
                            keyCornerSize);
}

void KvZENTRA_CLAF_ReTrigButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The text colour inverts together with the key, so the caption stays readable on the dark
    // held face.
    g.setColour (button.findColour (button.isMouseButtonDown() ? juce::TextButton::textColourOffId
                                                               : juce::TextButton::textColourOnId));

    // Font height tracks the button height: 0.61 × 20 is about 12.2.
    const auto font = makeFont ("Robot Bold", (float) button.getHeight() * fontHeightFraction);
    KvButtonTextBox::drawCaption (g, button, button.getButtonText(), font, minimumHorizontalScale);
}
