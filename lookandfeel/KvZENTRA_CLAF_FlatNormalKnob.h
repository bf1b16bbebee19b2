#pragma once

#include "KvZENTRA_CLAF_Common.h"
#include "KvFlatKnobPainter.h"

/**
    The flat setting knobs (knob range, swing, MIDI channel): a gap ring, a track ring,
    a bar pointer and a value text chosen by the slider's name.
*/
class KvZENTRA_CLAF_FlatNormalKnob : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_FlatNormalKnob() = default;
    ~KvZENTRA_CLAF_FlatNormalKnob() override = default;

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
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_FlatNormalKnob)
};
