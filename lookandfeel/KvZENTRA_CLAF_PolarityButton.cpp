/*
 * Draws a two-position sign switch: a dark ground, then a light thumb over the left half while off
 * and over the right half while on, then "+" centred in the left half and "-" in the right. The
 * two text colours swap with the toggle state, so the sign under the thumb is dark and the other
 * sign is light. Hover, press and the passed colour are ignored. getThumbBounds is static and
 * depends only on the size and toggle state.
 */
#include "KvZENTRA_CLAF_PolarityButton.h"

namespace
{
    constexpr juce::uint32 groundColour = 0xff202020;
    constexpr juce::uint32 thumbColour = 0xffdddddd;
    constexpr juce::uint32 signOnThumbColour = 0xff121212;
    constexpr juce::uint32 signOnGroundColour = 0xffcccccc;
    constexpr float marginFraction = 0.05f;
    constexpr float thumbGapFraction = 0.51f;
    constexpr float fontHeightFraction = 0.92f;
    constexpr float minimumHorizontalScale = 0.5f;
}

// The selected sign uses the dark thumb colour so it reads on the light thumb, and the unselected
// sign uses a light colour so it reads on the dark ground.
KvZENTRA_CLAF_PolarityButton::KvZENTRA_CLAF_PolarityButton()
    : selectedSignColour (signOnThumbColour),
      unselectedSignColour (signOnGroundColour)
{
}

KvZENTRA_CLAF_PolarityButton::~KvZENTRA_CLAF_PolarityButton() = default;

juce::Rectangle<int> KvZENTRA_CLAF_PolarityButton::getThumbBounds (int width, int height, bool isOn) noexcept
{
    // The margin is 5 percent of the height, at least one pixel. The thumb keeps this margin at
    // the top and bottom, and also on the left while off.
    const int margin = juce::jmax ((int) (marginFraction * (float) height), 1);
    const int innerWidth = juce::jmax (width - 2 * margin, 0);
    const int innerHeight = juce::jmax (height - 2 * margin, 0);
    // The thumb width is the inner width less 51 percent of the full width, never negative. For 60
    // by 20: margin 1, inner width 58, gap 30, thumb 28, placed at x 1 while off or x 30 while on.
    const int thumbWidth = innerWidth - juce::jmin ((int) (thumbGapFraction * (float) width), innerWidth);
    const int thumbX = isOn ? (int) (0.5f * (float) width) : margin;

    return { thumbX, margin, thumbWidth, innerHeight };
}

void KvZENTRA_CLAF_PolarityButton::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                         const juce::Colour&, bool, bool)
{
    g.fillAll (juce::Colour (groundColour));

    g.setColour (juce::Colour (thumbColour));
    g.fillRect (getThumbBounds (button.getWidth(), button.getHeight(), button.getToggleState()));
}

void KvZENTRA_CLAF_PolarityButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    const bool on = button.getToggleState();

    // The left box takes the extra pixel on odd widths: w = 61 gives halfWidth 30 and leftWidth
    // 31.
    const int halfWidth = juce::jmin ((int) (0.5f * (float) w), w);
    const int leftWidth = w - halfWidth;

    // Font height is truncated to whole pixels: 0.92 × 20 = 18.4 becomes 18.
    g.setFont (makeFont ("Robot Bold", (float) (int) (fontHeightFraction * (float) h)));

    // While off, "+" lies under the thumb and takes the dark selected colour. While on, it takes
    // the light colour.
    g.setColour (on ? unselectedSignColour : selectedSignColour);
    g.drawFittedText ("+", 0, 0, leftWidth, h, juce::Justification::centred, 1, minimumHorizontalScale);

    // For odd widths this box reaches a pixel past the right edge; the clip trims it.
    g.setColour (on ? selectedSignColour : unselectedSignColour);
    g.drawFittedText ("-", leftWidth, 0, leftWidth, h, juce::Justification::centred, 1, minimumHorizontalScale);
}
