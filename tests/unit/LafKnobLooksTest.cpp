#include "LafTestSupport.h"
#include "LafFixtures.h"
#include "lookandfeel/KvZENTRA_CLAF_Knob4.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatNormalKnob.h"
#include "lookandfeel/KvZENTRA_CLAF_LfoDepthKnob.h"
#include "lookandfeel/KvZENTRA_CLAF_CtrlSlider.h"
#include <gtest/gtest.h>

using namespace kvz::laftest;

namespace
{
    constexpr juce::uint32 white = 0xffffffff;

    juce::uint32 overWhite (juce::uint32 argb)
    {
        return juce::Colours::white.overlaidWith (juce::Colour (argb)).getARGB();
    }

    juce::Image paintOnWhite (juce::Slider& s)
    {
        return paintComponent (s, juce::Colours::white);
    }

    /** A flat knob painted through its look with a given mouse state. */
    template <typename Look>
    juce::Image paintFlat (Look& look, juce::Slider& s, KvFlatKnobPainter::MouseState mouse)
    {
        juce::Image image (juce::Image::ARGB, s.getWidth(), s.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        const auto pos = (float) s.valueToProportionOfLength (s.getValue());
        look.drawKnob (g, 0, 0, s.getWidth(), s.getHeight(), pos, 1.3f * pi, 2.7f * pi, s, mouse);
        return image;
    }
}

TEST (LafKnobTexts, FlatKnobValueTexts)
{
    struct Row { const char* name; double value; const char* text; };
    const Row rows[] = {
        { "knobRange", 0, "1Oct" }, { "knobRange", 2, "3Oct" }, { "knobRange", 4, "5Oct" },
        { "knobRange", 0.995, "1Oct" },                      // plays range 0 (one octave): the lower whole value
        { "knobRange", 0.9995, "2Oct" },                     // a whole value read back a hair below itself
        { "swing", 0, "000%" }, { "swing", 0.05, "005%" }, { "swing", 0.5, "050%" }, { "swing", 1.0, "100%" },
        { "swing", 0.29, "029%" },                           // 0.29 * 100 alone would truncate to 28
        { "ch", 0, "1" }, { "ch", 15, "16" }, { "ch", 14.99, "15" },
        { "knob", 3, "" }, { "KnobRange", 3, "" }, { "", 3, "" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (KvZENTRA_CLAF_FlatNormalKnob::getValueText (row.name, row.value), row.text) << row.name << " " << row.value;
}

TEST (LafKnobTexts, BipolarKnobValueTexts)
{
    struct Row { const char* name; double value; const char* text; };
    const Row rows[] = {
        { "goct", 0, "-2Oct" }, { "goct", 0.99, "-2Oct" }, { "goct", 1, "-1Oct" }, { "goct", 2, "----" },
        { "goct", 2.99, "----" }, { "goct", 3, "+1Oct" }, { "goct", 4, "+2Oct" },
        { "tp", 0, "-12st" }, { "tp", 11, "-1st" }, { "tp", 11.5, "-1st" }, { "tp", 12, "----" },
        { "tp", 10.56, "-2st" }, { "tp", 12.56, "----" }, { "tp", 11.9995, "----" },
        { "tp", 13, "+1st" }, { "tp", 24, "+12st" },
        { "Goct", 0, "" }, { "swing", 0.5, "" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (KvZENTRA_CLAF_LfoDepthKnob::getValueText (row.name, row.value), row.text) << row.name << " " << row.value;
}

TEST (LafKnob4, PointerFollowsTheSliderAnglesAndNameSitsInTheLowerQuarter)
{
    KvZENTRA_CLAF_Knob4 look;
    auto knob = makeKnob ("7", 0.0, 1.0, 0.0, 56, 64, look);

    paintOnWhite (*knob);
    EXPECT_FLOAT_EQ (look.getPointerAngle(), 1.3f * pi);
    EXPECT_EQ (look.getNameArea(), juce::Rectangle<int> (9, 48, 38, 16));   // t = round(0.2 * 47.36)

    knob->setValue (1.0, juce::dontSendNotification);
    auto atEnd = paintOnWhite (*knob);
    EXPECT_FLOAT_EQ (look.getPointerAngle(), 2.7f * pi);

    // The white bar runs from 0.8 to 0.63 of the radius: at value 1 (0.7 pi past twelve
    // o'clock, toward the lower right) it lies right of and below the centre.
    const float r = 64 * 0.37f, cx = 28.0f, cy = 25.6f;
    const float mid = 0.715f * r, a = 2.7f * pi;
    EXPECT_EQ (argbAt (atEnd, juce::roundToInt (cx + mid * std::sin (a)), juce::roundToInt (cy - mid * std::cos (a))), white);

    // The step number is drawn in the name band, nowhere below the knob otherwise.
    const auto ink = boundsOfPixelsNot (atEnd, { 0, 55, 56, 9 }, white);
    EXPECT_TRUE (look.getNameArea().contains (ink)) << ink.toString();
    EXPECT_FALSE (ink.isEmpty());
}

TEST (LafKnob4, GeometryFollowsWidthOnlyAndDisabledLooksTheSame)
{
    KvZENTRA_CLAF_Knob4 look;
    auto knob = makeKnob ("3", 0.0, 1.0, 0.4, 56, 64, look);

    const auto enabled = paintOnWhite (*knob);
    const auto body = look.getBodyBounds();

    knob->setEnabled (false);
    const auto disabled = paintOnWhite (*knob);
    EXPECT_EQ (countPixelsNot (enabled, enabled.getBounds(), white), countPixelsNot (disabled, disabled.getBounds(), white));
    for (int y = 0; y < 64; y += 3)
        for (int x = 0; x < 56; x += 3)
            ASSERT_EQ (argbAt (enabled, x, y), argbAt (disabled, x, y)) << x << "," << y;

    // A change of height alone keeps the cached geometry...
    knob->setSize (56, 80);
    paintOnWhite (*knob);
    EXPECT_EQ (look.getBodyBounds(), body);

    // ...a change of width rebuilds it for the new size.
    knob->setSize (70, 80);
    paintOnWhite (*knob);
    EXPECT_GT (look.getBodyBounds().getWidth(), body.getWidth());
    EXPECT_FLOAT_EQ (look.getBodyBounds().getCentreX(), 35.0f);
    EXPECT_EQ (look.getNameArea().getY(), 60);
}

TEST (LafFlatKnobs, HoverPressAndDisabledStates)
{
    KvZENTRA_CLAF_FlatNormalKnob flat;
    KvZENTRA_CLAF_LfoDepthKnob bipolar;

    // At mid-range the pointer points to twelve o'clock: R = 20, the bar spans 0.8R..0.65R
    // (flat) or 0.8R..0.57R (bipolar) above the centre (22, 22).
    const juce::Point<int> pointerPixel (22, 22 - 15);
    const juce::Rectangle<int> textArea (12, 14, 20, 16);

    struct Case { juce::LookAndFeel* look; const char* name; double max; };
    for (auto c : { Case { &flat, "swing", 1.0 }, Case { &bipolar, "tp", 24.0 } })
    {
        SCOPED_TRACE (c.name);
        auto knob = makeKnob (c.name, 0.0, c.max, c.max / 2, 44, 44, *c.look);
        auto paint = [&] (KvFlatKnobPainter::MouseState m)
        {
            return c.look == &flat ? paintFlat (flat, *knob, m) : paintFlat (bipolar, *knob, m);
        };

        const auto idle = paint ({});
        const auto hovered = paint ({ true, true });
        const auto dragging = paint ({ true, false });

        // Frame only while hovered or dragged: 0x55121212 over white.
        EXPECT_EQ (argbAt (idle, 0, 22), white);
        EXPECT_TRUE (isNear (argbAt (hovered, 0, 22), overWhite (0x55121212))) << std::hex << argbAt (hovered, 0, 22);
        EXPECT_TRUE (isNear (argbAt (hovered, 43, 10), overWhite (0x55121212))) << std::hex << argbAt (hovered, 43, 10);
        EXPECT_TRUE (isNear (argbAt (dragging, 22, 43), overWhite (0x55121212))) << std::hex << argbAt (dragging, 22, 43);

        // Pointer: 0x7a000000 at rest, 0xff121212 while hovered or pressed.
        EXPECT_TRUE (isNear (argbAt (idle, pointerPixel.x, pointerPixel.y), overWhite (0x7a000000))) << std::hex << argbAt (idle, pointerPixel.x, pointerPixel.y);
        EXPECT_EQ (argbAt (hovered, pointerPixel.x, pointerPixel.y), 0xff121212u);
        EXPECT_TRUE (isNear (argbAt (dragging, pointerPixel.x, pointerPixel.y), overWhite (0x7a000000))) << std::hex << argbAt (dragging, pointerPixel.x, pointerPixel.y);

        EXPECT_GT (countPixelsNot (idle, textArea, white), 0);

        // Disabled: rings only, no frame, pointer or text.
        knob->setEnabled (false);
        const auto disabled = paint ({ true, true });
        EXPECT_EQ (argbAt (disabled, 0, 22), white);
        EXPECT_EQ (argbAt (disabled, pointerPixel.x, pointerPixel.y), white);
        EXPECT_EQ (countPixelsNot (disabled, textArea, white), 0);
        EXPECT_GT (countPixelsNot (disabled, { 0, 0, 44, 6 }, white), 0);
    }
}

TEST (LafFlatKnobs, RingsOpenWhereThePartsSay)
{
    KvZENTRA_CLAF_FlatNormalKnob flat;
    KvZENTRA_CLAF_LfoDepthKnob bipolar;
    auto flatKnob = makeKnob ("ch", 0.0, 15.0, 0.0, 44, 44, flat);
    auto bipolarKnob = makeKnob ("goct", 0.0, 4.0, 0.0, 44, 44, bipolar);
    flatKnob->setEnabled (false);
    bipolarKnob->setEnabled (false);
    const auto f = paintOnWhite (*flatKnob);
    const auto b = paintOnWhite (*bipolarKnob);

    // Ring radius 20 around (22, 22): 1 pixel inside the outer edge.
    auto ringAt = [] (const juce::Image& im, float angle)
    {
        return argbAt (im, juce::roundToInt (22.0f + 19.3f * std::sin (angle)), juce::roundToInt (22.0f - 19.3f * std::cos (angle)));
    };

    EXPECT_TRUE (isNear (ringAt (f, pi), 0xff121212u, 4)) << std::hex << ringAt (f, pi);           // gap ring at six o'clock
    EXPECT_TRUE (isNear (ringAt (f, 2.0f * pi), 0xff272727u, 4)) << std::hex << ringAt (f, 2.0f * pi);    // travel ring at twelve
    EXPECT_TRUE (isNear (ringAt (f, 1.5f * pi), 0xff272727u, 4)) << std::hex << ringAt (f, 1.5f * pi);

    EXPECT_EQ (ringAt (b, 0.0f), white);               // the bipolar ring is open at twelve o'clock
    EXPECT_TRUE (isNear (ringAt (b, pi), 0xff272727u, 4)) << std::hex << ringAt (b, pi);
    EXPECT_TRUE (isNear (ringAt (b, 0.2f * pi), 0xff272727u, 4)) << std::hex << ringAt (b, 0.2f * pi);
}

TEST (LafCtrlSlider, DrawsNothingForAnyStyleWhateverItsColours)
{
    // The set-all value knob lies under its value box: only the box may be seen. JUCE's rotary
    // drawing would force its own alpha onto even fully transparent colours.
    KvZENTRA_CLAF_CtrlSlider look;
    const juce::Slider::SliderStyle styles[] = {
        juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::Rotary, juce::Slider::RotaryHorizontalDrag,
        juce::Slider::RotaryVerticalDrag, juce::Slider::LinearHorizontal, juce::Slider::LinearVertical,
    };   // the bar styles' frame is drawn by juce::Slider itself, not by a look
    const juce::uint32 colourSets[] = { 0x00000000, 0xff2040c0 };
    const int colourIds[] = {
        juce::Slider::backgroundColourId, juce::Slider::thumbColourId, juce::Slider::trackColourId,
        juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderOutlineColourId,
    };

    for (auto colour : colourSets)
    {
        for (auto id : colourIds)
            look.setColour (id, juce::Colour (colour));

        for (auto style : styles)
        {
            juce::Slider slider (style, juce::Slider::NoTextBox);
            slider.setLookAndFeel (&look);
            slider.setRange (0.0, 1.0);
            slider.setRotaryParameters (juce::MathConstants<float>::pi, 3.0f * juce::MathConstants<float>::pi, true);
            slider.setBounds (0, 0, 124, 42);

            for (auto value : { 0.0, 0.37, 1.0 })
            {
                slider.setValue (value, juce::dontSendNotification);
                const auto image = paintComponent (slider);
                EXPECT_EQ (countPixelsNot (image, image.getBounds(), 0), 0)
                    << "style " << (int) style << ", colour " << std::hex << colour << ", value " << value;
            }

            slider.setEnabled (false);
            const auto disabled = paintComponent (slider);
            EXPECT_EQ (countPixelsNot (disabled, disabled.getBounds(), 0), 0) << "disabled, style " << (int) style;
            slider.setLookAndFeel (nullptr);
        }
    }
}

TEST (LafCtrlSlider, LinearSliderIsInvisibleButKeepsTakingValues)
{
    KvZENTRA_CLAF_CtrlSlider look;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    slider.setRange (0.0, 6.0, 1.0);
    slider.setBounds (0, 0, 120, 20);

    for (auto value : { 0.0, 3.0, 6.0 })
    {
        slider.setValue (value, juce::dontSendNotification);
        const auto image = paintComponent (slider);
        EXPECT_EQ (countPixelsNot (image, image.getBounds(), 0), 0) << value;
    }

    // A click still lands on the range (V2 layout: 9 px thumb radius at each end).
    const juce::Point<float> at (60.0f, 10.0f);
    const auto time = juce::Time::getCurrentTime();
    juce::MouseEvent down (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                           juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, time, at, time, 1, false);
    slider.mouseDown (down);
    slider.mouseUp (down);
    EXPECT_EQ (slider.getValue(), 3.0);

    slider.setLookAndFeel (nullptr);
}
