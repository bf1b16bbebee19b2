/*
 * Draws a tab or grouped button as a rounded outline, filled with a vertical gradient and given a
 * light and a dark bevel stroke. Corners go square on any side where the button is connected.
 * Unlike the other looks here, it starts from the passed background colour and adjusts its
 * saturation for keyboard focus, its alpha for enablement and its contrast for press or hover.
 * Captions use this look's on text colour while toggled on and a fixed grey otherwise, and "<" and
 * ">" are drawn larger.
 */
#include "KvZENTRA_CLAF_TabButton.h"
#include "KvButtonTextBox.h"

namespace
{
    constexpr float focusedSaturation = 1.3f;
    constexpr float saturation = 0.9f;
    constexpr float enabledAlpha = 0.9f;
    constexpr float disabledAlpha = 0.5f;
    constexpr float downContrast = 0.2f;
    constexpr float hoverContrast = 0.1f;
    constexpr float cornerSize = 4.0f;
    constexpr float topBrighten = 0.05f;
    constexpr float bottomDarken = 0.1f;
    constexpr float bevelAlpha = 0.4f;
    constexpr juce::uint32 offTextColour = 0xffbbbbbb;
    constexpr float arrowFontHeightFraction = 0.68f;
    constexpr float fontHeightFraction = 0.6f;
    constexpr float minimumHorizontalScale = 0.5f;
}

KvZENTRA_CLAF_TabButton::~KvZENTRA_CLAF_TabButton() = default;

void KvZENTRA_CLAF_TabButton::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                    const juce::Colour& backgroundColour,
                                                    bool isMouseOver, bool isButtonDown)
{
    // Saturation is scaled by 1.3 when the button or one of its children has focus, and by 0.9
    // otherwise. Alpha is scaled by 0.9 when enabled and by 0.5 when disabled, so an opaque colour
    // on a disabled button is drawn at alpha 0.45.
    auto base = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? focusedSaturation : saturation)
                                .withMultipliedAlpha (button.isEnabled() ? enabledAlpha : disabledAlpha);

    // Press takes precedence over hover and pushes twice as far towards the contrasting colour.
    if (isButtonDown || isMouseOver)
        base = base.contrasting (isButtonDown ? downContrast : hoverContrast);

    // One pixel less than the size, with the outline starting at 0.5, keeps the one-pixel strokes
    // centred inside the button.
    const float width = (float) button.getWidth() - 1.0f;
    const float height = (float) button.getHeight() - 1.0f;

    // Returns before drawing anything when the button is one pixel or less in either direction.
    // This also keeps the bevel scale below from dividing by zero.
    if (width <= 0.0f || height <= 0.0f)
        return;

    const bool flatOnLeft = button.isConnectedOnLeft();
    const bool flatOnRight = button.isConnectedOnRight();
    const bool flatOnTop = button.isConnectedOnTop();
    const bool flatOnBottom = button.isConnectedOnBottom();

    juce::Path outline;
    // A corner stays rounded only when neither side that meets there is connected. Being connected
    // on the left squares both the top-left and the bottom-left corner.
    outline.addRoundedRectangle (0.5f, 0.5f, width, height, cornerSize, cornerSize,
                                 ! (flatOnLeft || flatOnTop), ! (flatOnRight || flatOnTop),
                                 ! (flatOnLeft || flatOnBottom), ! (flatOnRight || flatOnBottom));

    const float alpha = base.getFloatAlpha();
    const float brightness = base.getBrightness();

    g.setGradientFill (juce::ColourGradient::vertical (base.brighter (topBrighten), 0.0f,
                                                       base.darker (bottomDarken), height));
    g.fillPath (outline);

    g.setColour (juce::Colours::white.withAlpha (bevelAlpha * alpha * brightness * brightness));
    // Same shifted bevel as the step switch: with height 19, the top edge moves from 0.5 to about
    // 1.37 and the bottom edge from 19.5 to about 18.77.
    g.strokePath (outline, juce::PathStrokeType (1.0f),
                  juce::AffineTransform::translation (0.0f, 1.0f).scaled (1.0f, (height - 1.6f) / height));

    g.setColour (juce::Colours::black.withAlpha (bevelAlpha * alpha));
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

void KvZENTRA_CLAF_TabButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto text = button.getButtonText();
    // Only a caption that is exactly "<" or ">" counts as an arrow and gets the larger 0.68 share
    // of the height.
    const bool isArrow = text == ">" || text == "<";
    const float fraction = isArrow ? arrowFontHeightFraction : fontHeightFraction;

    // The on colour comes from this look's table, not from the button; the off colour is a fixed
    // grey.
    g.setColour (button.getToggleState() ? findColour (juce::TextButton::textColourOnId)
                                         : juce::Colour (offTextColour));
    KvButtonTextBox::drawCaption (g, button, text, makeFont ("Robot Bold", fraction * (float) button.getHeight()),
                                  minimumHorizontalScale);
}
