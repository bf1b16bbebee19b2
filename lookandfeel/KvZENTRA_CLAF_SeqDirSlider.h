#pragma once

#include "KvZENTRA_CLAF_Common.h"

/** A linear slider drawn as six outlined cells across its whole bounds; no thumb or track,
    and nothing follows the value or the mouse. */
class KvZENTRA_CLAF_SeqDirSlider : public KvZENTRA_CLAF_Common
{
public:
    KvZENTRA_CLAF_SeqDirSlider() = default;
    ~KvZENTRA_CLAF_SeqDirSlider() override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    static constexpr int numCells = 6;

    /** Cell k (0..5) of a slider of the given size. */
    static juce::Rectangle<int> getCellBounds (int cell, int width, int height) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_CLAF_SeqDirSlider)
};
