#include "LafTestSupport.h"
#include "lookandfeel/KvZENTRA_CLAF_PanelRndRstButton.h"
#include "lookandfeel/KvZENTRA_CLAF_ReTrigButton.h"
#include "lookandfeel/KvZENTRA_CLAF_SetAllKnobButton.h"
#include <gtest/gtest.h>

using namespace kvz::laftest;

TEST (LafPanelRndRstButton, FrameKeyAndLetterOfA22By16Button)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_PanelRndRstButton look;
    WithLook<juce::TextButton> button (look, 22, 16, "R");

    auto rest = paint (*button);
    // 2-pixel frame on every side, the key (2, 2, 18, 12) inside it.
    for (auto [x, y] : { std::pair { 1, 8 }, std::pair { 20, 8 }, std::pair { 11, 1 }, std::pair { 11, 14 } })
        EXPECT_EQ (rest.at (x, y), 0xff121212u) << x << "," << y;
    for (auto [x, y] : { std::pair { 2, 8 }, std::pair { 19, 8 }, std::pair { 4, 2 }, std::pair { 4, 13 } })
        EXPECT_EQ (rest.at (x, y), 0xffd5d5d5u) << x << "," << y;

    ASSERT_EQ (rest.glyphs.size(), 1u);
    EXPECT_EQ (rest.glyphs[0].font.getTypefaceName(), "Robot Bold");
    EXPECT_FLOAT_EQ (rest.glyphs[0].font.getHeight(), 11.2f);
    EXPECT_EQ (rest.glyphs[0].colour.getARGB(), 0xff121212u);

    // Held down: dark all over with a light letter; the toggle state plays no part.
    button->setState (juce::Button::buttonDown);
    auto down = paint (*button);
    EXPECT_EQ (down.at (2, 8), 0xff121212u);
    EXPECT_EQ (down.at (11, 1), 0xff121212u);
    EXPECT_EQ (down.glyphs.at (0).colour.getARGB(), 0xffbbbbbbu);

    // Once the state is no longer down (dragged off), the resting colours are back.
    button->setState (juce::Button::buttonNormal);
    button->setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (paint (*button).at (2, 8), 0xffd5d5d5u);
}

TEST (LafPanelRndRstButton, NarrowButtonSqueezesItsLetterWithoutAGuard)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_PanelRndRstButton look;
    WithLook<juce::TextButton> button (look, 4, 16, "R");

    auto p = paint (*button);
    ASSERT_EQ (p.glyphs.size(), 1u);
    EXPECT_LT (p.glyphs[0].font.getHorizontalScale(), 1.0f);
    EXPECT_GE (p.glyphs[0].font.getHorizontalScale(), 0.3f - 1.0e-4f);
}

//==============================================================================
TEST (LafSetAllKnobButton, GlyphFontAreaAndTurnByName)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_SetAllKnobButton look;
    const juce::Font arrows ("Arrows2", 15.0f, juce::Font::bold);

    struct Case { const char* name; const char* glyph; float turn; };
    const Case cases[] = {
        { "max", "H", juce::MathConstants<float>::pi },  { "up", "J", 0.0f },  { "c", "s", 0.0f },
        { "down", "J", juce::MathConstants<float>::pi }, { "min", "H", 0.0f },
        { "left", "J", 1.5f * juce::MathConstants<float>::pi }, { "right", "J", 0.5f * juce::MathConstants<float>::pi },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WithLook<juce::TextButton> button (look, 17, 18);
        button->setName (c.name);
        auto p = paint (*button);

        ASSERT_EQ (p.glyphNumbers(), glyphsOf (arrows, c.glyph));
        const auto& g = p.glyphs[0];
        EXPECT_EQ (g.font.getTypefaceName(), "Arrows2");
        EXPECT_FLOAT_EQ (g.font.getHeight(), 15.0f);           // 0.88 * 18 truncated
        EXPECT_EQ (g.colour.getARGB(), 0xff484848u);

        // The turn is about (8, 9): the glyph's x axis points along the turned direction.
        const float angle = std::atan2 (g.transform.mat10, g.transform.mat00);
        EXPECT_NEAR (std::remainder (angle - c.turn, 2.0f * juce::MathConstants<float>::pi), 0.0f, 1.0e-4f);

        // Unturned, the glyph sits inside the area (3, 3, 11, 12); the plain arrow, which stands
        // high in its 15-pixel line, only across it and inside the button.
        if (c.turn == 0.0f)
        {
            const juce::Rectangle<float> area (3.0f, 3.0f, 11.0f, 12.0f);
            const auto ink = p.inkBounds();

            if (juce::String (c.glyph) == "J")
            {
                EXPECT_GE (ink.getX(), area.getX() - 0.01f);
                EXPECT_LE (ink.getRight(), area.getRight() + 0.01f);
                EXPECT_TRUE (button->getLocalBounds().toFloat().contains (ink));
            }
            else
            {
                EXPECT_TRUE (area.expanded (0.01f).contains (ink));
            }
        }
    }
}

TEST (LafSetAllKnobButton, DownIsSetAtTheTopOfTheAreaBeforeItsHalfTurn)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_SetAllKnobButton look;
    WithLook<juce::TextButton> up (look, 17, 18);
    WithLook<juce::TextButton> down (look, 17, 18);
    up->setName ("up");
    down->setName ("down");

    // A 15-pixel line in the 12-pixel area: centred it starts at y 1.5, at the top at y 3.
    // The half turn about (8, 9) then mirrors that placement.
    const auto upInk = paint (*up).inkBounds();
    const auto downInk = paint (*down).inkBounds();
    EXPECT_NEAR (downInk.getCentreY(), 18.0f - (upInk.getCentreY() + 1.5f), 0.01f);
    EXPECT_NEAR (downInk.getCentreX(), 16.0f - upInk.getCentreX(), 0.01f);
    EXPECT_NEAR (downInk.getHeight(), upInk.getHeight(), 0.01f);
}

namespace
{
    /** The box of every pixel the glyph touches in a painted button. The up and down arrows
        are the same triangle, so their boxes compare where they sit. */
    juce::Rectangle<int> paintedInk (const juce::Image& image)
    {
        juce::Rectangle<int> box;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });

        return box;
    }

    float middleOf (juce::Rectangle<int> box)   { return 0.5f * (float) (box.getY() + box.getBottom()); }
}

TEST (LafSetAllKnobButton, DownSitsLowerInItsButtonThanUp)
{
    // "up" raises its values and sits high, "down" lowers them and sits low: the down arrow is
    // set at the top of its area before its half turn so that it ends up low in the button.
    DefaultLookScope fonts;
    KvZENTRA_CLAF_SetAllKnobButton look;

    for (auto [w, h] : { std::pair { 13, 12 }, std::pair { 17, 18 }, std::pair { 20, 21 },
                         std::pair { 24, 24 }, std::pair { 26, 28 }, std::pair { 32, 32 } })
    {
        SCOPED_TRACE (juce::String (w) + "x" + juce::String (h));
        WithLook<juce::TextButton> up (look, w, h);
        WithLook<juce::TextButton> down (look, w, h);
        up->setName ("up");
        down->setName ("down");

        const auto upInk = paintedInk (paint (*up).image);
        const auto downInk = paintedInk (paint (*down).image);
        SCOPED_TRACE ("up " + upInk.toString() + ", down " + downInk.toString());

        ASSERT_FALSE (upInk.isEmpty());
        ASSERT_FALSE (downInk.isEmpty());
        EXPECT_NEAR (downInk.getHeight(), upInk.getHeight(), 1);
        EXPECT_GE (middleOf (downInk) - middleOf (upInk), 1.0f);

        // Above and below the middle of the button respectively, and clear of its edges.
        EXPECT_LT (middleOf (upInk), 0.5f * (float) h);
        EXPECT_GT (middleOf (downInk), 0.5f * (float) h);
        for (const auto& ink : { upInk, downInk })
        {
            EXPECT_GE (ink.getY(), 1);
            EXPECT_LE (ink.getBottom(), h - 1);
        }
    }
}

TEST (LafSetAllKnobButton, UnknownNamesAndNarrowButtonsDrawNoGlyph)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_SetAllKnobButton look;

    WithLook<juce::TextButton> unnamed (look, 17, 18);
    unnamed->setButtonText ("up");   // the text is not the name
    EXPECT_TRUE (paint (*unnamed).glyphs.empty());

    WithLook<juce::TextButton> narrow (look, 6, 18);   // indents 3 + 3
    narrow->setName ("up");
    EXPECT_TRUE (paint (*narrow).glyphs.empty());
    narrow->setSize (7, 18);
    EXPECT_FALSE (paint (*narrow).glyphs.empty());
}

TEST (LafSetAllKnobButton, HoverFrameOnlyWhileHighlighted)
{
    KvZENTRA_CLAF_SetAllKnobButton look;
    WithLook<juce::TextButton> button (look, 17, 18);
    button->setName ("nothing");

    EXPECT_EQ (paint (*button).at (0, 9), 0u);   // no fill: the panel shows through

    button->setState (juce::Button::buttonOver);
    auto hovered = paint (*button);
    EXPECT_TRUE (near (hovered.at (0, 9), juce::Colour (0x66121212)));
    EXPECT_TRUE (near (hovered.at (16, 9), juce::Colour (0x66121212)));
    EXPECT_EQ (hovered.at (1, 9), 0u);
}

//==============================================================================
TEST (LafReTrigButton, KeysAndTextAreaOfA46By21Button)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_ReTrigButton look;
    look.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff303030));
    look.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd5d5d5));
    look.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff989898));
    look.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff121212));
    WithLook<juce::TextButton> button (look, 46, 21, "ReTrig");

    auto p = paint (*button);
    EXPECT_EQ (p.at (1, 10), 0xff303030u);      // outer key
    EXPECT_EQ (p.at (23, 1), 0xff303030u);
    EXPECT_EQ (p.at (3, 10), 0xffd5d5d5u);      // inner key (2, 2, 42, 17), corners of 1.5
    EXPECT_EQ (p.at (3, 3), 0xffd5d5d5u);
    EXPECT_EQ (p.at (42, 17), 0xffd5d5d5u);
    EXPECT_EQ (p.at (43, 10), 0xffd5d5d5u);
    EXPECT_EQ (p.at (44, 10), 0xff303030u);
    EXPECT_EQ (p.at (23, 18), 0xffd5d5d5u);
    EXPECT_EQ (p.at (23, 19), 0xff303030u);

    ASSERT_EQ (p.glyphNumbers(), glyphsOf (juce::Font ("Robot Bold", 12.81f, juce::Font::bold), "ReTrig"));
    for (const auto& g : p.glyphs)
    {
        EXPECT_NEAR (g.font.getHeight(), 12.81f, 1.0e-4f);
        EXPECT_EQ (g.colour.getARGB(), 0xff121212u);
    }

    // The text area is (7, 4, 32, 13): the caption is centred in it.
    const auto ink = p.inkBounds();
    EXPECT_GE (ink.getX(), 7.0f);
    EXPECT_LE (ink.getRight(), 39.0f);
    EXPECT_NEAR (ink.getCentreX(), 23.0f, 1.0f);

    // A button colour set on the button wins over the look's.
    button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0000ff));
    EXPECT_EQ (paint (*button).at (1, 10), 0xff0000ffu);
}

TEST (LafReTrigButton, NoCaptionWhenTheIndentsLeaveNoWidth)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_ReTrigButton look;
    WithLook<juce::TextButton> button (look, 6, 21, "ReTrig");  // indents 3 + 3
    EXPECT_TRUE (paint (*button).glyphs.empty());
    button->setSize (7, 21);
    EXPECT_FALSE (paint (*button).glyphs.empty());
}
