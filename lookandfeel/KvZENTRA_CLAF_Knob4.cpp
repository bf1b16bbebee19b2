/*
 * Draws the step note knob in layers: a track ring, a drop shadow, a body with two gradient
 * overlays, an inner rim, a light cap, a rotated bar pointer and the slider's name beneath.
 * updateGeometry computes the ring and body paths, the name area and the pointer size, and stores
 * them in members. drawRotarySlider reruns it only when the width it is given differs from
 * cachedWidth, which starts at 0, so a first paint at a non-zero width always builds the geometry.
 * The getters report what the last paint used.
 */
#include "KvZENTRA_CLAF_Knob4.h"

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // Geometry, as fractions of the knob's height or radius.
    constexpr float diameterOfHeight = 0.74f;
    constexpr float centreYOfHeight = 0.4f;
    constexpr float trackInner = 0.941f;
    constexpr float trackToBodyGap = 0.08f, bodyRimGap = 0.02f;
    constexpr float nameSideInsetOfDiameter = 0.2f, nameTopOfHeight = 0.75f, nameHeightOfHeight = 0.25f;
    constexpr float pointerLengthOfRadius = 0.17f, pointerWidthOfDiameter = 0.12f, pointerOuterOfRadius = 0.8f;

    // Shading.
    constexpr juce::uint32 trackColour = 0xff171717;
    constexpr juce::uint32 shadowColour = 0x7f000000;
    constexpr int shadowRadius = 4;
    constexpr float shadowInset = 0.03f, shadowOffsetX = 0.1f, shadowOffsetY = 0.15f;
    constexpr juce::uint32 bodyColour = 0xff2a2a2a;
    constexpr juce::uint32 radialInner = 0xb34d4d4d, radialOuter = 0xb3212121;
    constexpr juce::uint32 sheenLight = 0x19ffffff, sheenDark = 0x19000000;
    constexpr float rimInset = 0.07f, capInset = 0.09f;
    constexpr juce::uint32 capColour = 0xffa2a2a2;
    constexpr juce::uint32 pointerColour = 0xffffffff;
    constexpr juce::uint32 nameColour = 0xff303030;
    constexpr float nameFontOfArea = 0.91f;

    // Shrinks a rectangle by d on every side and clamps width and height at zero, so an over-large
    // inset gives an empty rectangle instead of a negative size.
    juce::Rectangle<float> insetBy (juce::Rectangle<float> r, float d)
    {
        return { r.getX() + d, r.getY() + d,
                 juce::jmax (0.0f, r.getWidth() - 2.0f * d), juce::jmax (0.0f, r.getHeight() - 2.0f * d) };
    }
}

// In JUCE's clockwise-from-twelve angles the track runs from 225 to 495 degrees, a 270-degree arc
// whose quarter-turn gap is centred on six o'clock.
KvZENTRA_CLAF_Knob4::KvZENTRA_CLAF_Knob4()
    : trackStartAngle (pi * 1.25f),
      trackEndAngle (pi * 2.75f),
      trackInnerProportion (trackInner)
{
}

KvZENTRA_CLAF_Knob4::~KvZENTRA_CLAF_Knob4() = default;

void KvZENTRA_CLAF_Knob4::updateGeometry (int x, int y, int width, int height, const juce::Slider& slider)
{
    cachedWidth = width;

    // The diameter is 0.74 of the height and the centre sits at 0.4 of the height, so for height
    // 100 at y 0 the radius is 37, the centre is at 40 and the circle spans 3 to 77.
    knobRadius = (float) height * diameterOfHeight * 0.5f;
    knobCentreX = (float) x + (float) width * 0.5f;
    knobCentreY = (float) y + (float) height * centreYOfHeight;
    knobArea = { knobCentreX - knobRadius, knobCentreY - knobRadius, 2.0f * knobRadius, 2.0f * knobRadius };

    trackPath.clear();
    trackPath.addPieSegment (knobArea, trackStartAngle, trackEndAngle, trackInnerProportion);
    trackPath.closeSubPath();

    // The arc passes through three and nine o'clock, so its bounds are the full diameter: 74 gives
    // s1 = 74 * 0.84 = 62.16 and a body diameter s2 = 62.16 * 0.96 = 59.67.
    const auto s = trackPath.getBounds().getWidth();
    const auto s1 = juce::jmax (0.0f, s - 2.0f * trackToBodyGap * s);
    const auto s2 = juce::jmax (0.0f, s1 - 2.0f * bodyRimGap * s1);
    bodyPath.clear();
    bodyPath.addEllipse (knobCentreX - s2 * 0.5f, knobCentreY - s2 * 0.5f, s2, s2);
    bodyBounds = bodyPath.getBounds();

    const auto sliderWidth = slider.getWidth(), sliderHeight = slider.getHeight();
    // The name area is in slider coordinates from x 0, inset by 0.2 of the knob diameter on each
    // side (74 gives 15), and spans 0.75 to 1.0 of the slider's own height, not the height passed
    // in.
    const auto t = juce::roundToInt (nameSideInsetOfDiameter * 2.0f * knobRadius);
    nameArea = { t, juce::roundToInt (nameTopOfHeight * (float) sliderHeight),
                 juce::jmax (0, sliderWidth - 2 * t), juce::roundToInt (nameHeightOfHeight * (float) sliderHeight) };

    // With radius 37 the pointer is 6.29 long and 8.88 wide.
    pointerLength = knobRadius * pointerLengthOfRadius;
    pointerWidth = 2.0f * knobRadius * pointerWidthOfDiameter;
}

void KvZENTRA_CLAF_Knob4::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                            juce::Slider& slider)
{
    // Only the width keys the cache, so a change in height, x, y or slider size at the same width
    // keeps the old geometry.
    if (width != cachedWidth)
        updateGeometry (x, y, width, height, slider);

    // The ring uses the look's own angles, the pointer the slider's.
    pointerAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    g.setColour (juce::Colour (trackColour));
    g.fillPath (trackPath);

    const auto b = bodyBounds;
    {
        juce::Path shadowShape;
        shadowShape.addEllipse (insetBy (b, shadowInset * b.getWidth()));
        // The shadow shape is inset by 3% of the body width, and the offset is truncated to whole
        // pixels: a body width of 59.67 gives an offset of (5, 8).
        juce::DropShadow (juce::Colour (shadowColour), shadowRadius,
                          { (int) (shadowOffsetX * b.getWidth()), (int) (shadowOffsetY * b.getHeight()) })
            .drawForPath (g, shadowShape);
    }

    // This opaque base lies under the gradients, which are partly transparent (alpha 0xb3 and
    // 0x19), so they tint it rather than show the background.
    g.setColour (juce::Colour (bodyColour));
    g.fillEllipse (b);

    // The gradients are placed from the slider's corner, not the body's.
    g.setGradientFill (juce::ColourGradient (juce::Colour (radialInner), b.getWidth() * 0.5f, b.getHeight() * 0.5f,
                                             juce::Colour (radialOuter), b.getWidth() * 0.5f, b.getHeight(), true));
    g.fillPath (bodyPath);

    g.setGradientFill (juce::ColourGradient (juce::Colour (sheenLight), 0.0f, 0.0f,
                                             juce::Colour (sheenDark), b.getWidth(), b.getHeight(), false));
    g.fillPath (bodyPath);

    // The rim, inset by 7% of the body width in the body colour, covers the middle of the
    // gradients and leaves only a shaded ring visible; the cap is inset a further 9% of the rim.
    const auto rim = insetBy (b, rimInset * b.getWidth());
    g.setColour (juce::Colour (bodyColour));
    g.fillEllipse (rim);

    g.setColour (juce::Colour (capColour));
    g.fillEllipse (insetBy (rim, capInset * rim.getWidth()));

    pointerPath.clear();
    // The bar is built pointing up from the origin, from 0.8 of the radius inward by
    // pointerLength; for radius 37 that is y -29.6 to -23.3. It is then rotated about the origin
    // and moved to the knob centre.
    pointerPath.addRectangle (-pointerWidth * 0.5f, -pointerOuterOfRadius * knobRadius, pointerWidth, pointerLength);
    pointerPath.applyTransform (juce::AffineTransform::rotation (pointerAngle).translated (knobCentreX, knobCentreY));
    g.setColour (juce::Colour (pointerColour));
    g.fillPath (pointerPath);

    // The font height is truncated to whole pixels: a name area 25 high gives 0.91 * 25 = 22.75,
    // so 22.
    g.setFont (makeFont ("Nevis", (float) (int) (nameFontOfArea * (float) nameArea.getHeight())));
    g.setColour (juce::Colour (nameColour));
    // Draws one line, squeezed horizontally to no less than half width before the text is
    // truncated.
    g.drawFittedText (slider.getName(), nameArea, juce::Justification::centred, 1, 0.5f);
}
