/*
 * Draws a pill-shaped ON/OFF switch. The track is filled first, then a knob in its right half when
 * the switch is on and its left half when off. The caption goes in the half the knob leaves free.
 * getTextButtonFont is shared by the caption and by getTextButtonWidthToFitText, so the measured
 * and drawn sizes agree.
 */
#include "kvCLAF_OnOffSwitch.h"

namespace
{
    constexpr juce::uint32 trackColour = 0xff222222, knobColour = 0xffdcdcdc, captionColour = 0xffeeeeee;
    constexpr float fontOfHeight = 0.6f, maximumFontHeight = 15.0f;
    constexpr float knobInsetOfHeight = 0.1f;
}

void kvCLAF_OnOffSwitch::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();
    // A corner radius of half the height rounds the ends fully.
    const auto corner = bounds.getHeight() * 0.5f;
    g.setColour (juce::Colour (trackColour));
    g.fillRoundedRectangle (bounds, corner);

    // The knob is inset by 10% of the height on every side and then takes half the remaining
    // width. A 60×20 switch gives a 56×16 inner box and a 28×16 knob, which starts at x = 30 when
    // on.
    auto knob = bounds.reduced (knobInsetOfHeight * bounds.getHeight());
    knob = button.getToggleState() ? knob.removeFromRight (knob.getWidth() * 0.5f) : knob.removeFromLeft (knob.getWidth() * 0.5f);
    g.setColour (juce::Colour (knobColour));
    g.fillRoundedRectangle (knob, knob.getHeight() * 0.5f);
}

juce::Font kvCLAF_OnOffSwitch::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font is 60% of the height, capped at 15. A 20-pixel button gets 12, and a 30-pixel
    // button gets 15.
    return makeFont ("Robot Medium", juce::jmin (fontOfHeight * (float) buttonHeight, maximumFontHeight));
}

void kvCLAF_OnOffSwitch::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The caption sits in the half the knob leaves free.
    auto area = button.getLocalBounds();
    const auto on = button.getToggleState();
    area = on ? area.removeFromLeft (area.getWidth() / 2) : area.removeFromRight (area.getWidth() / 2);

    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (juce::Colour (captionColour));
    // The caption is always "ON" or "OFF" from the toggle state. The button's own text is not
    // drawn.
    g.drawFittedText (on ? "ON" : "OFF", area, juce::Justification::centred, 1, 0.5f);
}

int kvCLAF_OnOffSwitch::getTextButtonWidthToFitText (juce::TextButton& button, int buttonHeight)
{
    // The width is the button text's width plus one button height. Text 30 pixels wide on a
    // 20-pixel button gives 50.
    return getTextButtonFont (button, buttonHeight).getStringWidth (button.getButtonText()) + buttonHeight;
}
