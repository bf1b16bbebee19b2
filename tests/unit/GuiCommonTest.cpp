/*
 * Tests for KvZENTRA_GuiCommon. They check that the snap knobs floor dragged values to whole steps
 * and clamp them to their range, that a bare base component runs no timer and paints only
 * transparent pixels, and that the palette colours are right. They also check that each instance
 * holds its own looks and that a look is built only once a component first uses it.
 */
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "LafTestSupport.h"
#include "gui/KvZENTRA_GuiCommon.h"

using namespace kvz::guitest;

namespace
{
    // Each call builds a fresh knob, so no case inherits state from an earlier one, and snaps in
    // absoluteDrag mode.
    template <typename Knob>
    double snapped (double v)
    {
        Knob knob;
        return knob.snapValue (v, juce::Slider::absoluteDrag);
    }
}

TEST (GuiCommon, SnapKnobsRoundDraggedValuesDownToWholeSteps)
{
    struct Case { double in, out; };
    // Values are floored, not rounded, so 3.999 gives 3. The result is also clamped, so 5.7 gives
    // 4 and -0.5 gives 0, which puts these two knobs' range at 0 to 4.
    for (auto c : { Case { 0.999, 0 }, Case { 1.0, 1 }, Case { 3.999, 3 }, Case { 4.0, 4 }, Case { 5.7, 4 }, Case { -0.5, 0 } })
    {
        EXPECT_EQ (snapped<KvZENTRA_GuiCommon::SnapKnobKnobRange> (c.in), c.out) << c.in;
        EXPECT_EQ (snapped<KvZENTRA_GuiCommon::SnapKnobGoct> (c.in), c.out) << c.in;
    }

    // The Tp knob clamps to 0 to 24: 12.99 floors to 12 and 30.0 is held at 24.
    for (auto c : { Case { 0.5, 0 }, Case { 12.99, 12 }, Case { 23.999, 23 }, Case { 24.0, 24 }, Case { 30.0, 24 }, Case { -3.0, 0 } })
        EXPECT_EQ (snapped<KvZENTRA_GuiCommon::SnapKnobTp> (c.in), c.out) << c.in;
}

TEST (GuiCommon, BaseStartsNothingAndDrawsNothing)
{
    KvZENTRA_GuiCommon base;
    base.setSize (40, 20);
    EXPECT_FALSE (base.isTimerRunning());
    EXPECT_FALSE (base.isUpdatePending());

    // With no children and no drawing, every pixel must keep alpha 0.
    const auto image = kvz::laftest::paintComponent (base);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

TEST (GuiCommon, PaletteAndBaseColours)
{
    KvZENTRA_GuiCommon a;
    EXPECT_EQ (a.panelBackgroundColour.getARGB(), 0xffd1d1d1u);
    EXPECT_EQ (a.referenceWidth, 1252.0f);
    // The tab outline takes the panel background, so the outline does not show against the panel.
    EXPECT_EQ (a.tabPanelLaf.findColour (juce::TabbedComponent::outlineColourId), a.panelBackgroundColour);

    for (auto id : { juce::Slider::backgroundColourId, juce::Slider::thumbColourId, juce::Slider::trackColourId,
                     juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderOutlineColourId })
        EXPECT_EQ (a.ctrlSliderLaf.findColour (id).getARGB(), 0u);

    struct Case { juce::LookAndFeel* look; int id; juce::uint32 argb; };
    for (auto c : { Case { &a.rndRstButtonLaf, juce::TextButton::textColourOnId, 0xff121212 },
                    Case { &a.stepOnOffButtonLaf, juce::TextButton::textColourOnId, 0xff434343 },
                    Case { &a.flatComboBoxLaf, juce::ComboBox::backgroundColourId, 0xff9f9f9f },
                    Case { &a.flatComboBox2Laf, juce::ComboBox::textColourId, 0xffdddddd },
                    Case { &a.outlinedComboBoxLaf, juce::PopupMenu::backgroundColourId, 0xfedddddd },
                    Case { &a.flatButton2Laf, juce::TextButton::textColourOffId, 0xff656565 },
                    Case { &a.reTrigButtonLaf, juce::TextButton::buttonColourId, 0xff303030 },
                    Case { &a.tabPanelLaf, juce::TabbedButtonBar::tabTextColourId, 0xffc0c0c0 } })
        EXPECT_EQ (c.look->findColour (c.id).getARGB(), c.argb) << std::hex << c.id;
}

TEST (GuiCommon, EachInstanceOwnsItsLooks)
{
    KvZENTRA_GuiCommon a, b;
    const auto before = b.tieMuteButtonLaf.findColour (juce::TextButton::buttonColourId);
    // Changing a's look must leave b's colour as it was, which shows the two instances do not
    // share one look object.
    a.tieMuteButtonLaf.setColour (juce::TextButton::buttonColourId, juce::Colours::red);

    EXPECT_NE (&a.tieMuteButtonLaf, &b.tieMuteButtonLaf);
    EXPECT_EQ (b.tieMuteButtonLaf.findColour (juce::TextButton::buttonColourId), before);
}

TEST (GuiCommon, LooksAreBuiltWhenFirstUsedWithTheBaseColours)
{
    KvZENTRA_GuiCommon a;
    EXPECT_FALSE (a.flatButton2Laf.isBuilt());
    EXPECT_FALSE (a.knob4Laf.isBuilt());

    juce::TextButton button;
    // Assigning the look to the button is what builds it.
    button.setLookAndFeel (&a.flatButton2Laf);
    EXPECT_TRUE (a.flatButton2Laf.isBuilt());
    EXPECT_FALSE (a.knob4Laf.isBuilt()) << "a look the panel does not use is never built";

    EXPECT_EQ (&button.getLookAndFeel(), &a.flatButton2Laf) << "the same object on every use";
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xffd5d5d5u);
    // Takes the look off the button before the locals go out of scope.
    button.setLookAndFeel (nullptr);
}
