/*
 * Paints the remaining looks (output min/max label, tab, sequence-direction slider, power, slave
 * and panel buttons) on real JUCE controls and checks their pixels and recorded glyphs. The checks
 * cover which text each look shows, font heights derived from the component height, cell geometry
 * through the static getCellBounds, the icon outline from createPowerIcon, insets that grow with
 * the width, and which colours come from the look and which from the button.
 */
#include "LafTestSupport.h"
#include "lookandfeel/KvZENTRA_CLAF_OutputMinMaxLabel.h"
#include "lookandfeel/KvZENTRA_CLAF_PanelButton.h"
#include "lookandfeel/KvZENTRA_CLAF_PowerButton.h"
#include "lookandfeel/KvZENTRA_CLAF_SeqDirSlider.h"
#include "lookandfeel/KvZENTRA_CLAF_SlaveButton.h"
#include "lookandfeel/KvZENTRA_CLAF_TabButton.h"
#include <gtest/gtest.h>

using namespace kvz::laftest;

TEST (LafOutputMinMaxLabel, ShowsRndOnlyForRnd)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_OutputMinMaxLabel look;
    // 0.98 * 20 = 19.6, truncated to a 19 px font.
    const juce::Font font ("Robot Medium", 19.0f, juce::Font::bold);   // 0.98 * 20 truncated

    struct Case { const char* text; const char* shown; };
    // Only lowercase "rnd" becomes "RND"; the uppercase, empty and other texts all show "Output",
    // so the match is case-sensitive.
    for (const auto& c : { Case { "rnd", "RND" }, Case { "RND", "Output" }, Case { "", "Output" }, Case { "min", "Output" } })
    {
        SCOPED_TRACE (c.text);
        WithLook<juce::Label> label (look, 100, 20, juce::String(), c.text);
        label->setColour (juce::Label::backgroundColourId, juce::Colours::red);   // never drawn
        auto p = paint (*label);

        ASSERT_EQ (p.glyphNumbers(), glyphsOf (font, c.shown));
        EXPECT_FLOAT_EQ (p.glyphs[0].font.getHeight(), 19.0f);
        EXPECT_EQ (p.glyphs[0].colour.getARGB(), 0xff656565u);
        EXPECT_EQ (p.at (1, 1), 0u);

        // The rule: x 16 to 83, y 19 (t + 0.01 * 20 truncated).
        EXPECT_EQ (juce::Colour (p.at (16, 19)).getAlpha(), 0xcc);
        EXPECT_EQ (juce::Colour (p.at (83, 19)).getAlpha(), 0xcc);
        EXPECT_EQ (p.at (15, 19), 0u);
        EXPECT_EQ (p.at (84, 19), 0u);
    }
}

TEST (LafTabButton, ArrowCaptionsAreLargerAndOnTextComesFromTheLook)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_TabButton look;

    struct Case { const char* text; float height; };
    // Only the single arrows ">" and "<" get 0.68 of the 30 px height (20.4); ">>" and plain words
    // get 0.6 (18).
    for (const auto& c : { Case { ">", 0.68f * 30.0f }, Case { "<", 0.68f * 30.0f }, Case { ">>", 0.6f * 30.0f },
                           Case { "Seq", 0.6f * 30.0f } })
    {
        SCOPED_TRACE (c.text);
        WithLook<juce::TextButton> button (look, 80, 30, c.text);
        auto p = paint (*button);
        ASSERT_FALSE (p.glyphs.empty());
        EXPECT_FLOAT_EQ (p.glyphs[0].font.getHeight(), c.height);
        EXPECT_EQ (p.glyphs[0].font.getTypefaceName(), "Robot Bold");
        EXPECT_EQ (p.glyphs[0].colour.getARGB(), 0xffbbbbbbu);
    }

    WithLook<juce::TextButton> on (look, 80, 30, "Seq");
    on->setToggleState (true, juce::dontSendNotification);
    on->setColour (juce::TextButton::textColourOnId, juce::Colours::red);
    // The on caption is black even though the button's own textColourOnId is red.
    EXPECT_EQ (paint (*on).glyphs.at (0).colour.getARGB(), 0xff000000u);   // the base table's own value
}

TEST (LafSeqDirSlider, SixOutlinedCellsAcrossTheSlider)
{
    KvZENTRA_CLAF_SeqDirSlider look;

    struct Case { int width; int cell; int xs[6]; };
    // At 100 px each cell is 15 wide with a step of 17; at 200 px it is 30 wide with a step of 34.
    const Case cases[] = { { 100, 15, { 0, 17, 34, 51, 68, 85 } }, { 200, 30, { 0, 34, 68, 102, 136, 170 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        WithLook<juce::Slider> slider (look, c.width, 20, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider->setValue (slider->getMaximum(), juce::dontSendNotification);
        auto p = paint (*slider);

        for (int k = 0; k < 6; ++k)
        {
            // getCellBounds is static, so the expected layout is checked from width and height
            // alone, without painting.
            EXPECT_EQ (KvZENTRA_CLAF_SeqDirSlider::getCellBounds (k, c.width, 20),
                       juce::Rectangle<int> (c.xs[k], 0, c.cell, 20));
            EXPECT_EQ (p.at (c.xs[k], 10), 0xff000000u) << "cell " << k;
            EXPECT_EQ (p.at (c.xs[k] + c.cell - 1, 10), 0xff000000u) << "cell " << k;
            // The column just inside the left edge is transparent, so each cell is an outline, not
            // a filled box; the pixel just past the cell is transparent too.
            EXPECT_EQ (p.at (c.xs[k] + 1, 10), 0u) << "cell " << k;
            EXPECT_EQ (p.at (c.xs[k] + 2, 0), 0xff000000u) << "cell " << k;
            EXPECT_EQ (p.at (c.xs[k] + c.cell, 10), 0u) << "cell " << k;
        }
    }
}

TEST (LafPowerButton, IconKeepsItsSizeAndPlaceAndFollowsTheToggleState)
{
    KvZENTRA_CLAF_PowerButton look;
    // Bounds of the outline itself, not of its curve control points.
    const auto path = KvZENTRA_CLAF_PowerButton::createPowerIcon();
    float left = 1.0e6f, top = 1.0e6f, right = -1.0e6f, bottom = -1.0e6f;
    // Flattening with 0.01 tolerance walks points on the curve itself, so the control points that
    // Path::getBounds would include are left out.
    for (juce::PathFlatteningIterator it (path, {}, 0.01f); it.next();)
    {
        left = juce::jmin (left, it.x2);   right = juce::jmax (right, it.x2);
        top = juce::jmin (top, it.y2);     bottom = juce::jmax (bottom, it.y2);
    }
    const auto icon = juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom);

    // The icon has fixed coordinates inside a roughly 27 px square, whatever the button's size.
    EXPECT_NEAR (icon.getX(), 3.5f, 0.05f);
    EXPECT_NEAR (icon.getRight(), 23.0f, 0.05f);
    EXPECT_NEAR (icon.getY(), 3.4f, 0.05f);
    EXPECT_NEAR (icon.getBottom(), 23.9f, 0.05f);

    WithLook<juce::TextButton> small (look, 27, 27, "Power");
    WithLook<juce::TextButton> large (look, 80, 60, "Power");
    const auto black = juce::Colour (0xff000000);
    auto a = paint (*small, black);
    auto b = paint (*large, black);

    // The face fill 0x31121212 over black covers the whole button, checked at one corner of each
    // size.
    const auto face = black.overlaidWith (juce::Colour (0x31121212));
    EXPECT_TRUE (near (a.at (0, 0), face));
    EXPECT_TRUE (near (b.at (79, 59), face));
    EXPECT_TRUE (a.glyphs.empty());   // the caption is never drawn

    // The top-left 27 by 27 pixels of both buttons match exactly, so the icon is neither scaled
    // nor moved in the larger one.
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 27; ++x)
            ASSERT_EQ (a.at (x, y), b.at (x, y)) << x << "," << y;

    // The bar of the symbol runs through x 12.25..14.25, y 4.4..12.9.
    EXPECT_TRUE (near (a.at (13, 8), face.overlaidWith (juce::Colour (0xee212121))));
    // When toggled on, the bar changes from a dark 0xee212121 to a light 0xccffffff veil over the
    // face.
    large->setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (paint (*large, black).at (13, 8), face.overlaidWith (juce::Colour (0xccffffff))));
    // (13, 15) shows only the face, at a point inside the ring that the bar does not reach.
    EXPECT_TRUE (near (paint (*large, black).at (13, 15), face));   // the ring is open above its centre
}

TEST (LafSlaveButton, InsetGrowsWithTheWidth)
{
    KvZENTRA_CLAF_SlaveButton look;
    look.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff303030));
    look.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd5d5d5));
    look.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff121212));

    // Each expected inset equals the width divided by 20 in integer arithmetic: 40 and 59 give 2,
    // 60 gives 3, 80 gives 4.
    for (auto [width, inset] : { std::pair { 40, 2 }, std::pair { 59, 2 }, std::pair { 60, 3 }, std::pair { 80, 4 } })
    {
        SCOPED_TRACE (width);
        WithLook<juce::TextButton> button (look, width, 20);
        button->setToggleState (true, juce::dontSendNotification);
        auto p = paint (*button);
        // The on colour starts exactly at the inset; the column before it shows the off colour.
        EXPECT_EQ (p.at (inset, 10), 0xffd5d5d5u);
        EXPECT_EQ (p.at (inset - 1, 10), 0xff303030u);
        // Column 0 is the off colour overlaid with a 0xb3121212 frame.
        EXPECT_TRUE (near (p.at (0, 10), juce::Colour (0xff303030).overlaidWith (juce::Colour (0xb3121212))));
    }

    // A colour set on the button wins.
    WithLook<juce::TextButton> own (look, 40, 20);
    // A buttonColourId set on the button overrides the look's own colour.
    own->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0000ff));
    EXPECT_EQ (paint (*own).at (10, 10), 0xff0000ffu);
}

TEST (LafPanelButton, OnlyTheToggleStateChangesIt)
{
    DefaultLookScope fonts;
    KvZENTRA_CLAF_PanelButton look;
    WithLook<juce::TextButton> button (look, 40, 20, "Sync");

    auto rest = paint (*button);
    // At rest the body at (20, 1) is black and the caption grey.
    EXPECT_EQ (rest.at (20, 1), 0xff000000u);
    EXPECT_EQ (rest.glyphs.at (0).colour.getARGB(), 0xff777777u);

    // Hover, press and disabled all give exactly the rest image.
    button->setState (juce::Button::buttonOver);
    EXPECT_TRUE (sameImage (rest.image, paint (*button).image));
    button->setState (juce::Button::buttonDown);
    EXPECT_TRUE (sameImage (rest.image, paint (*button).image));
    button->setState (juce::Button::buttonNormal);
    button->setEnabled (false);
    EXPECT_TRUE (sameImage (rest.image, paint (*button).image));

    // On: a light key scaled by 0.9 about (20, 10): (2, 1, 36, 18).
    button->setToggleState (true, juce::dontSendNotification);
    auto on = paint (*button);
    EXPECT_EQ (on.at (20, 0), 0xff000000u);
    EXPECT_EQ (on.at (20, 1), 0xffcfcfcfu);
    EXPECT_EQ (on.at (20, 18), 0xffcfcfcfu);
    EXPECT_EQ (on.at (20, 19), 0xff000000u);
    EXPECT_EQ (on.at (1, 10), 0xff000000u);
    EXPECT_EQ (on.at (2, 10), 0xffcfcfcfu);
    EXPECT_EQ (on.at (37, 10), 0xffcfcfcfu);
    EXPECT_EQ (on.at (38, 10), 0xff000000u);
    // When on, the caption turns black over the light key.
    EXPECT_EQ (on.glyphs.at (0).colour.getARGB(), 0xff000000u);
}
