/*
 * Draws a framed toggle key from the button's colour IDs: a rounded face in the button colour, an
 * inset key, and a one-pixel frame. While off, the key and frame take the face colour, so the
 * button looks flat. While on, the key takes the on colour and the frame takes the on text colour
 * at reduced alpha. The caption colour also follows the toggle state, and hover and press are
 * ignored.
 */
#include "KvZENTRA_CLAF_SlaveButton.h"
#include "KvButtonTextBox.h"

namespace
{
    constexpr float outerCornerSize = 0.4f;
    constexpr float keyCornerSize = 1.5f;
    constexpr int minimumInset = 2;
    constexpr float insetFraction = 0.05f;
    constexpr juce::uint8 onFrameAlpha = 0xb3;
    constexpr float fontHeightFraction = 0.61f;
    constexpr float minimumHorizontalScale = 0.1f;
}

KvZENTRA_CLAF_SlaveButton::~KvZENTRA_CLAF_SlaveButton() = default;

void KvZENTRA_CLAF_SlaveButton::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                      const juce::Colour&, bool, bool)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    const bool on = button.getToggleState();
    const auto face = button.findColour (juce::TextButton::buttonColourId);

    g.setColour (face);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), outerCornerSize);

    // The inset is 5 percent of the width, at least two pixels, on all four sides: 80 by 24 gives
    // 4 and a 72 by 16 key.
    const int inset = juce::jmax (minimumInset, (int) (insetFraction * (float) w));
    g.setColour (on ? button.findColour (juce::TextButton::buttonOnColourId) : face);
    g.fillRoundedRectangle (juce::Rectangle<int> (inset, inset, juce::jmax (0, w - 2 * inset),
                                                  juce::jmax (0, h - 2 * inset)).toFloat(),
                            keyCornerSize);

    // withAlpha replaces the alpha, so the frame is 0xb3 of 255, about 70 percent opaque, whatever
    // alpha the text colour has.
    g.setColour (on ? button.findColour (juce::TextButton::textColourOnId).withAlpha (onFrameAlpha) : face);
    g.drawRect (button.getLocalBounds(), 1);
}

void KvZENTRA_CLAF_SlaveButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Uses the on text colour while toggled on, matching the lit key, and the off text colour
    // otherwise.
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    KvButtonTextBox::drawCaption (g, button, button.getButtonText(),
                                  makeFont ("Robot Bold", fontHeightFraction * (float) button.getHeight()),
                                  minimumHorizontalScale);
}
