#pragma once

#include "LafTestSupport.h"

/**
    Every look of the window drawn in its states, as contact sheets for a person to
    look at. Each sheet is a grid of captioned cells written as one PNG.
*/
namespace kvz::laftest
{
    class GallerySheet
    {
    public:
        using Painter = std::function<void (juce::Graphics&)>;

        GallerySheet (juce::String sheetName, int cellWidth, int cellHeight, int columnCount)
            : name (std::move (sheetName)), cellW (cellWidth), cellH (cellHeight), columns (columnCount) {}

        /** Adds a cell: the painter draws a control of the given size on the background. */
        void add (const juce::String& caption, juce::Colour background, juce::Rectangle<int> controlSize, Painter painter)
        {
            juce::Image image (juce::Image::ARGB, juce::jmax (1, controlSize.getWidth()), juce::jmax (1, controlSize.getHeight()), true);
            {
                juce::Graphics g (image);
                g.fillAll (background);
                painter (g);
            }
            cells.push_back ({ caption, background, image });
        }

        /** Cells whose control drew nothing over its background. */
        juce::StringArray blankCells() const
        {
            juce::StringArray blank;
            for (auto& c : cells)
                if (countPixelsNot (c.image, c.image.getBounds(), c.background.getARGB()) == 0)
                    blank.add (c.caption);
            return blank;
        }

        int size() const noexcept { return (int) cells.size(); }

        /** Writes the sheet, magnified so that single pixels can be seen. */
        juce::File save (int magnification = 2) const
        {
            const auto rows = ((int) cells.size() + columns - 1) / columns;
            const int captionH = 14;
            juce::Image sheet (juce::Image::RGB, columns * cellW, juce::jmax (1, rows * (cellH + captionH)), true);
            {
                juce::Graphics g (sheet);
                g.fillAll (juce::Colour (0xff9a9a9a));

                for (size_t i = 0; i < cells.size(); ++i)
                {
                    const auto& c = cells[i];
                    const auto x = ((int) i % columns) * cellW;
                    const auto y = ((int) i / columns) * (cellH + captionH);
                    g.drawImageAt (c.image, x + (cellW - c.image.getWidth()) / 2, y + 2);
                    g.setColour (juce::Colours::black);
                    g.setFont (juce::Font ("Robot Medium", 10.0f, juce::Font::bold));
                    g.drawFittedText (c.caption, x + 2, y + cellH, cellW - 4, captionH, juce::Justification::centred, 1, 0.5f);
                }
            }

            const auto big = sheet.rescaled (sheet.getWidth() * magnification, sheet.getHeight() * magnification,
                                             juce::Graphics::lowResamplingQuality);
            const auto file = outputFolder().getChildFile (name + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (big, out);
            return file;
        }

    private:
        struct Cell
        {
            juce::String caption;
            juce::Colour background;
            juce::Image image;
        };

        juce::String name;
        int cellW, cellH, columns;
        std::vector<Cell> cells;
    };
}
