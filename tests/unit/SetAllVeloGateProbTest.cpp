/*
 * Tests the set-all panel, which holds a target selector and a value box. The selector has four
 * display buttons ("-", V, G, P) lying under one slider. A press, drag or wheel on that slider
 * sets the processor's setAllTarget. The lit button only follows on the selector's timer. The
 * value box is an invisible rotary knob under a label. Setting the knob writes its value into all
 * sixteen step parameters of the chosen target, and writes nothing while "-" is chosen. The
 * fixture drives both timers by hand, so no test waits on a real clock.
 */
#include <gtest/gtest.h>

#include "GuiRowTestSupport.h"
#include "gui/KvZENTRA_SetAllVeloGateProbPanel.h"

using namespace kvz::guitest;
using namespace kvz::rowtest;

namespace
{
    using Selector = KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton;

    struct SetAllFixture : ::testing::Test
    {
        ProcessorFixture f;
        SetAllEditorStandIn editor { f };
        KvZENTRA_SetAllVeloGateProbPanel holder { &editor };

        // The panel gets a real size here so its children have bounds before any click or drag is
        // simulated.
        SetAllFixture() { holder.setSize (177, 21); }

        Selector& selector()              { return *dynamic_cast<Selector*> (holder.getChildComponent (0)); }
        GuiElement_SetAllNumbBox& box()   { return *dynamic_cast<GuiElement_SetAllNumbBox*> (holder.getChildComponent (1)); }
        juce::Slider& targetSlider()      { return *dynamic_cast<juce::Slider*> (findById (selector(), "setalltarget")); }
        juce::TextButton& targetButton (int i)   { return *dynamic_cast<juce::TextButton*> (selector().getChildComponent (i)); }
        juce::Slider& knob()              { return *dynamic_cast<juce::Slider*> (findById (box(), "setallknob")); }
        juce::Label& label()              { return *findOne<juce::Label> (box()); }

        // Returns -1 when no button is lit, the button's index when exactly one is lit, and 99
        // when more than one is lit. This lets a single comparison catch both a missing light and
        // a doubled one.
        int litTarget()
        {
            int lit = -1;
            for (int i = 0; i < 4; ++i)
                if (targetButton (i).getToggleState())
                    lit = lit == -1 ? i : 99;
            return lit;
        }

        // Each timer callback may only schedule an async update. Flushing it at once makes the lit
        // button and the label text current before the next check.
        void refresh()
        {
            selector().timerCallback();
            selector().handleUpdateNowIfNeeded();
            box().timerCallback();
            box().handleUpdateNowIfNeeded();
        }

        // For example, k = 3 with "velo" reads the parameter "zentra_row1_step3velo".
        float stepValue (int k, const char* kind)   { return f.raw ("zentra_row1_step" + juce::String (k) + kind); }
    };
}

TEST_F (SetAllFixture, HolderPlacesSelectorThenValueBox)
{
    ASSERT_EQ (holder.getNumChildComponents(), 2);
    EXPECT_NE (dynamic_cast<Selector*> (holder.getChildComponent (0)), nullptr);
    EXPECT_NE (dynamic_cast<GuiElement_SetAllNumbBox*> (holder.getChildComponent (1)), nullptr);
    EXPECT_TRUE (holder.isOpaque());
    EXPECT_FALSE (holder.isTimerRunning()) << "the holder has nothing to poll";

    struct Case { int w, h; juce::Rectangle<int> selector, box; };
    // These cases fit a selector that is 62% of the width and a box that starts at 65% and runs to
    // the right edge. For 177 that gives 109.7 → 110 and 115.05 → 115, leaving 62 for the box.
    for (auto c : { Case { 177, 21, { 0, 0, 110, 21 }, { 115, 0, 62, 21 } }, Case { 100, 10, { 0, 0, 62, 10 }, { 65, 0, 35, 10 } },
                    Case { 400, 10, { 0, 0, 248, 10 }, { 260, 0, 140, 10 } }, Case { 1000, 10, { 0, 0, 620, 10 }, { 650, 0, 350, 10 } },
                    Case { 0, 10, { 0, 0, 0, 10 }, { 0, 0, 0, 10 } } })
    {
        holder.setSize (c.w, c.h);
        EXPECT_EQ (selector().getBounds(), c.selector) << c.w;
        EXPECT_EQ (box().getBounds(), c.box) << c.w;
    }
}

TEST_F (SetAllFixture, SelectorIsFourDisplayButtonsUnderItsSlider)
{
    auto& s = selector();
    // There are four buttons plus the slider. The slider is the last child, so it is drawn on top
    // and receives the mouse.
    ASSERT_EQ (s.getNumChildComponents(), 5);
    const char* texts[] = { "-", "V", "G", "P" };
    for (int i = 0; i < 4; ++i)
    {
        auto& b = targetButton (i);
        EXPECT_EQ (b.getName(), "Target Button");
        EXPECT_EQ (b.getButtonText(), texts[i]);
        EXPECT_EQ (b.getRadioGroupId(), 2000);
        EXPECT_EQ (&b.getLookAndFeel(), &s.flatButton2Laf);
        bool self = true, children = true;
        b.getInterceptsMouseClicks (self, children);
        // The buttons take no clicks at all, so every press falls through to the slider above
        // them.
        EXPECT_FALSE (self || children);
        EXPECT_TRUE (b.getComponentID().isEmpty() && b.getTooltip().isEmpty());
    }

    auto* slider = dynamic_cast<Selector::SnapSlider*> (s.getChildComponent (4));
    ASSERT_NE (slider, nullptr) << "the slider lies above the buttons";
    EXPECT_EQ (slider->getName(), "multiButtonSlider");
    EXPECT_EQ (slider->getComponentID(), "setalltarget");
    EXPECT_EQ (slider->getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
    // Both values are floats widened to double, so the checks compare the exact bits of 4.01 and
    // 0.01.
    EXPECT_EQ (slider->getMaximum(), 4.010000228881836);
    EXPECT_EQ (slider->getInterval(), 0.009999999776482582);
    EXPECT_EQ (slider->getValue(), 0.0);
    EXPECT_EQ (&slider->getLookAndFeel(), &s.ctrlSliderLaf);
    EXPECT_TRUE (slider->getTooltip().isEmpty());
    EXPECT_TRUE (s.isOpaque());
    EXPECT_EQ (s.getTimerInterval(), 100);
}

TEST_F (SetAllFixture, SelectorLayout)
{
    selector().setSize (110, 21);
    // Each of the four buttons is 28 wide within 110. The slider covers all of them, so its x
    // alone decides the target.
    const int xs[] = { 0, 28, 55, 82 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (targetButton (i).getBounds(), juce::Rectangle<int> (xs[i], 0, 28, 21));
    EXPECT_EQ (targetSlider().getBounds(), juce::Rectangle<int> (0, 0, 110, 21));
}

TEST (SetAllTargetSnap, WholePartsSurviveTheInterval)
{
    struct Case { double in, out; int target; };
    for (auto c : { Case { 0.99, 0.0, 0 }, Case { 1.0, 1.0099999904632568, 1 }, Case { 2.5, 2.009999990463257, 2 },
                    Case { 3.0, 3.009999990463257, 3 }, Case { 4.01, 3.009999990463257, 3 }, Case { -2.0, 0.0, 0 } })
    {
        // Each nonzero result is the whole target plus the float 0.01, clamped to between 0 and 3.
        // For example, 2.5 → 2.01, 4.01 → 3.01 and -2 → 0. Values below 1 give exactly 0.
        EXPECT_EQ (Selector::SnapSlider::snapTarget (c.in), c.out) << c.in;

        juce::Slider s;
        s.setRange (0.0, 4.010000228881836, 0.009999999776482582);
        s.setValue (c.out);
        // This shows that once a slider with the selector's range snaps the value to its float
        // interval, truncating it still gives the target.
        EXPECT_EQ ((int) s.getValue(), c.target) << c.in;
    }
}

// A new window starts at "-"; the processor's target from an earlier window must not stay in force.
TEST (SetAllTargetReset, BuildingTheSelectorResetsTheEditorsTarget)
{
    ProcessorFixture f;
    SetAllEditorStandIn editor { f };
    // This stands in for a value left over from an earlier window.
    f.processor.setAllTarget = 2;

    Selector selector (&editor);
    EXPECT_EQ (f.processor.setAllTarget, 0);

    // With no editor the selector still builds all four buttons and the slider.
    KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton withoutEditor (nullptr);
    EXPECT_EQ (withoutEditor.getNumChildComponents(), 5);
}

TEST_F (SetAllFixture, ValueBoxWritesOnlyToTheTargetShown)
{
    // Target 1 is set before the panel exists. The new selector puts it back to 0 while it is
    // constructed.
    f.processor.setAllTarget = 1;
    KvZENTRA_SetAllVeloGateProbPanel reopened { &editor };
    reopened.setSize (177, 21);
    auto& reopenedKnob = *dynamic_cast<juce::Slider*> (findById (reopened, "setallknob"));

    reopenedKnob.setValue (0.5, juce::sendNotificationSync);
    for (int k = 1; k <= 16; ++k)
        EXPECT_NEAR (stepValue (k, "velo"), 0.79f, 1e-6f) << "with \"-\" shown nothing is written, step " << k;
}

// JUCE's own mapping indents 9 px at each end of a 110-pixel selector: a press on the left of
// "V" used to select "-", one on the right of "G" to select "P".
TEST_F (SetAllFixture, PressSelectsTheButtonUnderThePointer)
{
    selector().setSize (110, 21);
    struct Case { float x; int target; };
    // For 110 pixels, button 1 spans 28 to 55, so x 54 still selects V and x 55 selects G. x 27 is
    // "-" and x 82 is already P.
    for (auto c : { Case { 29.0f, 1 }, Case { 80.0f, 2 }, Case { 55.0f, 2 }, Case { 54.0f, 1 }, Case { 0.0f, 0 },
                    Case { 27.0f, 0 }, Case { 82.0f, 3 }, Case { 109.0f, 3 } })
    {
        // -1 matches no target, so even a press that selects "-" must visibly write a value.
        f.processor.setAllTarget = -1;
        // The slider starts away from the expected target, so the press has to change its value,
        // and only a change updates the processor.
        targetSlider().setValue (c.target == 3 ? 0.0 : 3.01, juce::dontSendNotification);
        click (targetSlider(), c.x, 10.0f);
        EXPECT_EQ (f.processor.setAllTarget, c.target) << "press at x " << c.x;
    }
}

TEST_F (SetAllFixture, DragAcrossSelectsEachTargetInTurnAndTheLitButtonFollows)
{
    selector().setSize (110, 21);
    std::vector<int> targets;
    // This records the processor's target at each value change. Since a change is recorded only
    // when the value moves, each target should appear once.
    targetSlider().onValueChange = [&] { targets.push_back (f.processor.setAllTarget); };

    refresh();
    EXPECT_EQ (litTarget(), 0) << "\"-\" is lit after the first refresh";

    // The drag starts on "-" and passes V, G and P. The last point, far past the right edge, has
    // to stay on P.
    pressAndDrag (targetSlider(), { 2.0f, 5.0f }, { { 20.0f, 5.0f }, { 40.0f, 5.0f }, { 60.0f, 5.0f }, { 100.0f, 5.0f }, { 500.0f, 5.0f } });
    EXPECT_EQ (targets, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (f.processor.setAllTarget, 3) << "nothing beyond \"P\"";
    EXPECT_EQ (litTarget(), 0) << "the buttons wait for the refresh";
    refresh();
    EXPECT_EQ (litTarget(), 3);

    // One wheel notch down moves the slider by a whole button, from 3.01 back into the range of 2.
    wheel (targetSlider(), -wheelNotch);
    EXPECT_EQ ((int) targetSlider().getValue(), 2) << "one notch down is the button before";
    EXPECT_EQ (f.processor.setAllTarget, 2);
}

TEST_F (SetAllFixture, ValueBoxWritesIntoTheTargetsSixteenSteps)
{
    selector().setSize (110, 21);
    // x 40 lies within 28 to 55, which is button 1.
    click (targetSlider(), 40.0f, 10.0f);   // "V"
    ASSERT_EQ (f.processor.setAllTarget, 1);

    // The write goes through synchronously, so all sixteen parameters hold the value when this
    // call returns.
    knob().setValue (0.5, juce::sendNotificationSync);
    for (int k = 1; k <= 16; ++k)
    {
        EXPECT_NEAR (stepValue (k, "velo"), 0.5f, 1e-6f) << k;
        EXPECT_NEAR (stepValue (k, "gate"), 0.5f, 1e-6f) << "gate keeps its default " << k;
    }

    click (targetSlider(), 100.0f, 10.0f);   // "P": choosing writes nothing by itself
    for (int k = 1; k <= 16; ++k)
        EXPECT_NEAR (stepValue (k, "prob"), 1.0f, 1e-6f);

    knob().setValue (0.25, juce::sendNotificationSync);
    // The second write reaches only P's steps. Step 16's velocity still holds the 0.5 from the
    // first write.
    EXPECT_NEAR (stepValue (16, "prob"), 0.25f, 1e-6f);
    EXPECT_NEAR (stepValue (16, "velo"), 0.5f, 1e-6f);
}

TEST_F (SetAllFixture, ValueBoxIsAnInvisibleKnobUnderItsLabel)
{
    auto& b = box();
    ASSERT_EQ (b.getNumChildComponents(), 2);
    auto& k = knob();
    EXPECT_EQ (b.getChildComponent (0), &k);
    EXPECT_EQ (k.getName(), "numbbox");
    EXPECT_EQ (k.getMinimum(), 0.0);
    EXPECT_EQ (k.getMaximum(), 1.0);
    EXPECT_EQ (k.getInterval(), 0.009999999776482582);
    EXPECT_EQ (k.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (k.getTextBoxPosition(), juce::Slider::NoTextBox);
    // The range runs from π to 3π, one full turn, so the knob starts at the bottom.
    EXPECT_EQ (k.getRotaryParameters().startAngleRadians, 3.1415927f);
    EXPECT_EQ (k.getRotaryParameters().endAngleRadians, 9.424778f);
    EXPECT_TRUE (k.getRotaryParameters().stopAtEnd) << "a drag past either end must not wrap around";
    EXPECT_EQ (k.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    EXPECT_FALSE (k.isDoubleClickReturnEnabled());
    EXPECT_TRUE (k.getTooltip().isEmpty());
    EXPECT_EQ (k.getValue(), 0.0);
    EXPECT_EQ (&k.getLookAndFeel(), &b.ctrlSliderLaf);
    EXPECT_EQ (k.getAlpha(), 0.0f) << "never drawn";

    auto& l = label();
    EXPECT_EQ (b.getChildComponent (1), &l);
    EXPECT_EQ (l.getName(), "Numb Label");
    EXPECT_EQ (l.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (l.findColour (juce::Label::backgroundColourId).getARGB(), 0xff353535u);
    EXPECT_EQ (l.findColour (juce::Label::outlineColourId).getARGB(), 0xff999999u);
    EXPECT_EQ (l.findColour (juce::Label::textColourId).getARGB(), 0xffd4d4d4u);
    bool self = true, children = true;
    // The label takes no mouse input, so drags and hovers over the box reach the knob beneath it.
    l.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
    EXPECT_FALSE (l.isEditable());
    EXPECT_EQ (l.getMinimumHorizontalScale(), 0.1f);
    EXPECT_EQ (&l.getLookAndFeel(), &b.numbBox2Laf);

    EXPECT_TRUE (b.isOpaque());
    EXPECT_EQ (b.getTimerInterval(), 30);
    EXPECT_TRUE (b.isUpdatePending()) << "the first text is shown as soon as the message loop runs";
    EXPECT_TRUE (l.getText().isEmpty());
    pumpMessages();
    // The first text shows the knob's starting value of 0.
    EXPECT_EQ (l.getText(), "SetAll-000");
}

TEST_F (SetAllFixture, ValueBoxTextAndLayout)
{
    struct Case { double v; const char* text; };
    // The text is "SetAll-" followed by the value × 100, rounded to three digits. For example,
    // 0.07 → 007, and 0.995 gives 99.5, which rounds to 100.
    for (auto c : { Case { 0.0, "SetAll-000" }, Case { 0.5, "SetAll-050" }, Case { 1.0, "SetAll-100" }, Case { 0.07, "SetAll-007" },
                    Case { 0.995, "SetAll-100" } })
    {
        knob().setValue (c.v, juce::dontSendNotification);
        refresh();
        EXPECT_EQ (label().getText(), c.text) << c.v;
    }

    box().setSize (62, 21);
    EXPECT_EQ (label().getBounds(), juce::Rectangle<int> (0, 0, 62, 21));
    // The knob is twice the box in each dimension and centred on it. For 62 × 21 that gives x -31,
    // width 124, y -10 and height 42, so a drag can start a little outside the visible label.
    EXPECT_EQ (knob().getBounds(), juce::Rectangle<int> (-31, -10, 124, 42));
}

TEST_F (SetAllFixture, HoverLightensTheOutline)
{
    const auto e = mouseEventAt (knob(), { 40.0f, 20.0f }, {});
    box().mouseEnter (e);
    // Entering the box lightens the outline from 0xff999999. Leaving restores it.
    EXPECT_EQ (label().findColour (juce::Label::outlineColourId).getARGB(), 0xffcbcbcbu);
    box().mouseExit (e);
    EXPECT_EQ (label().findColour (juce::Label::outlineColourId).getARGB(), 0xff999999u);
}

TEST_F (SetAllFixture, DraggingTheBoxMovesItsValueInHundredths)
{
    box().setSize (62, 21);
    const juce::Point<float> start { 60.0f, 20.0f };
    // A drag straight up raises the value. Since the interval is 0.01, the result must be a whole
    // number of hundredths.
    pressAndDrag (knob(), start, { { 60.0f, 0.0f } });
    const auto up = knob().getValue();
    EXPECT_GT (up, 0.0);
    EXPECT_NEAR (up * 100.0, std::round (up * 100.0), 1e-6);

    pressAndDrag (knob(), start, { { 90.0f, 20.0f } });
    EXPECT_GT (knob().getValue(), up) << "to the right raises it";

    // Past either end the value stays at that end: a wrap would write 0 into 16 steps
    // to a user who dragged up to 100.
    pressAndDrag (knob(), start, { { 60.0f, -300.0f } });
    // A drag far above the box stops at 1.0 rather than going past it.
    EXPECT_NEAR (knob().getValue(), 1.0, 1e-6);
    pressAndDrag (knob(), start, { { 60.0f, 320.0f } });
    EXPECT_EQ (knob().getValue(), 0.0);
}

TEST_F (SetAllFixture, IdleTimersRepaintNothing)
{
    // Repaints are only counted for a visible component.
    holder.setVisible (true);
    ScopedRepaintCounter repaints (holder);
    refresh();
    // The first refresh may paint the initial state, so counting starts after it.
    repaints.reset();

    for (int tick = 0; tick < 334; ++tick)   // ten seconds of the value box's 30 ms ticks
        refresh();
    EXPECT_EQ (repaints.count(), 0);

    // The value changes without notification, so only the next timer tick can bring the label up
    // to date.
    knob().setValue (0.42, juce::dontSendNotification);
    repaints.reset();
    refresh();
    EXPECT_GT (repaints.count(), 0);
    // The repainted area has to stay within the value box, so the selector must not repaint with
    // it.
    EXPECT_TRUE (box().getBounds().contains (repaints.area())) << "only the value box changed: " << repaints.area().toString();
}
