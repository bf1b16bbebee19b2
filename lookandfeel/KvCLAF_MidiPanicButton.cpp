/*
 * Draws the panic key as a dark rounded rectangle covered by a face that stops short of the
 * bottom, so the uncovered strip reads as an edge. The face switches to buttonOnColourId while
 * pressed. The caption is centred in the face area, in the look's own text colours.
 */
#include "KvCLAF_MidiPanicButton.h"

namespace
{
    constexpr float corner = 1.0f;
    constexpr juce::uint32 edgeColour = 0xff2b2b2b;
    constexpr float edgeOfHeight = 0.03f;
    constexpr int minimumEdge = 2;
    constexpr float fontOfHeight = 0.7f;

    // The edge is 3% of the height, at least 2 pixels and never more than the height: h = 30 gives
    // 2 (0.9 truncates to 0), h = 100 gives 3, and h = 1 gives 1.
    int bottomEdge (int h)
    {
        return juce::jmin (h, juce::jmax (minimumEdge, (int) (edgeOfHeight * (float) h)));
    }
}

void KvCLAF_MidiPanicButton::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                   bool, bool isButtonDown)
{
    const auto w = button.getWidth(), h = button.getHeight();

    g.setColour (juce::Colour (edgeColour));
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), corner);

    g.setColour (button.findColour (isButtonDown ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId));
    g.fillRoundedRectangle (juce::Rectangle<int> (0, 0, w, h - bottomEdge (h)).toFloat(), corner);
}

void KvCLAF_MidiPanicButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = button.getWidth(), h = button.getHeight();

    // The text colours are the look's own, so only the look's owner can change them.
    g.setFont (makeFont ("Robot Bold", fontOfHeight * (float) h));
    // The caption colour follows the button's live mouse state, not the isButtonDown argument,
    // which this method ignores.
    g.setColour (findColour (button.isMouseButtonDown() ? juce::TextButton::textColourOnId
                                                        : juce::TextButton::textColourOffId));
    // The text area leaves out the bottom edge, so the caption is centred on the face.
    g.drawFittedText (button.getButtonText(), 0, 0, w, h - bottomEdge (h), juce::Justification::centred, 1, 0.5f);
}
