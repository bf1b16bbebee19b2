/*
 * Paints buttons of several look-and-feel classes into images and checks pixel colours, ink bounds
 * and pixel counts against expected values. The fixture's paint fills an image the button's size
 * with a background, then has the look draw the button in the requested hover and pressed state.
 * sameImage compares two such images pixel by pixel. For each fixture's lifetime a
 * KvZENTRA_CLAF_Common is installed as the default look. Each test makes buttons with one look,
 * sets colours on the look or on the button, and checks which of the two the painted pixels
 * follow.
 */
#include "LafTestSupport.h"
#include "LafFixtures.h"
#include "lookandfeel/KvZENTRA_CLAF_Common.h"
#include "lookandfeel/KvCLAF_MidiLockButton.h"
#include "lookandfeel/KvCLAF_MidiMuteButton.h"
#include "lookandfeel/KvCLAF_MidiPanicButton.h"
#include "lookandfeel/KvCLAF_UndoRedoButton.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatButton2.h"
#include "lookandfeel/KvZENTRA_CLAF_MenuButton.h"
#include <gtest/gtest.h>

using namespace kvz::laftest;

namespace
{
    class LafButtons : public ::testing::Test
    {
    protected:
        // The opaque background shows wherever the look draws nothing, so checks can count the
        // look's own pixels against it; over and down are passed on as the highlighted and pressed
        // states.
        juce::Image paint (juce::LookAndFeel& look, juce::TextButton& b, bool over = false, bool down = false,
                           juce::Colour background = juce::Colours::white)
        {
            juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
            juce::Graphics g (image);
            g.fillAll (background);
            paintButton (g, look, b, over, down);
            return image;
        }

        // Walks only a's extent and stops at the first differing pixel; both images come from
        // paint on buttons of equal size.
        static bool sameImage (const juce::Image& a, const juce::Image& b)
        {
            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    if (argbAt (a, x, y) != argbAt (b, x, y))
                        return false;
            return true;
        }

        // defaultLook is declared before scoped, so it is built first and destroyed last,
        // outliving the scope that installs it.
        KvZENTRA_CLAF_Common defaultLook;
        ScopedDefaultLook scoped { defaultLook };
    };

    // Set on the look rather than on the buttons, so every button made with it takes these four
    // colours.
    void setPanelBaseColours (KvZENTRA_CLAF_FlatButton2& look)
    {
        look.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff121212));
        look.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd5d5d5));
        look.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff656565));
        look.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff121212));
    }
}

TEST_F (LafButtons, FlatButton2LightsAnAreaInsetByTheWidthMargin)
{
    KvZENTRA_CLAF_FlatButton2 look;
    setPanelBaseColours (look);

    struct Case { int w, h; const char* text; juce::Rectangle<int> lit; };
    // For 40 x 20 the margin is 0.1 * 40 = 4 on each side, leaving 32 x 12; for 60 x 20 it is 6,
    // so the height shrinks to 20 - 12 = 8.
    const Case cases[] = {
        { 40, 20, "V", { 4, 4, 32, 12 } },
        { 15, 20, "P", { 2, 2, 11, 16 } },     // 0.1 * 15 truncates to 1: the margin stays 2
        { 60, 20, "><2", { 6, 6, 48, 8 } },    // taken from the width on all four sides
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.w);
        auto on = makeButton (c.text, c.w, c.h, look, true);
        const auto lit = paint (look, *on);
        // The white fill leaves no pixel at zero, so the non-zero bounds must cover the whole
        // image.
        EXPECT_EQ (boundsOfPixelsNot (lit, lit.getBounds(), 0), lit.getBounds());
        // Bounds of the exactly light pixels.
        juce::Rectangle<int> light;
        // Seeded with the first matching pixel, so the empty starting rectangle at 0,0 never
        // widens the union.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (argbAt (lit, x, y) == 0xffd5d5d5u)
                    light = light.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : light.getUnion ({ x, y, 1, 1 });
        EXPECT_EQ (light, c.lit);
        // Pixels inside the lit area that differ from the light colour are the text.
        EXPECT_GT (countPixelsNot (lit, c.lit, 0xffd5d5d5u), 0);        // the dark text

        auto off = makeButton (c.text, c.w, c.h, look, false);
        const auto unlit = paint (look, *off);
        EXPECT_EQ (countPixels (unlit, unlit.getBounds(), 0xffd5d5d5u), 0);
        // Column 1 at mid-height lies in the margin, where the unlit button shows its dark base
        // colour.
        EXPECT_EQ (argbAt (unlit, 1, c.h / 2), 0xff121212u);
        // Inside a 2-pixel inset, anything other than the base colour is the text.
        EXPECT_GT (countPixelsNot (unlit, unlit.getBounds().reduced (2), 0xff121212u), 0);   // the grey text
    }
}

TEST_F (LafButtons, LockButtonDarkensItsLitAreaUnderTheMouseOnlyWhileOn)
{
    KvCLAF_MidiLockButton look;
    auto b = makeButton ("Lock", 60, 22, look);
    b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff454545));
    b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffcccccc));
    b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffcccccc));
    b->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff454545));

    struct Case { bool on, over; juce::uint32 inner; };
    // Only on and hovered darkens the face, from 0xffcccccc to 0xffb6b6b6; off stays 0xff454545
    // whether hovered or not.
    for (auto c : { Case { false, false, 0xff454545 }, Case { false, true, 0xff454545 },
                    Case { true, false, 0xffcccccc }, Case { true, true, 0xffb6b6b6 } })
    {
        b->setToggleState (c.on, juce::dontSendNotification);
        const auto image = paint (look, *b, c.over);
        EXPECT_EQ (argbAt (image, 4, 11), c.inner) << c.on << c.over;
        // The text takes the opposite colour of the face: the dark colour when on, the light one
        // when off.
        EXPECT_GT (countPixels (image, image.getBounds(), c.on ? 0xff454545u : 0xffccccccu), 0);   // text
    }
}

TEST_F (LafButtons, PanicButtonEdgeAndTextColourFromItsLook)
{
    KvCLAF_MidiPanicButton look;
    look.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffcccccc));
    look.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff454545));
    look.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff484848));
    look.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffcccccc));

    // Expected edge height: 2 below 100 pixels, 3 at 100, and 1 for a one-pixel button, where the
    // edge is the whole height.
    for (auto [h, edge] : { std::pair { 24, 2 }, { 99, 2 }, { 100, 3 }, { 1, 1 } })
    {
        SCOPED_TRACE (h);
        auto b = makeButton ("Panic", 60, h, look);
        const auto image = paint (look, *b);
        // The bottom edge is always 0xff2b2b2b, a colour the look sets apart from the four colours
        // given to it.
        for (int y = h - edge; y < h; ++y)
            EXPECT_EQ (argbAt (image, 30, y), 0xff2b2b2bu);
        // Skipped when the edge fills the button and no face row is left above it.
        if (h > edge)
        {
            EXPECT_EQ (argbAt (image, 2, h - edge - 1), 0xffccccccu);
            // Pressed, the face takes the on colour.
            EXPECT_EQ (argbAt (paint (look, *b, false, true), 2, h - edge - 1), 0xff454545u);
        }
    }

    // A colour set on the button changes its face but not its text, which is the look's.
    auto b = makeButton ("Panic", 60, 24, look);
    b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff00aa00));
    b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffaa0000));
    const auto image = paint (look, *b);
    EXPECT_EQ (argbAt (image, 2, 10), 0xff00aa00u);
    EXPECT_GT (countPixels (image, image.getBounds(), 0xff484848u), 0);
    EXPECT_EQ (countPixels (image, image.getBounds(), 0xffaa0000u), 0);

    // The text centres in the face above the edge.
    const auto ink = boundsOfPixelsNot (image, image.getBounds().withTrimmedBottom (2), 0xff00aa00u);
    // The face is 24 - 2 = 22 rows high, so centred text has its middle near row 11.
    EXPECT_LE (std::abs (ink.getCentreY() - 11), 2);
}

TEST_F (LafButtons, UndoIconIsTheRedoIconMirroredOnlyForTheIdUndo)
{
    KvCLAF_UndoRedoButton look;
    auto makeUndoRedo = [&] (const juce::String& id, const juce::String& text)
    {
        auto b = makeButton (text, 36, 36, look);
        b->setComponentID (id);
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffcccccc));
        return b;
    };

    auto undo = makeUndoRedo ("undo", "X");
    auto redo = makeUndoRedo ("redo", "X");
    // The capitalised ID is expected to draw like redo: only the exact ID undo mirrors.
    auto other = makeUndoRedo ("Undo", "X");
    const auto black = juce::Colours::black;
    const auto u = paint (look, *undo, false, false, black);
    const auto r = paint (look, *redo, false, false, black);
    const auto o = paint (look, *other, false, false, black);

    EXPECT_TRUE (sameImage (o, r));

    // The icon fills the rows above 36 - (int) (0.42 * 36) = 21, mirrored about the middle.
    int mismatches = 0, inked = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 36; ++x)
        {
            inked += argbAt (r, x, y) != black.getARGB() ? 1 : 0;
            // A tolerance of 8 per channel lets antialiased edges differ slightly after mirroring.
            mismatches += isNear (argbAt (u, x, y), argbAt (r, 35 - x, y), 8) ? 0 : 1;
        }
    EXPECT_GT (inked, 100);
    EXPECT_EQ (mismatches, 0);
    // Row 21 is the first row below the icon, and it must stay empty.
    EXPECT_EQ (countPixelsNot (r, { 0, 21, 36, 1 }, black.getARGB()), 0);   // gap between icon and word

    // Redo's arrowhead comes down on the right, undo's on the left.
    EXPECT_GT (countPixelsNot (r, { 18, 10, 18, 11 }, black.getARGB()), countPixelsNot (r, { 0, 10, 18, 11 }, black.getARGB()));
    // Undo, being mirrored, has more ink on the left half.
    EXPECT_GT (countPixelsNot (u, { 0, 10, 18, 11 }, black.getARGB()), countPixelsNot (u, { 18, 10, 18, 11 }, black.getARGB()));

    // The word sits at the bottom, below 0.61 of the height.
    EXPECT_GT (countPixelsNot (r, { 0, 22, 36, 14 }, black.getARGB()), 0);

    // Disabled: still drawn, in the colour its owner set; white while pressed.
    redo->setEnabled (false);
    redo->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff282828));
    // More than 50 pixels must be in the exact colour set, so the disabled button is not faded.
    EXPECT_GT (countPixels (paint (look, *redo, false, false, black), { 0, 0, 36, 36 }, 0xff282828u), 50);
    EXPECT_GT (countPixels (paint (look, *redo, false, true, black), { 0, 0, 36, 36 }, 0xffffffffu), 50);
}

TEST_F (LafButtons, MenuButtonArrowsTextsAndFixedColours)
{
    KvZENTRA_CLAF_MenuButton look;

    auto q = makeButton ("Q", 22, 22, look);
    const auto qImage = paint (look, *q);
    // The inset of 1 skips the frame; 0xff383838 is treated as the face colour.
    const auto qInk = boundsOfPixelsNot (qImage, { 1, 1, 20, 20 }, 0xff383838u);

    // A right-pointing triangle of 0.95 * 22 px "Arrows": 0.189 em wide, 0.378 em high,
    // its line box at the top of the text area (y 4), so its middle at 4 + (0.75 - 0.364) em.
    const auto em = 0.95f * 22.0f;
    // em is 20.9, so the expected width is about 3.95, the height about 7.90, and the centre about
    // 4 + 0.386 * 20.9, near 12.07.
    EXPECT_NEAR ((float) qInk.getWidth(), 0.189f * em, 1.5f);
    EXPECT_NEAR ((float) qInk.getHeight(), 0.378f * em, 1.5f);
    EXPECT_NEAR ((float) qInk.getCentreY(), 4.0f + (0.75f - 0.364f) * em, 1.0f);

    auto columnInk = [] (const juce::Image& im, int x, juce::Rectangle<int> ink)
    {
        return countPixelsNot (im, { x, ink.getY(), 1, ink.getHeight() }, 0xff383838u);
    };
    // Q has more ink in its left column than in its right, a triangle with its base on the left
    // pointing right.
    EXPECT_GT (columnInk (qImage, qInk.getX() + 1, qInk), columnInk (qImage, qInk.getRight() - 2, qInk));

    auto rButton = makeButton ("R", 22, 22, look);
    const auto rImage = paint (look, *rButton);
    const auto rInk = boundsOfPixelsNot (rImage, { 1, 1, 20, 20 }, 0xff383838u);
    // R is the reverse, pointing left.
    EXPECT_LT (columnInk (rImage, rInk.getX() + 1, rInk), columnInk (rImage, rInk.getRight() - 2, rInk));

    // Any other text, even one starting with Q, is letters in "Robot Bold", centred.
    auto qx = makeButton ("Qx", 40, 22, look);
    const auto qxImage = paint (look, *qx);
    const auto qxInk = boundsOfPixelsNot (qxImage, { 1, 1, 38, 20 }, 0xff383838u);
    // Wider than 12 pixels, so letters are drawn and not the triangle.
    EXPECT_GT (qxInk.getWidth(), 12);
    EXPECT_LE (std::abs (qxInk.getCentreY() - 11), 2);

    // 8 x 20: 13 px font, indents 4 and 4, no width left for text.
    auto narrow = makeButton ("Menu", 8, 20, look);
    // 8 - 4 - 4 leaves a width of zero, so nothing is drawn inside the frame.
    EXPECT_EQ (countPixelsNot (paint (look, *narrow), { 1, 1, 6, 18 }, 0xff383838u), 0);

    // Fills, frame and text are constants: colours set on the button change nothing.
    auto plain = makeButton ("Menu", 60, 22, look);
    auto coloured = makeButton ("Menu", 60, 22, look);
    for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId,
                     juce::TextButton::textColourOffId, juce::TextButton::textColourOnId })
        coloured->setColour (id, juce::Colour (0xffaa0000));
    EXPECT_TRUE (sameImage (paint (look, *plain), paint (look, *coloured)));
    EXPECT_TRUE (sameImage (paint (look, *plain, true), paint (look, *coloured, true)));

    const auto hovered = paint (look, *plain, true);
    // Hovered, the face is 0xff4a4a4a and the frame at column 0 is 0xff121212.
    EXPECT_EQ (argbAt (hovered, 2, 2), 0xff4a4a4au);
    EXPECT_EQ (argbAt (hovered, 0, 11), 0xff121212u);
    EXPECT_GT (countPixels (hovered, hovered.getBounds(), 0xffccccccu), 0);
}

TEST_F (LafButtons, MuteButtonColoursAreConstants)
{
    KvCLAF_MidiMuteButton look;
    auto b = makeButton ("Mute", 60, 24, look);
    auto coloured = makeButton ("Mute", 60, 24, look);
    coloured->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffaa0000));
    coloured->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffaa0000));

    struct Case { bool on, over; juce::uint32 fill, text; };
    // Each state has its own fixed fill and text colour; only the off states share a text colour.
    for (auto c : { Case { false, false, 0xff161616, 0xff9f9f9f }, Case { false, true, 0xff2b2b2b, 0xff9f9f9f },
                    Case { true, false, 0xffcccccc, 0xff121212 }, Case { true, true, 0xffd0d0d0, 0xff121212 } })
    {
        b->setToggleState (c.on, juce::dontSendNotification);
        coloured->setToggleState (c.on, juce::dontSendNotification);
        const auto image = paint (look, *b, c.over);
        EXPECT_EQ (argbAt (image, 2, 2), c.fill);
        // Column 0 is the black frame in every state.
        EXPECT_EQ (argbAt (image, 0, 12), 0xff000000u);
        EXPECT_GT (countPixels (image, image.getBounds(), c.text), 0);
        // The button carrying red colours must paint identically, so colours set on the button
        // have no effect.
        EXPECT_TRUE (sameImage (image, paint (look, *coloured, c.over)));
    }
}
