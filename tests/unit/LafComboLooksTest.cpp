/*
 * Checks how the combo-box looks paint popup items, the popup background, the closed box and its
 * text label, by drawing each part into an offscreen ARGB image and inspecting its pixels. The
 * fixture installs a KvZENTRA_CLAF_Common as the default look for every test through
 * ScopedDefaultLook, so fonts asked for by name while drawing resolve through it; each test then
 * builds the look it checks. paintItem and paintBox call the look's drawing methods directly, with
 * no window, and darkestChannel turns an image into one number for comparing how strongly text was
 * inked.
 */
#include "LafTestSupport.h"
#include "LafFixtures.h"
#include "lookandfeel/KvZENTRA_CLAF_Common.h"
#include "lookandfeel/KvCLAF_OutlinedComboBox.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatComboBox.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatComboBox2.h"
#include "lookandfeel/CustomLookAndFeel_KvComboBox.h"
#include <gtest/gtest.h>

using namespace kvz::laftest;

namespace
{
    class LafCombos : public ::testing::Test
    {
    protected:
        /** One popup item of the given size, drawn over the menu background. */
        static juce::Image paintItem (juce::LookAndFeel& look, int w, int h, const MenuItem& item)
        {
            // A transparent image leaves any pixel the background does not paint at zero, which
            // the pixel counts against 0 in ItemStates rely on.
            juce::Image image (juce::Image::ARGB, w, h, true);
            juce::Graphics g (image);
            look.drawPopupMenuBackground (g, w, h);
            // Arguments not carried by MenuItem are fixed: no shortcut text and no icon.
            // item.colour is a pointer and is null when the item sets no colour.
            look.drawPopupMenuItem (g, { 0, 0, w, h }, item.separator, item.active, item.highlighted, item.ticked,
                                    item.subMenu, item.text, {}, nullptr, item.colour);
            return image;
        }

        /** The closed box alone, as the combo box paints it, without its text label. */
        static juce::Image paintBox (juce::LookAndFeel& look, juce::ComboBox& box)
        {
            const auto w = box.getWidth(), h = box.getHeight();
            juce::Image image (juce::Image::ARGB, w, h, true);
            juce::Graphics g (image);
            g.fillAll (juce::Colours::white);
            // The button area is a square at the right edge, less 4 px: for a 110 × 22 box
            // labelRight is 110 + 4 - 22 = 92, so the button spans x 92 to 110, 18 wide, which the
            // arrow test relies on.
            const auto labelRight = w + 4 - h;
            // The false argument is the button-down flag, so boxes are always painted released.
            look.drawComboBox (g, w, h, false, labelRight, 0, w - labelRight, h, box);
            return image;
        }

        // Only the red channel is read, which suits grey text on grey backgrounds; an empty image
        // gives 255.
        static int darkestChannel (const juce::Image& image)
        {
            int darkest = 255;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    darkest = juce::jmin (darkest, (int) image.getPixelAt (x, y).getRed());
            return darkest;
        }

        // Declared before scoped, so it is built first and outlives the scope that restores the
        // previous default look.
        KvZENTRA_CLAF_Common defaultLook;
        ScopedDefaultLook scoped { defaultLook };
    };
}

TEST_F (LafCombos, IdealItemSizes)
{
    KvZENTRA_CLAF_FlatComboBox look;

    struct Row { int standard; bool separator; int height; };
    // A standard height of 0 gives 22 px items and 10 px separators; any other standard height is
    // used as it is, with separators at half of it (30 gives 15, 18 gives 9).
    for (auto row : { Row { 0, false, 22 }, Row { 0, true, 10 }, Row { 30, false, 30 }, Row { 30, true, 15 },
                      Row { 18, false, 18 }, Row { 18, true, 9 } })
    {
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize ("", row.separator, row.standard, w, h);
        EXPECT_EQ (h, row.height) << row.standard << row.separator;
        // With empty text only padding is left: 50 for separators and twice the item height
        // otherwise.
        EXPECT_EQ (w, row.separator ? 50 : 2 * row.height);
    }

    // The width is measured in the popup font (17 px, capped at s / 1.3), not the drawing font.
    int wide = 0, h = 0;
    look.getIdealPopupMenuItemSize ("Preset 01", false, 0, wide, h);
    // 44 is twice the 22 px default item height, the same padding as for empty text.
    EXPECT_EQ (wide, (int) std::ceil (juce::Font (17.0f).getStringWidthFloat ("Preset 01")) + 44);
    look.getIdealPopupMenuItemSize ("Preset 01", false, 13, wide, h);
    // A standard height of 13 caps the font at 13 / 1.3 = 10 px and makes the padding 2 × 13 = 26.
    EXPECT_EQ (wide, (int) std::ceil (juce::Font (10.0f).getStringWidthFloat ("Preset 01")) + 26);
}

TEST_F (LafCombos, SeparatorDrawsTwoLinesAtTheMiddle)
{
    KvZENTRA_CLAF_FlatComboBox look;
    setPopupColours (look);
    // In a 15 px separator, rows 0 to 14, the two lines sit on rows 6 and 7.
    const auto image = paintItem (look, 100, 15, { "", true });
    // Row 2 is clear of both lines, so it gives the background the lines are laid over.
    const auto plain = argbAt (image, 50, 2);

    for (int x : { 5, 50, 94 })
    {
        EXPECT_TRUE (isNear (argbAt (image, x, 6), juce::Colour (plain).overlaidWith (juce::Colour (0x33000000)).getARGB())) << x;
        EXPECT_TRUE (isNear (argbAt (image, x, 7), juce::Colour (plain).overlaidWith (juce::Colour (0x44000000)).getARGB())) << x;
    }
    // The lines stop short of both edges (x 5 to 94 are drawn, 4 and 95 are not) and are one pixel
    // thick each.
    for (auto [x, y] : { std::pair { 4, 6 }, { 95, 7 }, { 50, 5 }, { 50, 8 } })
        EXPECT_EQ (argbAt (image, x, y), plain) << x << "," << y;
}

TEST_F (LafCombos, ItemStates)
{
    KvZENTRA_CLAF_FlatComboBox2 look;
    setPopupColours (look);

    // Active, and inactive but ticked: full opacity; inactive and unticked: 30 %.
    const auto active = darkestChannel (paintItem (look, 150, 18, { "Item" }));
    // The MenuItem fields follow paintItem's arguments: text, separator, active, highlighted,
    // ticked, subMenu, colour; here the item is not a separator and is inactive.
    const auto inactive = darkestChannel (paintItem (look, 150, 18, { "Item", false, false }));
    const auto inactiveTicked = darkestChannel (paintItem (look, 150, 18, { "Item", false, false, false, true }));
    EXPECT_LT (active, 0x30);
    EXPECT_EQ (inactiveTicked, active);
    EXPECT_GT (inactive, 0x90);   // 0x12 at 30 % over 0xdd is about 0xa0

    // No tick mark: a ticked item is drawn exactly like an unticked one.
    const auto ticked = paintItem (look, 150, 18, { "Item", false, true, false, true });
    const auto unticked = paintItem (look, 150, 18, { "Item" });
    // Equal counts of painted pixels, together with the per-pixel check on every other column,
    // show the tick flag adds nothing.
    EXPECT_EQ (countPixelsNot (ticked, { 0, 0, 150, 18 }, 0), countPixelsNot (unticked, { 0, 0, 150, 18 }, 0));
    for (int x = 0; x < 150; x += 2)
        for (int y = 0; y < 18; ++y)
            ASSERT_EQ (argbAt (ticked, x, y), argbAt (unticked, x, y));

    // Highlighted: 0x77000000 fill, the highlighted text colour, the item's own colour ignored.
    const juce::Colour red (0xffcc0000);
    // The same item given its own red colour, drawn plain and then highlighted.
    const auto plain = paintItem (look, 150, 18, { "Item", false, true, false, false, false, &red });
    const auto highlighted = paintItem (look, 150, 18, { "Item", false, true, true, false, false, &red });
    EXPECT_GT (countPixels (plain, plain.getBounds(), 0xffcc0000u), 0);
    EXPECT_EQ (countPixels (highlighted, highlighted.getBounds(), 0xffcc0000u), 0);
    EXPECT_GT (countPixels (highlighted, highlighted.getBounds(), 0xffeeeeeeu), 0);
    const auto fill = argbAt (highlighted, 1, 1);
    // Pixel (1, 1) lies inside the inset highlight, so it must equal the plain background with
    // 0x77000000 laid over it.
    EXPECT_TRUE (isNear (fill, juce::Colour (argbAt (plain, 1, 1)).overlaidWith (juce::Colour (0x77000000)).getARGB()));
    EXPECT_EQ (argbAt (highlighted, 0, 0), argbAt (plain, 0, 0));   // the fill is inset by one pixel
}

TEST_F (LafCombos, ItemTextBoxInAComboListOf18PixelItems)
{
    KvZENTRA_CLAF_FlatComboBox2 look;
    setPopupColours (look);
    const auto item = paintItem (look, 150, 18, { "Ab" });
    // (10, 9) lies left of where the text starts, so it gives the row's background; every pixel
    // that differs from it is ink.
    const auto bg = argbAt (item, 10, 9);
    const auto ink = boundsOfPixelsNot (item, item.getBounds(), bg);

    // Text starts between x 21 and 23 and stays within rows 1 to 15 of the 18 px row.
    EXPECT_GE (ink.getX(), 21);
    EXPECT_LE (ink.getX(), 23);
    EXPECT_GE (ink.getY(), 1);
    EXPECT_LE (ink.getBottom(), 16);

    // Far too long a text is squeezed to as little as 1 % before it is cut: it stays inside the box.
    const auto longItem = paintItem (look, 60, 18, { juce::String::repeatedString ("Preset ", 12) });
    const auto longInk = boundsOfPixelsNot (longItem, longItem.getBounds(), bg);
    // getRight is one past the last inked column, so ink may reach x 57, leaving a 3 px right
    // margin in the 60 px item.
    EXPECT_LE (longInk.getRight(), 60 - 3 + 1);
    EXPECT_GE (longInk.getX(), 21);
}

TEST_F (LafCombos, SubMenuArrowAtTheRightEdge)
{
    KvZENTRA_CLAF_FlatComboBox look;
    setPopupColours (look);
    const auto with = paintItem (look, 150, 30, { "Folder", false, true, false, false, true });
    const auto without = paintItem (look, 150, 30, { "Folder" });
    // Sampled from the item without an arrow, so any pixel in the right 20 columns of the other
    // image that differs from it belongs to the arrow.
    const auto bg = argbAt (without, 140, 15);
    EXPECT_EQ (countPixelsNot (without, { 130, 0, 20, 30 }, bg), 0);
    const auto arrow = boundsOfPixelsNot (with, { 130, 0, 20, 30 }, bg);
    EXPECT_FALSE (arrow.isEmpty());
    // The arrow leaves at least the last column clear and is centred on the 30 px height to within
    // a pixel.
    EXPECT_LE (arrow.getRight(), 149);
    EXPECT_NEAR (arrow.getCentreY(), 15, 1);
}

TEST_F (LafCombos, PopupBackgroundIsAPlainFill)
{
    KvZENTRA_CLAF_FlatComboBox look;
    setPopupColours (look, 0xff393939);
    // The image starts white, so a background that left any pixel unpainted or partly transparent
    // would differ from the centre pixel.
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        look.drawPopupMenuBackground (g, 40, 40);
    }
    EXPECT_EQ (countPixelsNot (image, image.getBounds(), argbAt (image, 20, 20)), 0);
}

TEST_F (LafCombos, ClosedBoxBodies)
{
    KvZENTRA_CLAF_FlatComboBox2 flat2;
    flat2.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff121212));
    flat2.setColour (juce::ComboBox::buttonColourId, juce::Colour (0xff303030));
    flat2.setColour (juce::ComboBox::textColourId, juce::Colour (0xffdddddd));

    struct Case { int w, h; juce::Rectangle<int> inner; };
    // For 200 × 40 the button-coloured area is inset 4 px on every side; for 100 × 20 it is inset
    // 2 px.
    for (auto c : { Case { 200, 40, { 4, 4, 192, 32 } }, Case { 100, 20, { 2, 2, 96, 16 } } })
    {
        auto box = makeCombo ("m", c.w, c.h, flat2);
        const auto image = paintBox (flat2, *box);
        juce::Rectangle<int> inner;
        // Builds the bounding box of every pixel exactly in buttonColourId; it starts empty, so
        // the first match seeds it.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (argbAt (image, x, y) == 0xff303030u)
                    inner = inner.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : inner.getUnion ({ x, y, 1, 1 });
        EXPECT_EQ (inner, c.inner);
        // The corner, outside the inset, shows backgroundColourId.
        EXPECT_EQ (argbAt (image, 0, 0), 0xff121212u);
    }

    // Root and scale menus: a 0xff323232 body with a 0xff212121 bottom line; 1 px high, only the line.
    KvZENTRA_CLAF_FlatComboBox flat;
    flat.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff323232));
    flat.setColour (juce::ComboBox::textColourId, juce::Colour (0xffcfcfcf));
    auto root = makeCombo ("Row1 Setting Menus", 110, 22, flat);
    const auto rootImage = paintBox (flat, *root);
    EXPECT_EQ (argbAt (rootImage, 5, 20), 0xff323232u);
    EXPECT_EQ (argbAt (rootImage, 5, 21), 0xff212121u);
    EXPECT_EQ (argbAt (rootImage, 109, 21), 0xff212121u);
    // The same box is resized, and paintBox reads the new height from it.
    root->setSize (110, 1);
    EXPECT_EQ (argbAt (paintBox (flat, *root), 5, 0), 0xff212121u);

    // Retrigger menu: fill and a 1-pixel outline, both from the look.
    KvCLAF_OutlinedComboBox outlined;
    outlined.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff606060));
    outlined.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff202020));
    outlined.setColour (juce::ComboBox::textColourId, juce::Colour (0xffcfcfcf));
    auto retrig = makeCombo ("Midi ReTrigger Midi Note", 110, 22, outlined);
    const auto retrigImage = paintBox (outlined, *retrig);
    // The four points lie on the left, right, top and bottom edges of the 110 × 22 box.
    for (auto [x, y] : { std::pair { 0, 10 }, { 109, 10 }, { 50, 0 }, { 50, 21 } })
        EXPECT_EQ (argbAt (retrigImage, x, y), 0xff606060u) << x << "," << y;
    // One pixel in from the edge is already fill, so the outline is exactly 1 px wide.
    EXPECT_EQ (argbAt (retrigImage, 1, 10), 0xff202020u);
}

TEST_F (LafCombos, ArrowDimsWhenDisabledAndBodyDoesNot)
{
    KvZENTRA_CLAF_FlatComboBox look;
    look.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff323232));
    look.setColour (juce::ComboBox::textColourId, juce::Colour (0xffcfcfcf));
    auto box = makeCombo ("m", 110, 22, look);

    // Button area (92, 0, 18, 22): the wedge spans y 9.9 .. 14.3 around x 101.
    const auto enabled = paintBox (look, *box);
    // When enabled, the arrow pixel carries the text colour at full strength.
    EXPECT_EQ (argbAt (enabled, 101, 11), 0xffcfcfcfu);

    juce::Component parent;
    parent.addAndMakeVisible (*box);
    // Disabling the parent makes the box report itself disabled without changing the box's own
    // flag.
    parent.setEnabled (false);
    const auto disabled = paintBox (look, *box);
    // Expected: the text colour at 30 % opacity over the 0xff323232 body.
    EXPECT_TRUE (isNear (argbAt (disabled, 101, 11), juce::Colour (0xff323232).overlaidWith (juce::Colour (0xffcfcfcf).withMultipliedAlpha (0.3f)).getARGB()))
        << std::hex << argbAt (disabled, 101, 11);
    EXPECT_EQ (argbAt (disabled, 5, 5), argbAt (enabled, 5, 5));
    // Detaching enables the box again for the next check, because its enabled state follows its
    // parent.
    parent.removeChildComponent (box.get());

    // The arrow follows a text colour set on the box itself.
    box->setColour (juce::ComboBox::textColourId, juce::Colour (0xffaa0000));
    EXPECT_EQ (argbAt (paintBox (look, *box), 101, 11), 0xffaa0000u);
}

TEST_F (LafCombos, TextLabelPlacementAndFont)
{
    KvCLAF_OutlinedComboBox outlined;
    KvZENTRA_CLAF_FlatComboBox flat;
    KvZENTRA_CLAF_FlatComboBox2 flat2;
    CustomLookAndFeel_KvComboBox idle;

    struct Case { juce::LookAndFeel* look; const char* face; float fraction; };
    for (auto c : { Case { &outlined, "Robot Medium", 0.68f }, Case { &flat, "Robot Medium", 0.68f },
                    Case { &flat2, "Robot Bold", 0.63f }, Case { &idle, "Robot Medium", 0.68f } })
    {
        // The box made by makeCombo holds a juce::Label child whose placement and font come from
        // the look; the loop keeps the last Label it finds.
        auto box = makeCombo ("m", 120, 25, *c.look);
        juce::Label* label = nullptr;
        for (auto* child : box->getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child))
                label = l;
        ASSERT_NE (label, nullptr);
        // For a 120 × 25 box every look insets the label 1 px at the top, left and bottom and ends
        // it at x 99.
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 1, 98, 23));
        EXPECT_EQ (label->getFont().getTypefaceName(), c.face);
        // 0.68 × 25 = 17 px for the Medium faces; 0.63 × 25 = 15.75 px for FlatComboBox2's bold
        // face.
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), c.fraction * 25.0f);
        // Every case, the Medium faces included, carries the bold flag.
        EXPECT_TRUE (label->getFont().isBold());
        EXPECT_EQ (label->getText(), "1/4");
    }
}
