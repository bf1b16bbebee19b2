#pragma once

#include "lookandfeel/KVZENTRA_CustomLookAndFeel.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>
#include <vector>

/**
    Painting helpers for the looks' tests: a renderer that also records every glyph it
    draws (font, colour, placement), so text can be checked exactly and not only by pixels.
*/
namespace kvz::laftest2
{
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
