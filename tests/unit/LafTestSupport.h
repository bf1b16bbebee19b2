#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Helpers for painting looks headless and probing pixels.
*/
namespace kvz::laftest
{
    /** Installs a look as the process's default for the life of the object, as the editor
        does, so that fonts resolve through it; restores JUCE's default afterwards. */
    class ScopedDefaultLook
    {
    public:
        explicit ScopedDefaultLook (juce::LookAndFeel& look)
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
            juce::Typeface::clearTypefaceCache();
        }

        ~ScopedDefaultLook()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            juce::Typeface::clearTypefaceCache();
        }

        JUCE_DECLARE_NON_COPYABLE (ScopedDefaultLook)
    };

    /** Paints a component alone into a transparent ARGB image of its size. */
    inline juce::Image paintComponent (juce::Component& c, juce::Colour background = juce::Colours::transparentBlack)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
        juce::Graphics g (image);
        if (! background.isTransparent())
            g.fillAll (background);
        c.paintEntireComponent (g, false);
        return image;
    }

    inline juce::uint32 argbAt (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getARGB();
    }

    /** True when every channel of the two colours differs by at most tolerance
        (the renderer's blending rounds each channel on its own). */
    inline bool isNear (juce::uint32 a, juce::uint32 b, int tolerance = 2)
    {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)) > tolerance)
                return false;
        return true;
    }

    /** Number of pixels in the area whose colour equals argb. */
    inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
    {
        int n = 0;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getARGB() == argb)
                    ++n;
        return n;
    }

    /** Number of pixels in the area that differ from argb. */
    inline int countPixelsNot (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
    {
        area = area.getIntersection (image.getBounds());
        return area.getWidth() * area.getHeight() - countPixels (image, area, argb);
    }

    /** Smallest rectangle holding every pixel of the area that differs from argb. */
    inline juce::Rectangle<int> boundsOfPixelsNot (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
    {
        area = area.getIntersection (image.getBounds());
        int left = area.getRight(), top = area.getBottom(), right = area.getX() - 1, bottom = area.getY() - 1;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getARGB() != argb)
                {
                    left = juce::jmin (left, x);   top = juce::jmin (top, y);
                    right = juce::jmax (right, x); bottom = juce::jmax (bottom, y);
                }
        return left > right ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
    }

    /** Where a PNG of a test picture goes. */
    inline juce::File outputFolder()
    {
        auto dir = juce::File (KVZ_TEST_OUTPUT_DIR).getChildFile ("looks");
        dir.createDirectory();
        return dir;
    }
}
