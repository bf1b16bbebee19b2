/*
 * Draws the octave selector as numCells cells laid out left to right at fixed pixel sizes,
 * ignoring the bounds and positions JUCE passes in. The cell whose index equals the slider's whole
 * value gets the selected colour. cellBounds is a member rewritten on every paint as the running
 * cell position.
 */
#include "KvZENTRA_CLAF_OctSlider.h"
#include "core/KvWholeValue.h"

namespace
{
    constexpr juce::uint32 selectedColour = 0xffdddddd;
    constexpr juce::uint32 unselectedColour = 0xff434343;
    constexpr juce::uint8 hoverOutlineAlpha = 0xb3;
    constexpr int cellHeight = 14;
    constexpr int cellWidth = 9;
    constexpr int middleCellWidth = 8; // keeps the row inside the 49-pixel design width
    constexpr int cellGap = 1;
}

KvZENTRA_CLAF_OctSlider::KvZENTRA_CLAF_OctSlider()
    : selectedCellColour (selectedColour),
      cellColour (unselectedColour)
{
}

KvZENTRA_CLAF_OctSlider::~KvZENTRA_CLAF_OctSlider() = default;

void KvZENTRA_CLAF_OctSlider::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                                juce::Slider::SliderStyle, juce::Slider& slider)
{
    const bool hover = slider.isMouseOverOrDragging (false);
    // A whole value outside 0 to 4 lights no cell.
    const int index = KvWholeValue::of (slider.getValue());

    cellBounds = { 0, 0, cellWidth, cellHeight };

    for (int i = 0; i < numCells; ++i)
    {
        // With widths 9, 9, 8, 9, 9 and 1-pixel gaps, the cells start at x 0, 10, 20, 29 and 39,
        // and the last one ends at 48.
        if (i > 0)
            cellBounds.setX (cellBounds.getX() + cellBounds.getWidth() + cellGap);

        // numCells / 2 is 2, so the third cell is the narrow one.
        cellBounds.setWidth (i == numCells / 2 ? middleCellWidth : cellWidth);

        // The fill leaves the cell's outer columns free for the hover outline.
        g.setColour (i == index ? selectedCellColour : cellColour);
        // The fill is 7 pixels wide, or 6 for the middle cell.
        g.fillRect (cellBounds.getX() + 1, cellBounds.getY(),
                    juce::jmax (0, cellBounds.getWidth() - 2), juce::jmax (0, cellBounds.getHeight()));

        if (hover)
        {
            // Hover includes dragging, and while it lasts every cell is outlined in the selected
            // colour at alpha 0xb3.
            g.setColour (selectedCellColour.withAlpha (hoverOutlineAlpha));
            g.drawRect (cellBounds.toFloat(), 1.0f);
        }
    }
}
