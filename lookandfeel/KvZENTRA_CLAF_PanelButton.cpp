/*
 * Draws panel buttons as a black rounded face. When a button is toggled on, the same outline
 * shrunk to 90% about its centre is filled light, which leaves a black border around a lit key.
 * The caption is drawn through KvButtonTextBox::drawCaption in a bold font 83% of the height,
 * coloured from the look's textColourOnId when on and a fixed grey when off.
 */
#include "KvZENTRA_CLAF_PanelButton.h"
#include "KvButtonTextBox.h"

namespace
{
    constexpr juce::uint32 faceColour = 0xff000000;
    constexpr juce::uint32 onKeyColour = 0xffcfcfcf;
    constexpr juce::uint32 offTextColour = 0xff777777;
    constexpr float cornerSize = 2.0f;
    constexpr float onKeyScale = 0.9f;
    constexpr float fontHeightFraction = 0.83f;
    constexpr float minimumHorizontalScale = 0.0f; // JUCE's default squeeze (0.7)
}

KvZENTRA_CLAF_PanelButton::~KvZENTRA_CLAF_PanelButton() = default;

void KvZENTRA_CLAF_PanelButton::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                      const juce::Colour&, bool, bool)
{
    const int w = button.getWidth();
    const int h = button.getHeight();

    juce::Path shape;
    shape.addRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, cornerSize);

    g.setColour (juce::Colour (faceColour));
    g.fillPath (shape);

    if (button.getToggleState())
    {
        // The centre uses integer halving: for a 41 x 20 button it is (20, 10), so the lit face
        // runs from x 2 to 38.9 and its corner radius shrinks to 1.8.
        shape.applyTransform (juce::AffineTransform::scale (onKeyScale, onKeyScale, (float) (w / 2), (float) (h / 2)));
        g.setColour (juce::Colour (onKeyColour));
        g.fillPath (shape);
    }
}

void KvZENTRA_CLAF_PanelButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The on colour is looked up on the look, not the button; the off colour is fixed.
    g.setColour (button.getToggleState() ? findColour (juce::TextButton::textColourOnId)
                                         : juce::Colour (offTextColour));
    // The font height is not truncated: a 20-pixel button gives 16.6.
    KvButtonTextBox::drawCaption (g, button, button.getButtonText(),
                                  makeFont ("Robot Bold", fontHeightFraction * (float) button.getHeight()),
                                  minimumHorizontalScale);
}
