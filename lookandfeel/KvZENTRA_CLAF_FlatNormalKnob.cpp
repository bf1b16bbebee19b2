/*
 * Draws the flat setting knobs by passing a shared ring shape and a value text to
 * KvFlatKnobPainter::paint. drawRotarySlider reads the mouse state from the slider and forwards to
 * drawKnob, which a caller can also use directly with its own mouse state. getValueText is static
 * and picks the text from the slider's name alone, so it can be used without a look object.
 */
#include "KvZENTRA_CLAF_FlatNormalKnob.h"
#include "core/KvWholeValue.h"
#include "KvFlatKnobPainter.h"

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // A single-precision constant, widened as the stored values were.
    const double swingScale = (double) 100.01f;

    const KvFlatKnobPainter::Shape& flatShape()
    {
        // Built on the first call and then shared by every knob drawn with this look; each ring
        // entry is two angles, a float and a colour, and the trailing values go to the painter
        // unchanged.
        static const KvFlatKnobPainter::Shape shape {
            {
                { -0.74f * pi, -1.26f * pi, 0.93f, 0xff121212 },   // gap ring around six o'clock
                {  1.3f * pi,   2.7f * pi,  0.87f, 0xff272727 },   // the pointer's travel
            },
            0.15f, 0.36f, true, 0.9f
        };
        return shape;
    }
}

void KvZENTRA_CLAF_FlatNormalKnob::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                     float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                                     juce::Slider& slider)
{
    drawKnob (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider,
              KvFlatKnobPainter::MouseState::of (slider));
}

void KvZENTRA_CLAF_FlatNormalKnob::drawKnob (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                             juce::Slider& slider, KvFlatKnobPainter::MouseState mouse)
{
    KvFlatKnobPainter::paint (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider,
                              flatShape(), getValueText (slider.getName(), slider.getValue()), mouse);
}

juce::String KvZENTRA_CLAF_FlatNormalKnob::getValueText (const juce::String& sliderName, double value)
{
    // Adds one to the whole value, so the shown octave count starts one above the stored value.
    if (sliderName == "knobRange")
        return juce::String (KvWholeValue::of (value) + 1) + "Oct";

    // The int cast truncates toward zero and the result is padded to three digits, so 0.5 gives
    // 50.005, then 50, then "050%".
    if (sliderName == "swing")
        return juce::String ((int) (value * swingScale)).paddedLeft ('0', 3) + "%";

    if (sliderName == "ch")
        return juce::String (KvWholeValue::of (value) + 1);

    // Names are matched exactly and case-sensitively; any other name yields an empty string.
    return {};
}
