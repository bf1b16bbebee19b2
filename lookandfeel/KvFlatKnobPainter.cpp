/*
 * Paints a flat rotary knob from the slider's state and a caller's Shape. When enabled and hovered
 * or dragged, it first draws a frame. It then fills the Shape's rings as pie segments in list
 * order, and, only when enabled, draws a bar pointer rotated to the value and the value text.
 * MouseState::of samples hover and press once, and paint picks the frame and the pointer shade
 * from it.
 */
#include "KvFlatKnobPainter.h"
#include "KvZENTRA_CLAF_Common.h"

namespace
{
    constexpr int ringMargin = 2;
    constexpr juce::uint32 hoverFrameColour = 0x55121212;
    constexpr juce::uint32 pointerActiveColour = 0xff121212;
    constexpr juce::uint32 pointerIdleColour = 0x7a000000;
    constexpr float pointerWidthOfDiameter = 0.09f, pointerOuterOfRadius = 0.8f;
    constexpr float textSideOfDiameter = 0.28f;
    constexpr juce::uint8 textAlpha = 0xcc;
}

KvFlatKnobPainter::MouseState KvFlatKnobPainter::MouseState::of (const juce::Slider& slider)
{
    return { slider.isMouseOverOrDragging(), slider.isMouseOver() || slider.isMouseButtonDown() };
}

void KvFlatKnobPainter::paint (juce::Graphics& g, int x, int y, int width, int height,
                               float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                               juce::Slider& slider, const Shape& shape, const juce::String& valueText, MouseState mouse)
{
    // Half the smaller side minus the margin, floored at zero. A 40×30 area gives min(20, 15) − 2
    // = 13, so the knob square is 26 pixels wide and centred in the area.
    const auto radius = (float) juce::jmax (0, juce::jmin (width / 2, height / 2) - ringMargin);
    const auto diameter = 2.0f * radius;
    const auto cx = (float) x + 0.5f * (float) width;
    const auto cy = (float) y + 0.5f * (float) height;
    const juce::Rectangle<float> knob (cx - radius, cy - radius, diameter, diameter);
    const auto enabled = slider.isEnabled();

    if (enabled && mouse.overOrDragging)
    {
        g.setColour (juce::Colour (hoverFrameColour));
        // The frame follows the whole slider from its own origin, not the x/y area passed in.
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) slider.getWidth(), (float) slider.getHeight()), 1.0f);
    }

    for (const auto& ring : shape.rings)
    {
        juce::Path p;
        p.addPieSegment (knob, ring.startAngle, ring.endAngle, ring.innerProportion);
        p.closeSubPath();
        g.setColour (juce::Colour (ring.colour));
        g.fillPath (p);
    }

    // A disabled knob shows its rings only.
    if (! enabled)
        return;

    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto pointerWidth = pointerWidthOfDiameter * diameter;
    juce::Path pointer;
    // Built pointing straight up from the origin: it starts 0.8 radius above the centre and runs
    // pointerLengthOfRadius radius back toward it. The rotation then turns it to the value's angle
    // and the translation moves it onto the knob centre.
    pointer.addRectangle (-0.5f * pointerWidth, -pointerOuterOfRadius * radius, pointerWidth, shape.pointerLengthOfRadius * radius);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (juce::Colour (mouse.overOrPressed ? pointerActiveColour : pointerIdleColour));
    g.fillPath (pointer);

    const auto tx = (int) (textSideOfDiameter * diameter);
    const auto ty = (int) (shape.textTopOfDiameter * diameter);
    const juce::Rectangle<int> area (tx, ty, juce::jmax (0, slider.getWidth() - 2 * tx), juce::jmax (0, slider.getHeight() - 2 * ty));
    // When truncated, the height is a fraction of the text area's height cut to whole pixels: area
    // height 31 and fontOfArea 0.5 give 15. Otherwise it is a fraction of the diameter, unrounded.
    const auto fontHeight = shape.truncateFontHeight ? (float) (int) (shape.fontOfArea * (float) area.getHeight())
                                                     : shape.fontOfArea * diameter;

    g.setColour (slider.findColour (juce::Slider::textBoxTextColourId).withAlpha (textAlpha));
    g.setFont (KvZENTRA_CLAF_Common::makeFont ("Robot Medium", fontHeight));
    g.drawFittedText (valueText, area, juce::Justification::centred, 1, 0.5f);
}
