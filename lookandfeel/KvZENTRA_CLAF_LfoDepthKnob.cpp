/*
 * Draws the bipolar knobs through KvFlatKnobPainter with a one-ring static shape and a signed
 * value text. drawRotarySlider reads the mouse state from the slider and forwards to drawKnob, and
 * the static getValueText picks the text from the slider's name, showing the dash text at the
 * centre value.
 */
#include "KvZENTRA_CLAF_LfoDepthKnob.h"
#include "core/KvWholeValue.h"
#include "KvFlatKnobPainter.h"

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    // These centres are subtracted from the whole value, so transpose counts from 12 and global
    // octave from 2.
    constexpr int transposeCentre = 12;
    constexpr int globalOctaveCentre = 2;
    const char* const centreText = "----";

    const KvFlatKnobPainter::Shape& bipolarShape()
    {
        // One ring, created on the first call and shared by every knob of this look.
        static const KvFlatKnobPainter::Shape shape {
            { { -0.04f * pi, -1.96f * pi, 0.87f, 0xff272727 } },
            0.23f, 0.38f, false, 0.3f
        };
        return shape;
    }

    juce::String signedNumber (int n)
    {
        // Only positive numbers get a "+"; negative numbers already carry their minus sign, and
        // the callers handle zero before reaching this.
        return (n > 0 ? "+" : "") + juce::String (n);
    }
}

void KvZENTRA_CLAF_LfoDepthKnob::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                   float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                                   juce::Slider& slider)
{
    drawKnob (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider,
              KvFlatKnobPainter::MouseState::of (slider));
}

void KvZENTRA_CLAF_LfoDepthKnob::drawKnob (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                           juce::Slider& slider, KvFlatKnobPainter::MouseState mouse)
{
    KvFlatKnobPainter::paint (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider,
                              bipolarShape(), getValueText (slider.getName(), slider.getValue()), mouse);
}

juce::String KvZENTRA_CLAF_LfoDepthKnob::getValueText (const juce::String& sliderName, double value)
{
    if (sliderName == "goct")
    {
        const auto octaves = KvWholeValue::of (value) - globalOctaveCentre;
        // A whole value of 3 gives "+1Oct", 0 gives "-2Oct", and 2, the centre, gives the dash
        // text.
        return octaves == 0 ? juce::String (centreText) : signedNumber (octaves) + "Oct";
    }

    if (sliderName == "tp")
    {
        const auto semitones = KvWholeValue::of (value) - transposeCentre;
        // A whole value of 7 gives "-5st" and 24 gives "+12st".
        return semitones == 0 ? juce::String (centreText) : signedNumber (semitones) + "st";
    }

    // Names are matched exactly; any other name yields an empty string.
    return {};
}
