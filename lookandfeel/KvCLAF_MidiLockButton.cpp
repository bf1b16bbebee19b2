/*
 * Draws the lock key in layers. First an outer rounded fill in the button's colour with a
 * near-black rim. Then an inner rounded area, lit in buttonOnColourId only while toggled on and
 * darkened on hover. A 1-pixel square frame goes on last. The caption is drawn over the whole
 * button in the button's text colour for its toggle state.
 */
#include "KvCLAF_MidiLockButton.h"

namespace
{
    // Corner sizes are in pixels, as the fillRoundedRectangle calls use them.
    constexpr float outerCorner = 0.4f, innerCorner = 0.9f;
    constexpr juce::uint32 rimColour = 0xff030303;
    constexpr float hoverDarkening = 0.12f;
    constexpr float insetXOfWidth = 0.05f, insetYOfHeight = 0.1f;
    constexpr int minimumInset = 2;
    constexpr juce::uint8 frameAlpha = 0xb3;
    constexpr float fontOfHeight = 0.78f;
}

void KvCLAF_MidiLockButton::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                  bool isMouseOverButton, bool)
{
    const auto w = button.getWidth(), h = button.getHeight();
    const auto bounds = button.getLocalBounds().toFloat();
    const auto on = button.getToggleState();
    const auto offColour = button.findColour (juce::TextButton::buttonColourId);

    g.setColour (offColour);
    g.fillRoundedRectangle (bounds, outerCorner);
    g.setColour (juce::Colour (rimColour));
    g.drawRoundedRectangle (bounds, outerCorner, 1.0f);

    // When off, the inner area takes the outer fill colour and so does not show; hover only
    // changes a button that is on.
    auto inner = offColour;
    if (on)
    {
        inner = button.findColour (juce::TextButton::buttonOnColourId);
        if (isMouseOverButton)
            inner = inner.darker (hoverDarkening);
    }

    // The insets are 5% of the width and 10% of the height, at least 2 pixels each. With w = 60
    // and h = 24 this gives ix 3 and iy 2 (2.4 truncated), an inner area 54 × 20.
    const auto ix = juce::jmax (minimumInset, (int) (insetXOfWidth * (float) w));
    const auto iy = juce::jmax (minimumInset, (int) (insetYOfHeight * (float) h));
    g.setColour (inner);
    // jmax keeps the inner size at zero or more on buttons smaller than twice the inset.
    g.fillRoundedRectangle (juce::Rectangle<int> (ix, iy, juce::jmax (0, w - 2 * ix), juce::jmax (0, h - 2 * iy)).toFloat(),
                            innerCorner);

    // When on, the frame uses the on text colour at alpha 0xb3; when off, it uses the fill colour
    // and blends into the key.
    g.setColour (on ? button.findColour (juce::TextButton::textColourOnId).withAlpha (frameAlpha) : offColour);
    g.drawRect (button.getLocalBounds(), 1);
}

void KvCLAF_MidiLockButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (makeFont ("Robot Bold", fontOfHeight * (float) button.getHeight()));
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    // Fitted on one line over the whole button, squeezed to as little as 30% of its width.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 0.3f);
}
