#pragma once

#include "KvZENTRA_CLAF_Common.h"
#include "KvFlatKnobPainter.h"

/**
    The flat bipolar knobs (global octave, transpose): one ring open at twelve o'clock,
    where the middle of the range points, a bar pointer and a signed value text.
*/
class KvZENTRA_CLAF_LfoDepthKnob : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_LfoDepthKnob() = default;
    ~KvZENTRA_CLAF_LfoDepthKnob() override = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    /** drawRotarySlider with the mouse state given rather than asked of the slider. */
    void drawKnob (juce::Graphics&, int x, int y, int width, int height,
                   float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                   juce::Slider&, KvFlatKnobPainter::MouseState);

    /** The text shown for a knob of this name at this value; empty for other names. */
    static juce::String getValueText (const juce::String& sliderName, double value);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_LfoDepthKnob)
};
