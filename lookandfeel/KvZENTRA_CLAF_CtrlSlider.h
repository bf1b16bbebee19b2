#pragma once

#include "KvZENTRA_CLAF_Common.h"

/**
    Hides the sliders that only hold a value under controls that draw themselves:
    a slider with this look draws nothing yet still takes the mouse. Rotary drawing is
    replaced too: JUCE's own forces an alpha of its own onto even transparent colours.
*/
class KvZENTRA_CLAF_CtrlSlider : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_CtrlSlider() = default;
    ~KvZENTRA_CLAF_CtrlSlider() override = default;

    void drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float,
                           const juce::Slider::SliderStyle, juce::Slider&) override {}

    void drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                     const juce::Slider::SliderStyle, juce::Slider&) override {}

    void drawLinearSliderThumb (juce::Graphics&, int, int, int, int, float, float, float,
                                const juce::Slider::SliderStyle, juce::Slider&) override {}

    void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_CtrlSlider)
};
