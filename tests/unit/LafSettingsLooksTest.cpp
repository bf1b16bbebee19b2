/*
 * Attaches each settings-panel look to a real Label or TextButton, paints it, and checks that the
 * look draws its own fixed fonts, colours and geometry whatever the control asks for. Each test
 * sets up a look, wraps a control in WithLook, paints it, then compares exact pixel values at
 * chosen coordinates and the recorded glyphs (glyph number, face, height, colour, placement) with
 * expected values. Tests that check face names open a DefaultLookScope before building the looks.
 * Expected glyph sequences come from glyphsOf with the font the look should use, so a different
 * caption, font or text substitution fails the glyph comparison before the per-glyph checks run.
 */
#include "LafTestSupport.h"
#include "lookandfeel/KvZENTRA_CLAF_PolarityButton.h"
#include "lookandfeel/KvZENTRA_CLAF_SimpleNameLabel.h"
#include "lookandfeel/KvZENTRA_CLAF_StepOnOffButton.h"
#include "lookandfeel/KvZENTRA_MidiTranspLabel.h"
#include "lookandfeel/KvZENTRA_PanelLabel.h"
#include "lookandfeel/KvZENTRA_ParamNameLabel.h"
#include <gtest/gtest.h>

using namespace kvz::laftest;

TEST (LafParamNameLabel, CentredFixedFontWhateverTheLabelSays)
{
    DefaultLookScope fonts;
    KvZENTRA_ParamNameLabel look;
    // The label's justification, 30 px font and text and background colours are all set to values
    // the look is expected to override.
    WithLook<juce::Label> label (look, 120, 20, "Param Labels", "Root / Scale");
    label->setJustificationType (juce::Justification::left);
    label->setFont (juce::Font (30.0f));
    label->setColour (juce::Label::textColourId, juce::Colours::red);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::blue);

    auto p = paint (*label);
    // The expected glyphs are built with the look's fixed 12 px face, not the label's 30 px font,
    // so a look that used the label font would fail here.
    ASSERT_EQ (p.glyphNumbers(), glyphsOf (juce::Font ("Robot Medium", 12.0f, juce::Font::bold), "Root / Scale"));
    for (const auto& g : p.glyphs)
    {
        EXPECT_EQ (g.font.getTypefaceName(), "Robot Medium");
        EXPECT_FLOAT_EQ (g.font.getHeight(), 12.0f);
        EXPECT_EQ (g.colour.getARGB(), 0xff303030u);
    }

    // 60 is half of the 120 px width, so the ink is centred even though the label asks for left
    // justification.
    EXPECT_NEAR (p.inkBounds().getCentreX(), 60.0f, 1.0f);   // centred although the label says left
    // Zero means fully transparent, so the blue background colour set on the label is not painted.
    EXPECT_EQ (p.at (1, 1), 0u);                              // no background
    // getLabelFont still reports the label's own 30 px font; only the drawn text uses the fixed
    // face, so anything measuring through getLabelFont sees a different size from the one painted.
    EXPECT_EQ (look.getLabelFont (*label).getHeight(), 30.0f);
}

//==============================================================================
namespace
{
    // Exact ARGB values of the polarity track and its thumb; pixels are compared with EXPECT_EQ,
    // so any blending at these points fails.
    constexpr juce::uint32 ground = 0xff202020;
    constexpr juce::uint32 thumb = 0xffdddddd;
}

TEST (LafPolarityButton, ThumbCoversTheChosenSign)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_PolarityButton look;
    // The caption "Swing Polarity" is given so the test can show that it is never drawn.
    WithLook<juce::TextButton> button (look, 60, 20, "Swing Polarity");

    // Off: thumb (1, 1, 28, 18) over "+".
    auto off = paint (*button);
    EXPECT_EQ (off.at (0, 0), ground);
    EXPECT_EQ (off.at (1, 1), thumb);
    // The thumb starts at (1, 1) and is 28 by 18, so its last pixel is (1 + 28 - 1, 1 + 18 - 1) =
    // (28, 18).
    EXPECT_EQ (off.at (28, 18), thumb);
    // x 29 is the first column right of the thumb and shows the track again.
    EXPECT_EQ (off.at (29, 10), ground);
    EXPECT_EQ (off.at (1, 19), ground);

    ASSERT_EQ (off.glyphs.size(), 2u);   // "+" and "-", never the button's own text
    // The glyphs come in the order "+" then "-", one for each half of the button.
    EXPECT_EQ (off.glyphNumbers(), glyphsOf (juce::Font ("Robot Bold", 18.0f, juce::Font::bold), "+-"));
    // The sign under the thumb is dark and the uncovered sign light; the colours swap when the
    // toggle state changes.
    EXPECT_EQ (off.glyphs[0].colour.getARGB(), 0xff121212u);
    EXPECT_EQ (off.glyphs[1].colour.getARGB(), 0xffccccccu);
    EXPECT_FLOAT_EQ (off.glyphs[0].font.getHeight(), 18.0f);

    // On: thumb (30, 1, 28, 18) over "-".
    button->setToggleState (true, juce::dontSendNotification);
    auto on = paint (*button);
    EXPECT_EQ (on.at (29, 10), ground);
    // With the toggle on, the thumb moves to x 30 and ends at 30 + 28 - 1 = 57, so x 58 is track
    // again.
    EXPECT_EQ (on.at (30, 10), thumb);
    EXPECT_EQ (on.at (57, 18), thumb);
    EXPECT_EQ (on.at (58, 10), ground);
    EXPECT_EQ (on.at (1, 1), ground);
    ASSERT_EQ (on.glyphs.size(), 2u);
    EXPECT_EQ (on.glyphs[0].colour.getARGB(), 0xffccccccu);
    EXPECT_EQ (on.glyphs[1].colour.getARGB(), 0xff121212u);

    // Hover and press change nothing.
    for (auto state : { juce::Button::buttonOver, juce::Button::buttonDown })
    {
        button->setState (state);
        // Each hover and press painting must match the toggled-on painting pixel for pixel.
        EXPECT_TRUE (sameImage (on.image, paint (*button).image));
    }
}

TEST (LafPolarityButton, SmallHeightsAndOddWidths)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_PolarityButton look;

    // At 12 px high the margin stays 1, so the thumb covers rows 1 to 12 - 2 = 10 and row 11 is
    // track.
    WithLook<juce::TextButton> low (look, 60, 12);
    auto p = paint (*low);
    EXPECT_EQ (p.at (0, 0), ground);   // margin of 1 even below 20 pixels
    EXPECT_EQ (p.at (1, 1), thumb);
    EXPECT_EQ (p.at (1, 10), thumb);
    EXPECT_EQ (p.at (1, 11), ground);

    // 61 wide: "+" in (0, 0, 31, h), "-" in (31, 0, 31, h) reaching one pixel past the edge.
    WithLook<juce::TextButton> odd (look, 61, 20);
    auto q = paint (*odd);
    ASSERT_EQ (q.glyphs.size(), 2u);

    juce::GlyphArrangement plus, minus;
    const juce::Font font ("Robot Bold", 18.0f, juce::Font::bold);
    // Each sign is fitted centred in its own 31 px half, which gives the glyph origin the look
    // should produce for that half.
    plus.addFittedText (font, "+", 0.0f, 0.0f, 31.0f, 20.0f, juce::Justification::centred, 1, 0.5f);
    minus.addFittedText (font, "-", 31.0f, 0.0f, 31.0f, 20.0f, juce::Justification::centred, 1, 0.5f);
    // The glyph transform's x translation is its drawn origin, compared with the fitted glyph's
    // left edge within a thousandth of a pixel.
    EXPECT_NEAR (q.glyphs[0].transform.getTranslationX(), plus.getGlyph (0).getLeft(), 1.0e-3f);
    EXPECT_NEAR (q.glyphs[1].transform.getTranslationX(), minus.getGlyph (0).getLeft(), 1.0e-3f);
    EXPECT_EQ (q.at (28, 10), thumb);    // thumb 59 - 31 = 28 wide at x 1
    EXPECT_EQ (q.at (29, 10), ground);
}

//==============================================================================
TEST (LafSettingsLabels, EmptyLabelsDrawOnlyTheirFrames)
{
    // No DefaultLookScope here because these checks need no font, only frame pixels and an empty
    // glyph list.
    KvZENTRA_CLAF_SimpleNameLabel simple;
    KvZENTRA_MidiTranspLabel transp;
    KvZENTRA_PanelLabel panel;

    WithLook<juce::Label> a (simple, 50, 20);
    auto pa = paint (*a);
    // The simple label draws a 0xff858585 frame at both outer columns, 0 and 49, and leaves the
    // interior transparent.
    EXPECT_EQ (pa.at (0, 10), 0xff858585u);
    EXPECT_EQ (pa.at (49, 10), 0xff858585u);
    EXPECT_EQ (pa.at (25, 10), 0u);
    EXPECT_TRUE (pa.glyphs.empty());

    WithLook<juce::Label> b (transp, 50, 20);
    auto pb = paint (*b);
    // The transposition label has a 0xffcccccc edge and an opaque 0xffe9e9e9 fill inside it.
    EXPECT_EQ (pb.at (0, 10), 0xffccccccu);
    EXPECT_EQ (pb.at (25, 10), 0xffe9e9e9u);
    EXPECT_TRUE (pb.glyphs.empty());

    WithLook<juce::Label> c (panel, 200, 20);
    auto pc = paint (*c);
    // The panel label draws only a single rule on row 18, with alpha 0x59; rows 17 and 19 stay
    // transparent.
    EXPECT_EQ (juce::Colour (pc.at (100, 18)).getAlpha(), 0x59);
    EXPECT_EQ (pc.at (100, 17), 0u);
    EXPECT_EQ (pc.at (100, 19), 0u);
    // The rule is inset 3 % of 200 = 6 px at each end, so it covers x 6 to 193 and x 5 and x 194
    // are clear.
    EXPECT_EQ (pc.at (5, 18), 0u);                                     // inset 3 % = 6 pixels
    EXPECT_EQ (juce::Colour (pc.at (6, 18)).getAlpha(), 0x59);
    EXPECT_EQ (juce::Colour (pc.at (193, 18)).getAlpha(), 0x59);
    EXPECT_EQ (pc.at (194, 18), 0u);
    EXPECT_TRUE (pc.glyphs.empty());
}

TEST (LafSettingsLabels, FixedFontsAndColoursIgnoreTheLabel)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_SimpleNameLabel simple;
    KvZENTRA_MidiTranspLabel transp;
    KvZENTRA_PanelLabel panel;

    // face, height and colour are what the look must use; centred says whether it centres the text
    // or keeps the label's justification.
    struct Case { juce::LookAndFeel* look; const char* face; float height; juce::uint32 colour; bool centred; };
    const Case cases[] = {
        { &simple, "Robot Bold",   14.0f, 0xff383838, true },
        { &transp, "Robot Medium", 14.0f, 0xff202020, true },
        { &panel,  "Robot Bold",   16.0f, 0xcc2a2a2a, false },   // the label's own justification: left here
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.face);
        // An empty name and the text "Midi" in a 200 px label; font, justification and colour are
        // then set to values the look should ignore.
        WithLook<juce::Label> label (*c.look, 200, 20, juce::String(), "Midi");
        label->setFont (juce::Font (40.0f));
        label->setJustificationType (juce::Justification::centredLeft);
        label->setColour (juce::Label::textColourId, juce::Colours::red);

        auto p = paint (*label);
        // The glyphs are compared first, so the later per-glyph checks on glyphs[0] only run when
        // something was drawn.
        ASSERT_EQ (p.glyphNumbers(), glyphsOf (juce::Font (c.face, c.height, juce::Font::bold), "Midi"));
        EXPECT_EQ (p.glyphs[0].font.getTypefaceName(), c.face);
        EXPECT_FLOAT_EQ (p.glyphs[0].font.getHeight(), c.height);
        EXPECT_EQ (p.glyphs[0].colour.getARGB(), c.colour);
        // As with the parameter label, getLabelFont keeps returning the label's 40 px font.
        EXPECT_EQ (c.look->getLabelFont (*label).getHeight(), 40.0f);

        if (c.centred)
        {
            // Centred looks place the ink around x 100, half of the 200 px width.
            EXPECT_NEAR (p.inkBounds().getCentreX(), 100.0f, 1.0f);
        }
        else
        {
            // The panel look keeps centredLeft, so its ink starts within 3 px of the left edge.
            EXPECT_LT (p.inkBounds().getX(), 3.0f);
        }
    }
}

TEST (LafSettingsLabels, LongCaptionsAreSqueezedDownToTheirLimitOnOneLine)
{
    DefaultLookScope fonts;
    KvZENTRA_ParamNameLabel param;
    KvZENTRA_CLAF_SimpleNameLabel simple;
    KvZENTRA_MidiTranspLabel transp;
    KvZENTRA_PanelLabel panel;

    struct Case { juce::LookAndFeel* look; float limit; };
    for (const auto& c : { Case { &param, 0.5f }, Case { &simple, 0.3f }, Case { &transp, 0.3f }, Case { &panel, 0.5f } })
    {
        // "Center = MidiKey >" is far too long for 25 px, so each look squeezes it down to its
        // minimum horizontal scale and no further.
        WithLook<juce::Label> label (*c.look, 25, 20, juce::String(), "Center = MidiKey >");
        auto p = paint (*label);
        ASSERT_FALSE (p.glyphs.empty());
        // The recorded horizontal scale must equal the look's limit: 0.5 for the parameter and
        // panel labels, 0.3 for the other two.
        EXPECT_NEAR (p.glyphs.front().font.getHorizontalScale(), c.limit, 1.0e-4f);   // needs more than that
        // Every glyph shares the first glyph's y translation, which shows that the caption stays
        // on one line.
        for (const auto& g : p.glyphs)
            EXPECT_FLOAT_EQ (g.transform.getTranslationY(), p.glyphs.front().transform.getTranslationY());
    }
}

//==============================================================================
namespace
{
    // Gives the look, not the button, its off and on fill and text colours, so the tests can show
    // which table the look reads.
    void giveOnOffColours (juce::LookAndFeel& look)
    {
        look.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff252525));
        look.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd0d0d0));
        look.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffbbbbbb));
        look.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff434343));
    }

    /** The body gradient at pixel row y of a button of height h, one channel. */
    float gradientAt (int top, int bottom, int y, int h)
    {
        // Linear blend between top and bottom, sampled at the pixel centre. For top 0x38 (56),
        // bottom 0x20 (32), y 10 and h 20: 56 + (-24) * 10.5 / 20 = 43.4.
        return (float) top + (float) (bottom - top) * ((float) y + 0.5f) / (float) h;
    }
}

TEST (LafStepOnOffButton, BodyGradientFrameAndCaptionByState)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_StepOnOffButton look;
    giveOnOffColours (look);
    WithLook<juce::TextButton> button (look, 100, 20, "Midi Transpose");   // frame 3 wide, 1.5 of it visible
    // Red set on the button must not reach the body; the red-equals-blue check below would catch
    // it.
    button->setColour (juce::TextButton::buttonColourId, juce::Colours::red);   // the look's own table counts

    struct Case { bool on; int top; int bottom; const char* text; juce::uint32 textColour; };
    // Off runs 0x38 to 0x20 with caption "OFF"; on runs 0xd4 to 0xb4 with caption "ON". The
    // caption comes from the look, not from the button text "Midi Transpose".
    for (const auto& c : { Case { false, 0x38, 0x20, "OFF", 0xffbbbbbb }, Case { true, 0xd4, 0xb4, "ON", 0xff434343 } })
    {
        SCOPED_TRACE (c.text);
        button->setToggleState (c.on, juce::dontSendNotification);
        auto p = paint (*button);

        for (int y : { 5, 10, 15 })
        {
            const juce::Colour px (p.at (3, y));
            EXPECT_EQ (px.getAlpha(), 0xff);
            // A tolerance of 2 per channel allows for the gradient's rounding.
            EXPECT_NEAR (px.getRed(), gradientAt (c.top, c.bottom, y, 20), 2.0f) << "row " << y;
            EXPECT_EQ (px.getRed(), px.getBlue());
        }

        // Columns 0 and 99 show the visible half of the 1.5 px frame, near 0xff121212.
        EXPECT_TRUE (near (p.at (0, 10), juce::Colour (0xff121212)));   // the visible half of the frame
        EXPECT_TRUE (near (p.at (99, 10), juce::Colour (0xff121212)));
        ASSERT_EQ (p.glyphNumbers(), glyphsOf (juce::Font ("Robot Bold", 16.6f, juce::Font::bold), c.text));
        EXPECT_EQ (p.glyphs[0].colour.getARGB(), c.textColour);
        EXPECT_FLOAT_EQ (p.glyphs[0].font.getHeight(), 16.6f);

        // Hovering veils the whole body in 0x38ffffff; pressing adds nothing further.
        button->setState (juce::Button::buttonOver);
        auto hovered = paint (*button);
        button->setState (juce::Button::buttonDown);
        auto pressed = paint (*button);
        button->setState (juce::Button::buttonNormal);

        // The hover veil is checked both on the body and on the frame, so it covers the whole
        // button.
        EXPECT_TRUE (near (hovered.at (3, 10), juce::Colour (p.at (3, 10)).overlaidWith (juce::Colour (0x38ffffff))));
        EXPECT_TRUE (near (hovered.at (0, 10), juce::Colour (0xff121212).overlaidWith (juce::Colour (0x38ffffff))));
        // Pressing must give exactly the hovered image.
        EXPECT_TRUE (sameImage (hovered.image, pressed.image));
    }
}

TEST (LafStepOnOffButton, CaptionIndentsIgnoreJoinedEdgesAndVanishWhenNarrow)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_StepOnOffButton look;
    giveOnOffColours (look);

    WithLook<juce::TextButton> plain (look, 40, 20);
    WithLook<juce::TextButton> joined (look, 40, 20);
    joined->setConnectedEdges (juce::Button::ConnectedOnLeft);
    // Joining the left edge must not shift the caption; the ink centre stays the same to float
    // precision.
    EXPECT_FLOAT_EQ (paint (*plain).inkBounds().getCentreX(), paint (*joined).inkBounds().getCentreX());

    // A 6 px width is fully used up by the 3 + 3 indents, so no caption is drawn; at 7 px one
    // column is left and the caption appears.
    WithLook<juce::TextButton> narrow (look, 6, 20);   // indents 3 + 3
    EXPECT_TRUE (paint (*narrow).glyphs.empty());
    narrow->setSize (7, 20);
    EXPECT_FALSE (paint (*narrow).glyphs.empty());
}
