/*
 * Draws a slide switch: a pill-shaped track 0.3 of the button wide in the middle, with a round
 * knob in its right half when toggled on and its left half when off. The button text is split at
 * its first space into a left caption and a right caption, drawn in the side areas beside the
 * track. getTextButtonFont, capped at 15, serves both the drawing and the fit-width measurement,
 * so the measured text and the drawn text use the same font.
 */
#include "KvZENTRA_CLAF_LfoRateSyncButton.h"

namespace
{
    constexpr juce::uint32 trackColour = 0xff191919, knobColour = 0xffdcdcdc, captionColour = 0xffeeeeee;
    constexpr float fontOfHeight = 0.6f, maximumFontHeight = 15.0f;
    constexpr float trackOfWidth = 0.3f, knobInsetOfHeight = 0.1f;
}

void KvZENTRA_CLAF_LfoRateSyncButton::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    auto bounds = button.getLocalBounds().toFloat();
    const auto trackWidth = bounds.getWidth() * trackOfWidth;
    // For a 100 x 20 button the track is 30 wide, from x 35 to 65, and its corner radius of half
    // the height rounds the ends fully.
    auto track = bounds.withSizeKeepingCentre (trackWidth, bounds.getHeight());
    g.setColour (juce::Colour (trackColour));
    g.fillRoundedRectangle (track, track.getHeight() * 0.5f);

    // The inset is 0.1 of the track height on every side (2 pixels for a 30 x 20 track, leaving 26
    // x 16), and the half taken is 13 x 16, so the knob is an ellipse unless those sizes match.
    auto knob = track.reduced (knobInsetOfHeight * track.getHeight());
    knob = button.getToggleState() ? knob.removeFromRight (knob.getWidth() * 0.5f) : knob.removeFromLeft (knob.getWidth() * 0.5f);
    g.setColour (juce::Colour (knobColour));
    g.fillEllipse (knob);
}

juce::Font KvZENTRA_CLAF_LfoRateSyncButton::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font is 0.6 of the height, so any button taller than 25 stays at 15.
    return makeFont ("Robot Medium", juce::jmin (fontOfHeight * (float) buttonHeight, maximumFontHeight));
}

void KvZENTRA_CLAF_LfoRateSyncButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto text = button.getButtonText();
    auto area = button.getLocalBounds();
    // Each side area is (1 - 0.3) / 2 = 0.35 of the width, 35 for a width of 100, so it meets the
    // track's edge.
    const auto sideWidth = juce::roundToInt ((float) area.getWidth() * (1.0f - trackOfWidth) * 0.5f);

    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (juce::Colour (captionColour));
    // Text without a space is shown entirely on the left, and the right caption is empty.
    g.drawFittedText (text.upToFirstOccurrenceOf (" ", false, false), area.removeFromLeft (sideWidth),
                      juce::Justification::centred, 1, 0.5f);
    g.drawFittedText (text.fromFirstOccurrenceOf (" ", false, false), area.removeFromRight (sideWidth),
                      juce::Justification::centred, 1, 0.5f);
}

int KvZENTRA_CLAF_LfoRateSyncButton::getTextButtonWidthToFitText (juce::TextButton& button, int buttonHeight)
{
    // Adds one button height of padding to the width of the whole text, space included, measured
    // in the same capped font.
    return getTextButtonFont (button, buttonHeight).getStringWidth (button.getButtonText()) + buttonHeight;
}
