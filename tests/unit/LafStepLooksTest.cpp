/*
 * Checks five step-row looks by painting real JUCE controls headless and probing pixels and
 * recorded glyphs: the step LED bar, the tie/mute button, the random/reset button, the number box
 * label and the octave slider's cell row. Each test builds a look and attaches it to a control
 * through WithLook, so the control is detached before the look goes. It then sets colours or a
 * state directly, paints, and compares the result with colours predicted through over(). Tests
 * that check fonts first create a DefaultLookScope so the named typefaces resolve, and it must
 * outlive every paint and glyphsOf call.
 */
#include "LafTestSupport.h"
#include "lookandfeel/KVZENTRA_LookAndFeel_NumbBox.h"
#include "lookandfeel/KvZENTRA_CLAF_OctSlider.h"
#include "lookandfeel/KvZENTRA_CLAF_RndRstButton.h"
#include "lookandfeel/KvZENTRA_CLAF_TieMuteButton.h"
#include "lookandfeel/KvZENTRA_StepLed.h"
#include <gtest/gtest.h>

using namespace kvz::laftest;

namespace
{
    // Writes the four TextButton colour ids into the look's own table, not the button's, so a test
    // can tell which of the two sources a look reads.
    void setButtonColours (juce::LookAndFeel& look, juce::uint32 face, juce::uint32 faceOn,
                           juce::uint32 textOff, juce::uint32 textOn)
    {
        look.setColour (juce::TextButton::buttonColourId, juce::Colour (face));
        look.setColour (juce::TextButton::buttonOnColourId, juce::Colour (faceOn));
        look.setColour (juce::TextButton::textColourOffId, juce::Colour (textOff));
        look.setColour (juce::TextButton::textColourOnId, juce::Colour (textOn));
    }

    // Opaque black background for paints where a face carries alpha, so that over (ground, ...)
    // predicts the blended pixel.
    constexpr juce::uint32 ground = 0xff000000;
}

//==============================================================================
TEST (LafStepLed, BarFollowsToggleStateInsideAFixedFrame)
{
    DefaultLookScope fonts;
    KvZENTRA_StepLed look;
    // At 40 x 8 half the width is 20, so the bar's horizontal inset is 20 * 0.14 = 2.8 pixels on
    // each side.
    WithLook<juce::TextButton> led (look, 40, 8);
    led->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff454545));
    led->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffdddddd));

    auto off = paint (*led);
    EXPECT_EQ (off.at (1, 4), 0xff101010u);  // frame left of the bar (bar starts at 20 * 0.14 = 2.8)
    // Only 2.8 to 3 of pixel 2 is covered by the bar, so its red stays close to the dark frame.
    EXPECT_LT (juce::Colour (off.at (2, 4)).getRed(), 0x20);
    EXPECT_TRUE (near (off.at (3, 4), over (0xff101010, 0xfd454545)));
    // The bar ends at 40 - 2.8 = 37.2, so pixel 37 is barely covered, mirroring pixel 2.
    EXPECT_LT (juce::Colour (off.at (37, 4)).getRed(), 0x20);
    EXPECT_LT (juce::Colour (off.at (20, 0)).getRed(), 0x20);   // 70 % of the height: 1.2 to 6.8
    // The bar is drawn slightly translucent over the frame colour, hence the over() expectation
    // rather than the plain button colour.
    EXPECT_TRUE (near (off.at (20, 2), over (0xff101010, 0xfd454545)));
    EXPECT_TRUE (near (off.at (20, 4), over (0xff101010, 0xfd454545)));

    // Only the bar takes the on colour; the frame pixel at x = 1 stays exactly as it was.
    led->setToggleState (true, juce::dontSendNotification);
    auto on = paint (*led);
    EXPECT_EQ (on.at (1, 4), 0xff101010u);
    EXPECT_TRUE (near (on.at (20, 4), over (0xff101010, 0xfddddddd)));

    // Hover and press change nothing; a text is never drawn.
    led->setButtonText ("5");
    // setState stands in for the mouse, so no real hover or press is needed.
    led->setState (juce::Button::buttonOver);
    auto hovered = paint (*led);
    led->setState (juce::Button::buttonDown);
    auto pressed = paint (*led);
    EXPECT_TRUE (sameImage (on.image, hovered.image));
    EXPECT_TRUE (sameImage (on.image, pressed.image));
    // An empty glyph list shows that the text is never drawn at all, not merely drawn invisibly.
    EXPECT_TRUE (pressed.glyphs.empty());
}

// Nothing is set on the button, so both bar colours come from the look's own table.
TEST (LafStepLed, ButtonWithoutColoursUsesTheLookTable)
{
    KvZENTRA_StepLed look;
    WithLook<juce::TextButton> led (look, 40, 8);

    EXPECT_TRUE (near (paint (*led).at (20, 4), over (0xff101010, 0xfdeeeeff)));
    led->setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (paint (*led).at (20, 4), over (0xff101010, 0xfd000000)));
}

// The first paint happens before the resize, so the second paint must follow a change of height
// alone at an unchanged width.
TEST (LafStepLed, OutlineFollowsAHeightChangeAtTheSameWidth)
{
    KvZENTRA_StepLed look;
    WithLook<juce::TextButton> led (look, 40, 8);
    led->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff454545));
    paint (*led);

    led->setSize (40, 16);
    auto taller = paint (*led);
    EXPECT_EQ (taller.at (5, 15), 0xff101010u);                                 // frame reaches the new bottom
    EXPECT_TRUE (near (taller.at (20, 12), over (0xff101010, 0xfd454545)));  // and so does the bar,
    // 70 % of 16 is 11.2, centred from 2.4 to 13.6, so rows 1 and 14 show only the frame.
    EXPECT_EQ (taller.at (20, 1), 0xff101010u);                                  // 70 % high: 2.4 to 13.6
    EXPECT_EQ (taller.at (20, 14), 0xff101010u);
}

//==============================================================================
TEST (LafTieMuteButton, FaceAndTextFollowTheToggleState)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_TieMuteButton look;
    setButtonColours (look, 0xffffffff, 0xddffffff, 0xffcccccc, 0xff121212);
    WithLook<juce::TextButton> tie (look, 40, 20, "Tie");
    // Red text colours set on the button must not appear: the glyph checks below expect the look's
    // table colours.
    tie->setColour (juce::TextButton::textColourOffId, juce::Colours::red); // ignored: the look's own table counts
    tie->setColour (juce::TextButton::textColourOnId, juce::Colours::red);

    auto off = paint (*tie, colour (ground));
    // The off face is a fixed colour, not the white written into the table as buttonColourId.
    EXPECT_EQ (off.at (0, 0), 0xff393939u);
    // ASSERT stops the test before the per-glyph loop if the text or font differs; 16.6 is 0.83 of
    // the 20-pixel height.
    ASSERT_EQ (off.glyphNumbers(), glyphsOf (juce::Font ("Robot Medium", 16.6f, juce::Font::bold), "Tie"));
    for (const auto& g : off.glyphs)
    {
        EXPECT_EQ (g.colour.getARGB(), 0xffccccccu);
        EXPECT_EQ (g.font.getTypefaceName(), "Robot Medium");
        EXPECT_FLOAT_EQ (g.font.getHeight(), 0.83f * 20.0f);
    }

    tie->setToggleState (true, juce::dontSendNotification);
    auto on = paint (*tie, colour (ground));
    // The on face keeps the alpha of buttonOnColourId, so it is checked as blended over the
    // ground.
    EXPECT_TRUE (near (on.at (0, 0), over (ground, 0xddffffff)));
    for (const auto& g : on.glyphs)
        EXPECT_EQ (g.colour.getARGB(), 0xff121212u);
}

TEST (LafTieMuteButton, HoverFrameColourAndThicknessByWidth)
{
    KvZENTRA_CLAF_TieMuteButton look;
    const auto offFace = juce::Colour (0xff393939);

    struct Case { int width; int frame; };
    // The expected frame thickness is (width - 1) / 33, rounded down. The cases sit on both sides
    // of each step: 66 gives 65 / 33 = 1, and 67 gives 66 / 33 = 2.
    for (auto c : { Case { 33, 0 }, Case { 34, 1 }, Case { 66, 1 }, Case { 67, 2 }, Case { 99, 2 }, Case { 100, 3 } })
    {
        SCOPED_TRACE (c.width);
        WithLook<juce::TextButton> button (look, c.width, 20);
        button->setState (juce::Button::buttonOver);
        auto hovered = paint (*button, colour (ground));

        for (int x = 0; x < c.frame; ++x)
            EXPECT_TRUE (near (hovered.at (x, 10), offFace.overlaidWith (juce::Colour (0xccffffff))));
        // The first column past the frame is the plain face, which also proves the thickness
        // exactly.
        EXPECT_EQ (hovered.at (c.frame, 10), offFace.getARGB());

        // Pressed is drawn like hovered: only the toggle state changes the face.
        button->setState (juce::Button::buttonDown);
        EXPECT_TRUE (sameImage (hovered.image, paint (*button, colour (ground)).image));
    }

    WithLook<juce::TextButton> on (look, 40, 20);
    on->setToggleState (true, juce::dontSendNotification);
    on->setState (juce::Button::buttonOver);
    const auto onFace = juce::Colour (ground).overlaidWith (juce::Colour (0xddffffff));
    // On a toggled-on button the hover frame is translucent black over the blended on face.
    EXPECT_TRUE (near (paint (*on, colour (ground)).at (0, 10), onFace.overlaidWith (juce::Colour (0xcc000000))));
}

TEST (LafTieMuteButton, LongTextIsSqueezedOnOneLine)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_TieMuteButton look;
    WithLook<juce::TextButton> button (look, 44, 20, "Mute");
    auto p = paint (*button);

    ASSERT_EQ (p.glyphNumbers(), glyphsOf (juce::Font ("Robot Medium", 16.6f, juce::Font::bold), "Mute"));
    // A horizontal scale below 1 on the first glyph shows that "Mute" did not fit 44 pixels
    // unsqueezed.
    EXPECT_LT (p.glyphs.front().font.getHorizontalScale(), 1.0f);
    for (const auto& g : p.glyphs)
    {
        // The squeeze never goes below 0.7, and all glyphs share one baseline, so the text does
        // not wrap.
        EXPECT_GE (g.font.getHorizontalScale(), 0.7f - 1.0e-4f);
        EXPECT_FLOAT_EQ (g.transform.getTranslationY(), p.glyphs.front().transform.getTranslationY());
    }
}

//==============================================================================
TEST (LafRndRstButton, RestHoverAndHeldColours)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_RndRstButton look;
    setButtonColours (look, 0xff252525, 0xffd0d0d0, 0xffbbbbbb, 0xff121212);
    WithLook<juce::TextButton> button (look, 20, 16, "R");
    // The face colour set on the button overrides the look's table, while the button's text colour
    // is ignored.
    button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff303030)); // the pair's own face wins
    button->setColour (juce::TextButton::textColourOffId, juce::Colours::red);        // text colours do not

    struct Case { juce::Button::ButtonState state; juce::uint32 face; juce::uint32 text; };
    // Hover uses a fixed face of its own, and pressing switches to the look's on face and on text
    // colour.
    const Case cases[] = {
        { juce::Button::buttonNormal, 0xff303030, 0xffbbbbbb },
        { juce::Button::buttonOver,   0xff656565, 0xffbbbbbb },
        { juce::Button::buttonDown,   0xffd0d0d0, 0xff121212 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.state);
        button->setState (c.state);
        auto p = paint (*button);
        EXPECT_EQ (p.at (0, 0), c.face);
        // Opposite corners match, so the face fills the whole bounds with no rounding or inset.
        EXPECT_EQ (p.at (19, 15), c.face);
        ASSERT_EQ (p.glyphs.size(), 1u);
        EXPECT_EQ (p.glyphs[0].colour.getARGB(), c.text);
        EXPECT_EQ (p.glyphs[0].font.getTypefaceName(), "Robot Bold");
        // 0.85 of the 16-pixel height gives 13.6.
        EXPECT_FLOAT_EQ (p.glyphs[0].font.getHeight(), 0.85f * 16.0f);
    }

    // The toggle state plays no part.
    button->setState (juce::Button::buttonNormal);
    button->setToggleState (true, juce::dontSendNotification);
    // With the toggle on, the face is still the normal one.
    EXPECT_EQ (paint (*button).at (0, 0), 0xff303030u);
}

TEST (LafRndRstButton, LongTextIsSqueezedDownToThirtyPercent)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_RndRstButton look;
    WithLook<juce::TextButton> button (look, 40, 16, "Random");
    auto p = paint (*button);

    ASSERT_EQ (p.glyphNumbers(), glyphsOf (juce::Font ("Robot Bold", 13.6f, juce::Font::bold), "Random"));
    // "Random" in 40 pixels needs a scale below 0.7, so this look squeezes further than the
    // tie/mute one, down to 0.3.
    EXPECT_LT (p.glyphs.front().font.getHorizontalScale(), 0.7f);
    for (const auto& g : p.glyphs)
        EXPECT_GE (g.font.getHorizontalScale(), 0.3f - 1.0e-4f);
}

//==============================================================================
TEST (LafNumbBox, FixedFontDisabledAlphaAndThinOutline)
{
    DefaultLookScope fonts;
    KVZENTRA_LookAndFeel_NumbBox look;

    // The font height is 0.84 of the label height: 20 gives 16.8 and 25 gives 21.
    for (auto [height, fontHeight] : { std::pair { 20, 16.8f }, std::pair { 25, 21.0f } })
    {
        WithLook<juce::Label> label (look, 40, height, juce::String(), "79");
        // A 40-pixel font on the label is not used for drawing, yet getLabelFont still reports it,
        // as checked below.
        label->setFont (juce::Font (40.0f));    // the owner's font is not used for drawing
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::backgroundColourId, juce::Colour (0xff202020));
        label->setColour (juce::Label::textColourId, juce::Colour (0xffdddddd));
        label->setColour (juce::Label::outlineColourId, juce::Colour (0xff999999));

        auto p = paint (*label);
        ASSERT_EQ (p.glyphs.size(), 2u);
        EXPECT_EQ (p.glyphs[0].font.getTypefaceName(), "Robot Medium");
        EXPECT_NEAR (p.glyphs[0].font.getHeight(), fontHeight, 1.0e-4f);
        EXPECT_EQ (p.glyphs[0].colour.getARGB(), 0xffddddddu);
        // The outline is one pixel wide, so x = 0 shows the outline colour and x = 1 the
        // background.
        EXPECT_EQ (p.at (0, height / 2), 0xff999999u);   // 1-pixel outline: the mouse is never over it here
        EXPECT_EQ (p.at (1, height / 2), 0xff202020u);
        EXPECT_EQ (look.getLabelFont (*label).getHeight(), 40.0f);

        label->setEnabled (false);
        auto disabled = paint (*label);
        ASSERT_EQ (disabled.glyphs.size(), 2u);
        // Disabling halves the text alpha to 0x80.
        EXPECT_EQ (disabled.glyphs[0].colour.getARGB(), 0x80ddddddu);
        // The outline is drawn at alpha 0x80, and it blends with the label's own background
        // beneath it.
        EXPECT_TRUE (near (disabled.at (0, height / 2), over (0xff202020, 0x80999999)));
    }
}

//==============================================================================
namespace
{
    struct OctCell { int x; int width; };
    // Left column and width of each cell in a 49-wide slider. One-pixel gaps separate the cells,
    // and cell 2 is one pixel narrower, so the row ends at 39 + 9 - 1 = 47.
    constexpr OctCell octCells[] = { { 0, 9 }, { 10, 9 }, { 20, 8 }, { 29, 9 }, { 39, 9 } };

    // Returns the index of the single lit cell, -1 when none is lit and 99 when more than one is.
    // Along the way it expects every cell to be filled evenly and to keep its outer columns
    // transparent.
    int litCell (const Painting& p)
    {
        int lit = -1;

        for (int i = 0; i < 5; ++i)
        {
            const auto c = octCells[i];
            // Each cell's fill is sampled at row 7 in its first inner column, then required to be
            // the same at rows 0 and 13.
            const auto fill = p.at (c.x + 1, 7);

            for (int x = c.x + 1; x < c.x + c.width - 1; ++x)
                for (int y : { 0, 13 })
                    EXPECT_EQ (p.at (x, y), fill) << "cell " << i;

            EXPECT_EQ (p.at (c.x, 7), 0u) << "cell " << i;                // outer columns stay free
            EXPECT_EQ (p.at (c.x + c.width - 1, 7), 0u) << "cell " << i;

            if (fill == 0xffddddddu)
                lit = lit < 0 ? i : 99;
            else
                EXPECT_EQ (fill, 0xff434343u) << "cell " << i;
        }

        return lit;
    }
}

TEST (LafOctSlider, LightsTheCellOfTheWholeNumberPart)
{
    KvZENTRA_CLAF_OctSlider look;
    WithLook<juce::Slider> slider (look, 49, 14, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider->setRange (0.0, 4.0);

    // 2.7 lights cell 2 and 3.99 lights cell 3, so the value is truncated, not rounded; 4.0 at the
    // top of the range lights cell 4.
    for (auto [value, cell] : { std::pair { 0.0, 0 }, std::pair { 4.0, 4 }, std::pair { 2.7, 2 },
                                std::pair { 3.99, 3 }, std::pair { 1.0, 1 } })
    {
        SCOPED_TRACE (value);
        slider->setValue (value, juce::dontSendNotification);
        auto p = paint (*slider);
        EXPECT_EQ (litCell (p), cell);
        EXPECT_EQ (p.at (48, 7), 0u); // the row ends at x = 47
        // The last row matches the first at x = 24, inside cell 2, so cells span the full 14-pixel
        // height.
        EXPECT_EQ (p.at (24, 14 - 1), p.at (24, 0));
    }
}

TEST (LafOctSlider, CellsStayAtTheTopLeftOfALargerSlider)
{
    KvZENTRA_CLAF_OctSlider look;
    WithLook<juce::Slider> slider (look, 98, 28, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider->setRange (0.0, 4.0);
    slider->setValue (4.0, juce::dontSendNotification);

    auto p = paint (*slider);
    EXPECT_EQ (litCell (p), 4);
    // At 98 x 28, (44, 14) lies just below cell 4, and (60, 7) lies past the row's end at 47, so
    // both stay transparent.
    EXPECT_EQ (p.at (44, 14), 0u);
    EXPECT_EQ (p.at (60, 7), 0u);
}
