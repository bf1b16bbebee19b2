/*
 * Checks the editor's default look, reached through DefaultLookScope: its alert window flags and
 * fonts, and how it paints plain TextButtons and tooltips. giveEditorColours puts the editor's
 * colours on the look before painting, so the expected fills and caption colours come from it. The
 * painting helpers record the image along with each glyph drawn and its font, colour and
 * transform, so text is checked without comparing rasterised glyphs.
 */
#include "LafTestSupport.h"
#include <gtest/gtest.h>

using namespace kvz::laftest;

namespace
{
    /** The colours the editor gives its default look. */
    void giveEditorColours (juce::LookAndFeel& look)
    {
        look.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xffaaaaaa));
        look.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff51a7f9));
        look.setColour (juce::AlertWindow::outlineColourId, juce::Colour (0xff303030));
        look.setColour (juce::AlertWindow::textColourId, juce::Colour (0xffdddddd));
        look.setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff595959));
        look.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffcccccc));
        look.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff323232));
        look.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff383838));
        look.setColour (juce::Label::textColourId, juce::Colour (0xeeffffff));
    }
}

TEST (LafDefaultLook, AlertFontsFollowTheButtonHeight)
{
    DefaultLookScope scope;
    auto& look = scope.look;
    giveEditorColours (look);

    EXPECT_EQ (look.getAlertBoxWindowFlags(), 0x101);
    EXPECT_EQ (look.getAlertWindowButtonHeight(), 28);

    struct Case { juce::Font font; float height; };
    // Every height is a fraction of the 28 px button height: 0.4 × 28 = 11.2 for the title, 0.7 ×
    // 28 = 19.6 for the message and 0.5 × 28 = 14 otherwise.
    for (const auto& c : { Case { look.getAlertWindowTitleFont(), 11.2f }, Case { look.getAlertWindowMessageFont(), 19.6f },
                           Case { look.getAlertWindowFont(), 14.0f } })
    {
        EXPECT_EQ (c.font.getTypefaceName(), "Robot Medium");
        EXPECT_TRUE (c.font.isBold());
        EXPECT_NEAR (c.font.getHeight(), c.height, 1.0e-4f);
    }

    // The fonts follow the button height at every call.
    struct TallButtons : KVZENTRA_CustomLookAndFeel { int getAlertWindowButtonHeight() override { return 40; } };
    TallButtons tall;
    // 0.7 × 40 = 28, the same message fraction as with 28 px buttons.
    EXPECT_NEAR (tall.getAlertWindowMessageFont().getHeight(), 28.0f, 1.0e-4f);
}

TEST (LafDefaultLook, FlatButtonFaceAndCaption)
{
    DefaultLookScope scope;
    auto& look = scope.look;
    giveEditorColours (look);

    juce::TextButton ok ("OK");
    ok.setSize (60, 28);   // an alert button: no look of its own, so the default draws it

    auto rest = paint (ok);
    EXPECT_EQ (rest.at (0, 0), 0xffccccccu);
    EXPECT_EQ (rest.at (59, 27), 0xffccccccu);
    // 21 px is three quarters of the 28 px button height; the glyph numbers must match the caption
    // laid out in that font.
    ASSERT_EQ (rest.glyphNumbers(), glyphsOf (juce::Font ("Robot Medium", 21.0f, juce::Font::bold), "OK"));
    EXPECT_EQ (rest.glyphs[0].font.getTypefaceName(), "Robot Medium");
    EXPECT_FLOAT_EQ (rest.glyphs[0].font.getHeight(), 21.0f);
    // 0xff383838 is the textColourOffId that giveEditorColours sets.
    EXPECT_EQ (rest.glyphs[0].colour.getARGB(), 0xff383838u);

    // Hover, press and disabling change nothing.
    for (auto state : { juce::Button::buttonOver, juce::Button::buttonDown })
    {
        ok.setState (state);
        EXPECT_TRUE (sameImage (rest.image, paint (ok).image));
    }
    ok.setState (juce::Button::buttonNormal);
    ok.setEnabled (false);
    EXPECT_TRUE (sameImage (rest.image, paint (ok).image));

    // On: the look's dark face, and the look's black caption even when the button has text colours.
    ok.setEnabled (true);
    ok.setToggleState (true, juce::dontSendNotification);
    ok.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    auto on = paint (ok);
    // 0xff323232 is the buttonOnColourId that giveEditorColours sets.
    EXPECT_EQ (on.at (0, 0), 0xff323232u);
    EXPECT_EQ (on.glyphs.at (0).colour.getARGB(), 0xff000000u);

    // A face colour set on the button wins.
    ok.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff0000ff));
    EXPECT_EQ (paint (ok).at (0, 0), 0xff0000ffu);
}

TEST (LafDefaultLook, CaptionStaysOnOneLineOrVanishes)
{
    DefaultLookScope scope;

    juce::TextButton wide ("A caption far too wide for it");
    wide.setSize (60, 28);
    auto p = paint (wide);
    ASSERT_FALSE (p.glyphs.empty());
    // Every glyph shares the first glyph's vertical offset, so the caption was not wrapped onto a
    // second line.
    for (const auto& g : p.glyphs)
        EXPECT_FLOAT_EQ (g.transform.getTranslationY(), p.glyphs.front().transform.getTranslationY());

    juce::TextButton narrow ("OK");
    narrow.setSize (6, 28);   // indents 3 + 3
    // 6 px less a 3 px indent on each side leaves no width, so no glyph is drawn.
    EXPECT_TRUE (paint (narrow).glyphs.empty());
}

TEST (LafDefaultLook, TooltipOnPaleYellowWithBlackText)
{
    DefaultLookScope scope;
    giveEditorColours (scope.look);

    juce::Image image (juce::Image::ARGB, 120, 24, true);
    RecordingRenderer renderer (image);
    {
        juce::Graphics g (renderer);
        scope.look.drawTooltip (g, "Velocity Level", 120, 24);
    }

    // Row 1 is inside the tooltip and clear of its text.
    EXPECT_EQ (image.getPixelAt (60, 1).getARGB(), 0xffeeeebbu);
    ASSERT_FALSE (renderer.glyphs.empty());
    EXPECT_EQ (renderer.glyphs[0].colour.getARGB(), 0xff000000u);
}
