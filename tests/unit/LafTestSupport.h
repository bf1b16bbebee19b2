#pragma once

#include "lookandfeel/KVZENTRA_CustomLookAndFeel.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>
#include <vector>

/**
    Helpers for painting looks headless and probing pixels, and a renderer that also records
    every glyph it draws (font, colour, placement), so text can be checked exactly and not only
    by pixels.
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

    struct DrawnGlyph
    {
        int glyph = 0;
        juce::Font font;
        juce::Colour colour;
        juce::AffineTransform transform; // glyph origin to image pixels
    };

    class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        explicit RecordingRenderer (const juce::Image& image) : LowLevelGraphicsSoftwareRenderer (image) {}

        void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
        {
            glyphs.push_back ({ glyphNumber, stack->font, stack->fillType.colour,
                                t.followedBy (stack->transform.getTransform()) });
            LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
        }

        std::vector<DrawnGlyph> glyphs;
    };

    struct Painting
    {
        juce::Image image;
        std::vector<DrawnGlyph> glyphs;

        juce::uint32 at (int x, int y) const { return image.getPixelAt (x, y).getARGB(); }

        /** Ink bounds of all drawn glyphs, from their outlines. */
        juce::Rectangle<float> inkBounds() const
        {
            juce::Path all;

            for (const auto& g : glyphs)
            {
                juce::Path outline;

                if (auto face = g.font.getTypefacePtr())
                    face->getOutlineForGlyph (g.glyph, outline);

                all.addPath (outline, juce::AffineTransform::scale (g.font.getHeight() * g.font.getHorizontalScale(),
                                                                    g.font.getHeight())
                                          .followedBy (g.transform));
            }

            return all.getBounds();
        }

        /** The glyph numbers drawn, in order. */
        juce::Array<int> glyphNumbers() const
        {
            juce::Array<int> numbers;
            for (const auto& g : glyphs)
                numbers.add (g.glyph);
            return numbers;
        }
    };

    /** Paints a component alone into an image of its size over the given background. */
    inline Painting paint (juce::Component& c, juce::Colour background = juce::Colours::transparentBlack)
    {
        Painting p { juce::Image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true), {} };
        RecordingRenderer renderer (p.image);

        {
            juce::Graphics g (renderer);

            if (! background.isTransparent())
                g.fillAll (background);

            c.paintEntireComponent (g, false);
        }

        p.glyphs = renderer.glyphs;
        return p;
    }

    /** Glyph numbers of a plain text in a font, blanks left out, as drawing would place them. */
    inline juce::Array<int> glyphsOf (const juce::Font& font, const juce::String& text)
    {
        juce::Array<int> all;
        juce::Array<float> offsets;
        font.getGlyphPositions (text, all, offsets);

        juce::Array<int> numbers;
        for (int i = 0; i < juce::jmin (all.size(), text.length()); ++i)
            if (! juce::CharacterFunctions::isWhitespace (text[i]))
                numbers.add (all[i]);
        return numbers;
    }

    /** The editor's default look installed for the test's lifetime, so the named fonts
        resolve to the embedded faces; JUCE's own default is restored afterwards. */
    class DefaultLookScope
    {
    public:
        DefaultLookScope()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
            look.setDefaultSansSerifTypefaceName ("Robot Bold");
            juce::Typeface::clearTypefaceCache();
        }

        ~DefaultLookScope()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            juce::Typeface::clearTypefaceCache();
        }

        KVZENTRA_CustomLookAndFeel look;

        JUCE_DECLARE_NON_COPYABLE (DefaultLookScope)
    };

    /** A control with a look attached for its lifetime, detached before the look can go. */
    template <typename ControlType>
    struct WithLook
    {
        template <typename... Args>
        WithLook (juce::LookAndFeel& look, int width, int height, Args&&... args)
            : control (std::forward<Args> (args)...)
        {
            control.setLookAndFeel (&look);
            control.setSize (width, height);
        }

        ~WithLook() { control.setLookAndFeel (nullptr); }

        ControlType* operator->() { return &control; }
        ControlType& operator*()  { return control; }

        ControlType control;
    };

    inline juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }

    /** Colours match within one step per channel (blending rounds either way). */
    inline ::testing::AssertionResult near (juce::uint32 actual, juce::Colour expected, int tolerance = 1)
    {
        const juce::Colour a (actual);
        const int diffs[] = { a.getAlpha() - expected.getAlpha(), a.getRed() - expected.getRed(),
                              a.getGreen() - expected.getGreen(), a.getBlue() - expected.getBlue() };

        for (auto d : diffs)
            if (std::abs (d) > tolerance)
                return ::testing::AssertionFailure() << juce::String::toHexString ((int) actual)
                                                     << " is not " << expected.toDisplayString (true);
        return ::testing::AssertionSuccess();
    }

    inline juce::Colour over (juce::uint32 below, juce::uint32 above)
    {
        return juce::Colour (below).overlaidWith (juce::Colour (above));
    }

    inline bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
}
