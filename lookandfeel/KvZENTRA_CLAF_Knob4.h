#pragma once

#include "KvZENTRA_CLAF_Common.h"

/**
    The step note knob: a thin track ring, a shaded body with a drop shadow and a light
    cap, a white bar pointer, and the knob's name (its step number) under it.

    Rings, body and name area are kept between paints and rebuilt only when the knob's
    width changes, so one object serves one knob.
*/
class KvZENTRA_CLAF_Knob4 : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_Knob4();
    ~KvZENTRA_CLAF_Knob4() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    /** Where the last paint drew the name; empty before the first paint. */
    juce::Rectangle<int> getNameArea() const noexcept     { return nameArea; }
    /** The body of the last paint's geometry. */
    juce::Rectangle<float> getBodyBounds() const noexcept { return bodyBounds; }
    /** Pointer angle of the last paint. */
    float getPointerAngle() const noexcept                { return pointerAngle; }

private:
    void updateGeometry (int x, int y, int width, int height, const juce::Slider&);

    float trackStartAngle, trackEndAngle;
    int cachedWidth = 0;
    float knobRadius = 0, knobCentreX = 0, knobCentreY = 0;
    juce::Rectangle<float> knobArea;
    float pointerAngle = 0;
    float trackInnerProportion;
    float pointerLength = 0, pointerWidth = 0;
    juce::Path trackPath, bodyPath, pointerPath;
    juce::Rectangle<float> bodyBounds;
    juce::Rectangle<int> nameArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_Knob4)
};
