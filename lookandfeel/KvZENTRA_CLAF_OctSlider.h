#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** The step octave selector: five small cells, one per octave setting, the current one lit,
    all outlined while the mouse is over the slider. The cells sit at fixed places of a
    49 x 14 design; the selector scales the slider itself. */
class KvZENTRA_CLAF_OctSlider : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_OctSlider();
    ~KvZENTRA_CLAF_OctSlider() override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    static constexpr int numCells = 5;

private:
    juce::Colour selectedCellColour;
    juce::Colour cellColour;
    juce::Rectangle<int> cellBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_OctSlider)
};
