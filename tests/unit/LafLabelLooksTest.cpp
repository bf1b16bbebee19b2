/*
 * Checks the label looks by painting small labels and reading back single pixels, pixel counts and
 * ink bounds. The LafLabels fixture installs a shared KvZENTRA_CLAF_Common as the default look for
 * the whole test, and paintOn paints a label over a solid background colour. The cases cover the
 * note display's number-to-name text and its frame inset at several sizes, the company label's
 * fixed drawing, and three plain looks that must ignore background and outline colours. The last
 * case calls the number box's drawValueBox directly to check its outline in the rest, hover and
 * disabled states.
 */
#include "LafTestSupport.h"
#include "LafFixtures.h"
#include "lookandfeel/KvZENTRA_CLAF_Common.h"
#include "lookandfeel/KvCLAF_CompanyLabel.h"
#include "lookandfeel/KvCLAF_PresetNameLabel.h"
#include "lookandfeel/KvZENTRA_CLAF_DispLabel.h"
#include "lookandfeel/KvZENTRA_CLAF_NoteDispLabel2.h"
#include "lookandfeel/KvZENTRA_CLAF_NumbBox2.h"
#include "lookandfeel/KvZENTRA_CLAF_BaseMidiNoteLabel.h"
#include <gtest/gtest.h>

using namespace kvz::laftest;

namespace
{
    class LafLabels : public ::testing::Test
    {
    protected:
        // Wraps paintComponent so the tests can pass a raw ARGB value as the background that shows
        // wherever the look draws nothing.
        static juce::Image paintOn (juce::Label& l, juce::uint32 background)
        {
            return paintComponent (l, juce::Colour (background));
        }

        // Declared before scoped, so it is constructed first and destroyed last, and scoped never
        // outlives the look it refers to.
        KvZENTRA_CLAF_Common defaultLook;
        ScopedDefaultLook scoped { defaultLook };
    };
}

TEST (LafNoteDisplay, NoteTexts)
{
    KvZENTRA_CLAF_NoteDispLabel2 look;
    // Twelve names, one per semitone, so the octave is the number divided by 12: 61 is 5 × 12 + 1,
    // giving C#5.
    ASSERT_EQ (look.noteNames.size(), 12);

    struct Row { const char* text; const char* shown; };
    // Empty, non-numeric and "-1" input all come out as C0, like "0". A trailing space still reads
    // as 64 (E5), and 127 is 10 × 12 + 7, giving G10.
    const Row rows[] = {
        { "60", "C5" }, { "61", "C#5" }, { "71", "B5" }, { "0", "C0" }, { "127", "G10" }, { "11", "B0" }, { "12", "C1" },
        { "", "C0" }, { "abc", "C0" }, { "64 ", "E5" }, { "-1", "C0" }, { "-13", "C-1" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (look.getNoteText (row.text), row.shown) << "'" << row.text << "'";
}

TEST_F (LafLabels, NoteDisplayFrameInset)
{
    KvZENTRA_CLAF_NoteDispLabel2 look;
    look.setColour (juce::Label::textColourId, juce::Colour (0xeeffffff));

    struct Case { int w, h, inset; };
    // The inset grows with the label: 2 at 40x20, 1 at 10x5, and 6 at both 100x20 and 20x60.
    for (auto c : { Case { 40, 20, 2 }, Case { 10, 5, 1 }, Case { 100, 20, 6 }, Case { 20, 60, 6 } })
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        auto label = makeLabel ("noteDisp", "", c.w, c.h, look);
        // Empty text, so only the frame and the inner fill are drawn and the near-white text
        // colour never reaches a pixel.
        label->setText ("", juce::dontSendNotification);
        const auto image = paintOn (*label, 0xffffffff);
        // At 40x20 with inset 2, the pixels (1, 10), (20, 1), (2, 0) and (38, 10) lie just outside
        // the inner area and must be black.
        EXPECT_EQ (argbAt (image, c.inset - 1, c.h / 2), 0xff000000u);
        EXPECT_EQ (argbAt (image, c.w / 2, c.inset - 1), 0xff000000u);
        EXPECT_EQ (argbAt (image, c.inset, 0), 0xff000000u);
        EXPECT_EQ (argbAt (image, c.w - c.inset, c.h / 2), 0xff000000u);
        // The first and last pixels inside the inset, here (2, 2) and (37, 17), must be the grey
        // inner fill.
        EXPECT_EQ (argbAt (image, c.inset, c.inset), 0xff424242u);
        EXPECT_EQ (argbAt (image, c.w - c.inset - 1, c.h - c.inset - 1), 0xff424242u);
    }
}

TEST_F (LafLabels, CompanyLabelShowsTheMakerWhateverItsText)
{
    KvCLAF_CompanyLabel look;
    auto a = makeLabel ("company", "anything", 100, 20, look);
    auto b = makeLabel ("company", "", 100, 20, look);
    const auto ia = paintOn (*a, 0xff5c5c5c);
    const auto ib = paintOn (*b, 0xff5c5c5c);
    // Equal counts of non-background pixels for "anything" and for empty text show that the
    // label's own text plays no part in what is drawn.
    EXPECT_EQ (countPixelsNot (ia, ia.getBounds(), 0xff5c5c5cu), countPixelsNot (ib, ib.getBounds(), 0xff5c5c5cu));
    EXPECT_GT (countPixels (ia, ia.getBounds(), 0xffd0d0d0u), 0);

    // The margin: 5 px at 100 wide, none at 19 wide.
    const auto ink = boundsOfPixelsNot (ia, ia.getBounds(), 0xff5c5c5cu);
    EXPECT_GE (ink.getX(), 5);
    EXPECT_LE (ink.getRight(), 95);
    EXPECT_LE (ink.getBottom(), 18);   // the bottom two pixels stay free

    auto narrow = makeLabel ("company", "", 19, 20, look);
    const auto narrowInk = boundsOfPixelsNot (paintOn (*narrow, 0xff5c5c5c), { 0, 0, 19, 20 }, 0xff5c5c5cu);
    // At 19 pixels wide the 5-pixel margin is gone and the ink may start at x 0 or 1.
    EXPECT_LE (narrowInk.getX(), 1);

    for (int h : { 1, 2 })
    {
        auto flat = makeLabel ("company", "", 100, h, look);
        // At heights 1 and 2 nothing at all may be drawn, since the bottom two pixels stay free.
        EXPECT_EQ (countPixelsNot (paintOn (*flat, 0xff5c5c5c), { 0, 0, 100, h }, 0xff5c5c5cu), 0) << h;
    }
}

TEST_F (LafLabels, PlainLabelsDrawOnlyTheirText)
{
    KvCLAF_PresetNameLabel presetLook;
    presetLook.setColour (juce::Label::textColourId, juce::Colour (0xffdddddd));
    KvZENTRA_CLAF_DispLabel dispLook;
    KvZENTRA_CLAF_BaseMidiNoteLabel baseLook;

    // textColour is the colour each look must draw its text in: the preset look's is the one set
    // above, while the other two looks must use their own colours.
    struct Case { juce::LookAndFeel* look; const char* text; juce::uint32 textColour; };
    for (auto c : { Case { &presetLook, "Init", 0xffdddddd }, Case { &dispLook, "SEQ1", 0xff2a2a2a },
                    Case { &baseLook, "Base Midi Note", 0xff191919 } })
    {
        SCOPED_TRACE (c.text);
        auto label = makeLabel ("l", c.text, 120, 22, *c.look);
        // Colours that would show a background, an outline or a different text colour.
        c.look->setColour (juce::Label::backgroundColourId, juce::Colour (0xff00aa00));
        // These colours are set after the label is made and are checked at paint time, so none of
        // these looks may draw a background or an outline.
        c.look->setColour (juce::Label::outlineColourId, juce::Colour (0xff0000aa));

        // A disabled label must still draw its text in the exact text colour, with no dimming.
        for (auto enabled : { true, false })
        {
            label->setEnabled (enabled);
            const auto image = paintOn (*label, 0xff808080);
            // Opposite corners keep the background, another sign that no fill or frame is drawn.
            EXPECT_EQ (argbAt (image, 0, 0), 0xff808080u);
            EXPECT_EQ (argbAt (image, 119, 21), 0xff808080u);
            EXPECT_EQ (countPixels (image, image.getBounds(), 0xff00aa00u), 0);
            EXPECT_EQ (countPixels (image, image.getBounds(), 0xff0000aau), 0);
            EXPECT_GT (countPixels (image, image.getBounds(), c.textColour), 0);
        }
    }

    // A text colour set on the preset label itself wins over its look's.
    auto preset = makeLabel ("preset", "Init", 120, 22, presetLook);
    preset->setColour (juce::Label::textColourId, juce::Colour (0xffaa0000));
    const auto image = paintOn (*preset, 0xff808080);
    EXPECT_GT (countPixels (image, image.getBounds(), 0xffaa0000u), 0);
    EXPECT_EQ (countPixels (image, image.getBounds(), 0xffddddddu), 0);
}

TEST_F (LafLabels, SetAllValueBoxOutlineAndDisabledAlpha)
{
    KvZENTRA_CLAF_NumbBox2 look;
    auto box = makeLabel ("numb", "SetAll-050", 80, 20, look);
    box->setJustificationType (juce::Justification::centred);
    box->setColour (juce::Label::textColourId, juce::Colour (0xffdddddd));
    box->setColour (juce::Label::backgroundColourId, juce::Colour (0xff202020));
    box->setColour (juce::Label::outlineColourId, juce::Colour (0xffff0000));

    // Calls drawValueBox directly on a white image sized like the box, so the result depends only
    // on the over flag and the box's colours.
    auto paintBox = [&] (bool over)
    {
        juce::Image image (juce::Image::ARGB, 80, 20, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        look.drawValueBox (g, *box, over);
        return image;
    };

    const auto rest = paintBox (false);
    // At rest the outline is one pixel wide: red at x 0, background from x 1.
    EXPECT_EQ (argbAt (rest, 0, 10), 0xffff0000u);
    EXPECT_EQ (argbAt (rest, 1, 10), 0xff202020u);
    EXPECT_GT (countPixels (rest, rest.getBounds(), 0xffddddddu), 0);

    const auto hover = paintBox (true);
    // Under the mouse the outline is four pixels wide on each side, covering x 0–3 and 76–79 on
    // the 80-wide box. At the top it reaches at least y 3.
    for (int x : { 0, 3, 76, 79 })
        EXPECT_EQ (argbAt (hover, x, 10), 0xffff0000u) << x;
    EXPECT_EQ (argbAt (hover, 4, 10), 0xff202020u);
    EXPECT_EQ (argbAt (hover, 40, 3), 0xffff0000u);

    // Disabled: text and outline at half alpha, background at full.
    box->setEnabled (false);
    const auto disabled = paintBox (false);
    // A disabled box draws the outline at half alpha over the background, so the edge pixel is the
    // midpoint between dark grey and red. isNear allows for rounding.
    EXPECT_TRUE (isNear (argbAt (disabled, 0, 10), juce::Colour (0xff202020).interpolatedWith (juce::Colour (0xffff0000), 0.5f).getARGB()))
        << std::hex << argbAt (disabled, 0, 10);
    EXPECT_EQ (argbAt (disabled, 1, 10), 0xff202020u);
    EXPECT_EQ (countPixels (disabled, disabled.getBounds(), 0xffddddddu), 0);
    // No pixel keeps the full text colour, yet the text area still holds pixels other than the
    // background: the dimmed caption.
    EXPECT_GT (countPixelsNot (disabled, { 10, 3, 60, 14 }, 0xff202020u), 0);
}
