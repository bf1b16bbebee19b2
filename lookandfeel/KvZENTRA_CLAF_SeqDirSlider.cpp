/*
 * Draws a linear slider as six one-pixel black outlines laid across its whole bounds. The value,
 * style and passed rectangle are all ignored.
 */
#include "KvZENTRA_CLAF_SeqDirSlider.h"

namespace
{
    constexpr juce::uint32 cellOutlineColour = 0xff000000;
    constexpr float gapFraction = 0.02f;
}

KvZENTRA_CLAF_SeqDirSlider::~KvZENTRA_CLAF_SeqDirSlider() = default;

juce::Rectangle<int> KvZENTRA_CLAF_SeqDirSlider::getCellBounds (int cell, int width, int height) noexcept
{
    const float gap = gapFraction * (float) width;
    // The five gaps are taken out first and the rest is split six ways and truncated. Width 310
    // gives a gap of 6.2, cell width 46 and cell 5 at x 261, ending at 307 and leaving 3 pixels
    // unused.
    const int cellWidth = (int) (((float) width - (float) (numCells - 1) * gap) / (float) numCells);
    const int x = (int) ((float) (cell * cellWidth) + (float) cell * gap);

    return { x, 0, cellWidth, height };
}

void KvZENTRA_CLAF_SeqDirSlider::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                                   juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.setColour (juce::Colour (cellOutlineColour));

    for (int cell = 0; cell < numCells; ++cell)
        g.drawRect (getCellBounds (cell, slider.getWidth(), slider.getHeight()), 1);
}
