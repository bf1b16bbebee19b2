/*
 * Tests the parts of the per-step strip under each knob unit, then the strip that stacks them. The
 * parts are the velocity, gate and probability number boxes, the five-cell octave selector, the
 * randomise/clear button pair and the tie and mute switches. Each part is bound to its step's
 * parameters in the processor's tree through ProcessorFixture. Tests set raw parameter values to
 * move the controls, click or drag the controls to move the parameters, and check rectangles and
 * painted pixels. Text and clicks that travel through the message loop become visible after
 * pumpMessages.
 */
#include <gtest/gtest.h>

#include "GuiStepTestSupport.h"
#include "LafTestSupport.h"
#include "gui/KvZENTRA_GuiElement_Row1_StepBehaveUnit.h"

using namespace kvz::guitest;
using namespace kvz::steptest;
using kvz::laftest::argbAt;

namespace
{
    // Builds a row-1 step parameter ID: step 5 with "velo" gives zentra_row1_step5velo.
    juce::String stepParam (int step, const char* kind) { return "zentra_row1_step" + juce::String (step) + kind; }
}

//==============================================================================
TEST (StepNumbBox, PartsNamesAndLooks)
{
    ProcessorFixture p;
    // Tooltips expected for box kinds 0, 1 and 2 in turn.
    const char* tooltips[] = { "Velocity Level", "Gate Ratio", "Probability" };

    for (int kind = 0; kind < 3; ++kind)
    {
        // Box arguments are the kind (0, 1 and 2 give the V, G and P texts), the step number and
        // the tree.
        GuiElement_NumbBox box (kind, 7, p.tree());
        ASSERT_EQ (box.getNumChildComponents(), 2);
        EXPECT_EQ (box.getChildComponent (0), box.numbKnob.get());
        EXPECT_EQ (box.getChildComponent (1), box.numbLabel.get()) << "the label lies in front of the knob";
        EXPECT_EQ (box.boxKind, kind);

        auto& knob = *box.numbKnob;
        EXPECT_EQ (knob.getName(), "numbbox");
        EXPECT_EQ (knob.getComponentID(), "ctrlknob");
        EXPECT_EQ (knob.getTooltip(), tooltips[kind]);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        // The knob drags in velocity mode with sensitivity 1, threshold 1 and no offset, and a
        // modifier can swap the mode, which the drag test uses.
        EXPECT_TRUE (knob.getVelocityBasedMode());
        EXPECT_EQ (knob.getVelocitySensitivity(), 1.0);
        EXPECT_EQ (knob.getVelocityThreshold(), 1);
        EXPECT_EQ (knob.getVelocityOffset(), 0.0);
        EXPECT_TRUE (knob.getVelocityModeIsSwappable());
        const auto rotary = knob.getRotaryParameters();
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, 3.1415927f);
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, 9.424778f);
        EXPECT_TRUE (rotary.stopAtEnd) << "a velocity drag would wrap round";
        // All three knob colours have alpha 0.
        for (auto id : { juce::Slider::rotarySliderOutlineColourId, juce::Slider::rotarySliderFillColourId, juce::Slider::textBoxTextColourId })
            EXPECT_EQ (knob.findColour (id).getARGB(), 0x00ffffffu);
        EXPECT_EQ (knob.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

        auto& label = *box.numbLabel;
        EXPECT_EQ (label.getName(), "Numb Label");
        EXPECT_EQ (&label.getLookAndFeel(), &box.numbBoxLaf);
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (label.findColour (juce::Label::backgroundColourId).getARGB(), 0xff202020u);
        EXPECT_EQ (label.findColour (juce::Label::outlineColourId).getARGB(), 0xff999999u);
        EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), 0xffddddddu);
        EXPECT_FALSE (label.isEditable());
        // The label takes no clicks, so a press on the box reaches the knob behind it.
        bool self = true, inside = true;
        label.getInterceptsMouseClicks (self, inside);
        EXPECT_FALSE (self);
        EXPECT_FALSE (inside);
        EXPECT_TRUE (box.isOpaque());
        EXPECT_FALSE (box.isTimerRunning());
    }
}

TEST (StepNumbBox, TextsFromValues)
{
    struct Case { int kind; double value; const char* text; };
    // Velocity is value * 127 and gate value * 100, both rounded half to even: 0.79 gives 100.33,
    // shown as 100. Probability is value * 100 cut toward zero: 0.995 gives 99.
    const Case cases[] = {
        { 0, 0.0, "V-000" }, { 1, 0.0, "G-000%" }, { 2, 0.0, "P-000%" },
        { 0, 1.0, "V-127" }, { 1, 1.0, "G-100%" }, { 2, 1.0, "P-100%" },
        { 0, 0.79, "V-100" }, { 1, 0.5, "G-050%" },
        { 0, 0.5, "V-064" },      // 63.5 goes to the even neighbour
        { 1, 0.125, "G-012%" },   // 12.5 goes to 12
        // The probability box shows the whole percent the step plays with, cut, not rounded.
        { 2, 0.999, "P-099%" }, { 2, 0.006, "P-000%" }, { 2, 0.995, "P-099%" }, { 2, 0.125, "P-012%" },
    };
    for (auto& c : cases)
        EXPECT_EQ (GuiElement_NumbBox::textFor (c.kind, c.value), c.text) << c.kind << " " << c.value;
}

TEST (StepNumbBox, BoundToItsStepParameterAndTextFollowsAfterTheChange)
{
    ProcessorFixture p;
    GuiElement_NumbBox velo (0, 5, p.tree()), gate (1, 5, p.tree()), prob (2, 5, p.tree());
    // The label text is built through the message loop. It is empty right after construction, then
    // shows the defaults once messages are pumped: velocity V-100, gate 0.5, probability 1.
    EXPECT_TRUE (velo.numbLabel->getText().isEmpty());
    pumpMessages();
    EXPECT_EQ (velo.numbLabel->getText(), "V-100");
    EXPECT_EQ (gate.numbLabel->getText(), "G-050%");
    EXPECT_EQ (prob.numbLabel->getText(), "P-100%");

    // The host (or a preset) moves the knob and the text, with no mouse.
    p.setRawSilently (stepParam (5, "gate"), 0.25f);
    // The knob follows the parameter at once; only the label waits for the next message delivery.
    EXPECT_EQ (gate.numbKnob->getValue(), 0.25);
    EXPECT_EQ (gate.numbLabel->getText(), "G-050%") << "rebuilt after the change call";
    pumpMessages();
    EXPECT_EQ (gate.numbLabel->getText(), "G-025%");

    // A user change reaches the host inside a gesture; a double-click value is the default.
    HostNotificationRecorder host (p.parameter (stepParam (5, "velo")));
    velo.numbKnob->setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p.raw (stepParam (5, "velo")), 0.5f);
    EXPECT_EQ (host.valuesInsideGesture, 1);
    // The double-click value is 0.79 as a float widened to double, hence the cast rather than the
    // double literal.
    EXPECT_DOUBLE_EQ (velo.numbKnob->getDoubleClickReturnValue(), (double) 0.79f);
    pumpMessages();
    EXPECT_EQ (velo.numbLabel->getText(), "V-064");
    EXPECT_EQ (prob.numbKnob->getValue(), 1.0) << "other kinds untouched";
}

// Both drag modes move up with the mouse going right or up and stop at the ends: a velocity
// dragged past the top must not wrap round to 0, which would turn the step's notes silent.
TEST (StepNumbBox, DragsRaiseTowardRightAndUpAndStopAtTheEnds)
{
    ProcessorFixture p;
    GuiElement_NumbBox box (0, 1, p.tree());
    box.setSize (49, 30);
    auto& knob = *box.numbKnob;

    // low and high bound the value after a 12-step drag from (40, 30). Velocity mode moves by
    // mouse speed, so only the direction is checked for sideways drags. In absolute mode (Ctrl),
    // 10 px right and 10 px down cancel exactly.
    struct Case { const char* what; double start; float dx, dy; juce::ModifierKeys mods; double low, high; };
    const auto velocity = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto absolute = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const Case cases[] = {
        { "velocity, up past the top", 0.95, 0.0f, -20.0f, velocity, 1.0, 1.0 },
        { "velocity, right", 0.5, 20.0f, 0.0f, velocity, 0.5001, 0.99 },
        { "velocity, down past the bottom", 0.05, 0.0f, 20.0f, velocity, 0.0, 0.0 },
        { "velocity, left", 0.5, -20.0f, 0.0f, velocity, 0.01, 0.4999 },
        { "absolute, up past the top", 0.95, 0.0f, -20.0f, absolute, 1.0, 1.0 },
        { "absolute, right and down cancel", 0.5, 10.0f, 10.0f, absolute, 0.5, 0.5 },
        { "absolute, left past the bottom", 0.05, -20.0f, 0.0f, absolute, 0.0, 0.0 },
    };
    for (auto& c : cases)
    {
        knob.setValue (c.start, juce::sendNotificationSync);
        dragFrom (knob, { 40.0f, 30.0f }, { c.dx, c.dy }, 12, c.mods);
        EXPECT_GE (knob.getValue(), c.low) << c.what;
        EXPECT_LE (knob.getValue(), c.high) << c.what;
    }
}

TEST (StepNumbBox, LayoutCoversTheBoxWithAKnobTwiceItsSize)
{
    ProcessorFixture p;
    GuiElement_NumbBox box (0, 1, p.tree());
    struct Case { int w, h; juce::Rectangle<int> knob; };
    // The label fills the box, and the knob is twice the box's size, centred on it by an offset of
    // half the size in whole pixels: 49 x 30 gives -24, -15 and 98 x 60; 15 high gives -7.
    for (auto c : { Case { 49, 30, { -24, -15, 98, 60 } }, Case { 44, 15, { -22, -7, 88, 30 } }, Case { 0, 0, { 0, 0, 0, 0 } } })
    {
        box.setSize (c.w, c.h);
        EXPECT_EQ (box.numbLabel->getBounds(), juce::Rectangle<int> (0, 0, c.w, c.h));
        EXPECT_EQ (box.numbKnob->getBounds(), c.knob);
    }
}

TEST (StepNumbBox, HoverLightensTheOnePixelOutline)
{
    KvZENTRA_CLAF_Common defaultLook;
    kvz::laftest::ScopedDefaultLook fonts (defaultLook);
    ProcessorFixture p;
    GuiElement_NumbBox box (1, 2, p.tree());
    box.setSize (49, 30);
    pumpMessages();

    // Paints the whole box afresh on each call and reads one pixel: x 0 is the outline, while x 1
    // already shows the background.
    const auto outline = [&] (int x, int y) { return argbAt (kvz::laftest::paintComponent (box), x, y); };
    EXPECT_EQ (outline (0, 15), 0xff999999u);
    EXPECT_EQ (outline (1, 15), 0xff202020u);

    // Entering recolours the label's outline directly; leaving restores 0xff999999.
    box.mouseEnter (mouseEventAt (box, { 10.0f, 10.0f }));
    EXPECT_EQ (box.numbLabel->findColour (juce::Label::outlineColourId).getARGB(), 0xffcbcbcbu);
    EXPECT_EQ (outline (0, 15), 0xffcbcbcbu);
    EXPECT_EQ (outline (1, 15), 0xff202020u) << "never thicker";

    box.mouseExit (mouseEventAt (box, { 10.0f, 10.0f }));
    EXPECT_EQ (outline (0, 15), 0xff999999u);
}

//==============================================================================
TEST (StepOctaveSelector, SnapTable)
{
    // snapValue turns a proposed value into a whole setting 0..4 at uneven thresholds and clamps
    // values outside: 0.11 stays 0 and 0.12 becomes 1; 1.6 stays 1 and 1.66 becomes 2.
    KvZENTRA_GuiElement_MultiButton::SnapSlider slider;
    struct Case { double proposed, snapped; };
    const Case cases[] = {
        { -0.5, 0 }, { 0.11, 0 }, { 0.12, 1 }, { 1.6, 1 }, { 1.66, 2 }, { 1.7, 2 },
        { 2.49, 2 }, { (double) 2.49f, 3 }, { 3.63, 3 }, { 3.64, 3 }, { (double) 3.64f, 4 }, { 3.7, 4 }, { 9.0, 4 },
    };
    for (auto& c : cases)
        EXPECT_EQ (slider.snapValue (c.proposed, juce::Slider::absoluteDrag), c.snapped) << c.proposed;
}

TEST (StepOctaveSelector, PartsAndBinding)
{
    ProcessorFixture p;
    juce::Value width (1252.0);
    // Step 16's selector, bound to zentra_row1_step16oct and scaled by the window-width Value.
    KvZENTRA_GuiElement_MultiButton selector (16, p.tree(), width);
    auto& slider = *selector.octSlider;
    ASSERT_EQ (selector.getNumChildComponents(), 1);
    EXPECT_EQ (slider.getName(), "multiButtonSlider");
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (slider.getTooltip(), "Step Octave");
    EXPECT_EQ (&slider.getLookAndFeel(), &selector.octSliderLaf);
    EXPECT_EQ (slider.getMinimum(), 0.0);
    EXPECT_EQ (slider.getMaximum(), 4.0);
    // The range is 0..4, and 2 is both the starting value and the double-click value.
    EXPECT_EQ (slider.getDoubleClickReturnValue(), 2.0);
    EXPECT_EQ (slider.getValue(), 2.0);
    EXPECT_TRUE (selector.isOpaque());
    EXPECT_FALSE (selector.isTimerRunning());

    // The host may leave it between settings; the look lights the whole part.
    p.setRawSilently ("zentra_row1_step16oct", 2.7f);
    // The slider shows the raw 2.7 unsnapped, since juce::Slider applies snapValue only to values
    // the mouse proposes.
    EXPECT_FLOAT_EQ ((float) slider.getValue(), 2.7f);
}

TEST (StepOctaveSelector, ClicksChooseTheCellUnderTheMouse)
{
    ProcessorFixture p;
    juce::Value width (1252.0);
    KvZENTRA_GuiElement_MultiButton selector (3, p.tree(), width);
    // Clicking at 49 px wide places the cell boundaries between x 9 and 12 (0 to 1), at 22 (1 to
    // 2), between 27 and 30 (2 to 3) and at 38 (3 to 4).
    selector.setBounds (0, 0, 49, 26);
    auto& slider = *selector.octSlider;

    struct Case { float x; double setting; };
    const Case cases[] = {
        { 0.0f, 0 }, { 5.0f, 0 }, { 9.0f, 0 },          // left end
        { 12.0f, 1 }, { 19.0f, 1 },                     // second cell and the gap after it
        { 20.0f, 1 }, { 21.0f, 1 },                     // first two columns of the middle cell
        { 22.0f, 2 }, { 27.0f, 2 },                     // rest of the middle cell
        { 30.0f, 3 }, { 37.0f, 3 }, { 38.0f, 4 }, { 48.0f, 4 },
    };
    HostNotificationRecorder host (p.parameter ("zentra_row1_step3oct"));
    for (auto& c : cases)
    {
        // Row 7 is the middle of the unscaled 14 px strip.
        clickAt (slider, { c.x, 7.0f });
        EXPECT_EQ (slider.getValue(), c.setting) << c.x;
        EXPECT_FLOAT_EQ (p.raw ("zentra_row1_step3oct"), (float) c.setting) << c.x;
    }
    // Each click reached the host inside a gesture, and every gesture was closed again.
    EXPECT_GT (host.valuesInsideGesture, 0);
    EXPECT_EQ (host.gestureDepth, 0);
}

TEST (StepOctaveSelector, StripScalesWithTheWindowWidthAtTheTopLeftCorner)
{
    ProcessorFixture p;
    juce::Value width (1252.0);
    KvZENTRA_GuiElement_MultiButton selector (1, p.tree(), width);

    struct Case { double windowWidth; juce::Rectangle<int> shown; };
    // The slider keeps its 49 x 14 bounds and is scaled from the top-left corner by floor(width) /
    // 1252. Its bounds in the parent round outward: 1126 / 1252 is about 0.899, so the fractional
    // size becomes 45 x 13.
    const Case cases[] = {
        { 1252.0, { 0, 0, 49, 14 } },
        { 1126.0, { 0, 0, 45, 13 } },     // 44.1 x 12.6
        { 2504.0, { 0, 0, 98, 28 } },
        { 1126.9, { 0, 0, 45, 13 } },     // the width is cut to whole pixels first
    };
    for (auto& c : cases)
    {
        width = c.windowWidth;
        selector.setBounds (0, 0, 60, 40);
        // Once the size stops changing, juce::Component does not call resized from setBounds, so
        // resized is called directly after each width change.
        selector.resized();
        EXPECT_EQ (selector.octSlider->getBounds(), juce::Rectangle<int> (0, 0, 49, 14));
        EXPECT_EQ (selector.octSlider->getBoundsInParent(), c.shown) << c.windowWidth;
    }
    EXPECT_EQ (selector.octSlider->getTransform(), juce::AffineTransform::scale (1126.0f / 1252.0f));

    // A width of 0 makes the scale factor 0, collapsing the strip.
    width = 0.0;
    selector.resized();
    EXPECT_TRUE (selector.octSlider->getBoundsInParent().isEmpty()) << "a window of no width shows no strip";
}

//==============================================================================
TEST (StepRndRstPair, ButtonsIDsAndListener)
{
    for (int step : { 1, 16 })
    {
        RecordingButtonListener editor;
        // The pair reports its clicks to the listener passed in, here the recording editor.
        KvZENTRA_GuiElement_RndRstButton pair (step, &editor);
        ASSERT_EQ (pair.rndRstButtons.size(), 2);
        const juce::String prefix = "seqmode2_rndrststep_step" + juce::String (step);
        const char* texts[] = { "R", "C" };
        const juce::String ids[] = { prefix + "_rnd", prefix + "_rst" };

        for (int i = 0; i < 2; ++i)
        {
            auto* b = pair.rndRstButtons[i];
            EXPECT_EQ (pair.getChildComponent (i), b);
            EXPECT_EQ (b->getName(), "RndRst Button");
            EXPECT_EQ (b->getButtonText(), texts[i]);
            EXPECT_EQ (b->getComponentID(), ids[i]);
            EXPECT_EQ (&b->getLookAndFeel(), &pair.rndRstButtonLaf);
            EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId).getARGB(), 0xff303030u);
            EXPECT_FALSE (b->getClickingTogglesState());
            EXPECT_TRUE (b->getTooltip().isEmpty());

            // A click never toggles the button; its ID reaches the editor once messages are
            // pumped.
            b->triggerClick();
            pumpMessages();
            EXPECT_FALSE (b->getToggleState());
        }
        pair.rndRstButtons[0]->triggerClick();
        pumpMessages();
        // The editor records IDs in click order: the two from the loop, then the randomise button
        // again.
        EXPECT_EQ (editor.clickedIDs, juce::StringArray (ids[0], ids[1], ids[0]));
        EXPECT_TRUE (pair.isOpaque());
        EXPECT_FALSE (pair.isTimerRunning());
    }
}

TEST (StepRndRstPair, LayoutAndColours)
{
    KvZENTRA_CLAF_Common defaultLook;
    kvz::laftest::ScopedDefaultLook fonts (defaultLook);
    RecordingButtonListener editor;
    KvZENTRA_GuiElement_RndRstButton pair (1, &editor);

    struct Case { int w, h, a, cx; };
    // In each case every button is (w - 2) / 2 wide in integer division, and the second ends at
    // the right edge. So 40 leaves a gap at x 19..20, while 41 leaves three pixels.
    for (auto c : { Case { 40, 20, 19, 21 }, Case { 41, 20, 19, 22 }, Case { 44, 18, 21, 23 } })
    {
        pair.setSize (c.w, c.h);
        EXPECT_EQ (pair.rndRstButtons[0]->getBounds(), juce::Rectangle<int> (0, 0, c.a, c.h)) << c.w;
        EXPECT_EQ (pair.rndRstButtons[1]->getBounds(), juce::Rectangle<int> (c.cx, 0, c.a, c.h)) << c.w;
    }

    pair.setSize (40, 20);
    auto image = kvz::laftest::paintComponent (pair);
    EXPECT_EQ (argbAt (image, 0, 0), 0xff303030u);
    EXPECT_EQ (argbAt (image, 19, 10), 0xff202020u) << "the gap shows the pair's background";
    EXPECT_EQ (argbAt (image, 39, 19), 0xff303030u);
    // Some pixels inside the first button carry the letter colour; only a positive count is
    // required.
    EXPECT_GT (kvz::laftest::countPixels (image, { 0, 0, 19, 20 }, 0xffbbbbbbu), 0) << "the letter";
}

//==============================================================================
namespace
{
    struct StripFixture : ProcessorFixture
    {
        // editor and width are declared above strip, so both exist when the strip's constructor
        // receives them.
        explicit StripFixture (int step = 1) : strip (step, tree(), &editor, width) {}

        RecordingButtonListener editor;
        juce::Value width { 1252.0 };
        KvZENTRA_GuiElement_Row1_StepBehaveUnit strip;
    };
}

TEST (StepStrip, ChildrenInOrderWithTheirLooksAndBindings)
{
    StripFixture f (5);
    auto& s = f.strip;
    // Seven children in painting order: octave selector, the three boxes in kind order, tie, mute,
    // then the randomise/clear pair.
    ASSERT_EQ (s.getNumChildComponents(), 7);
    EXPECT_EQ (s.getChildComponent (0), s.multiButtons[0]);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (s.getChildComponent (1 + i), s.numbBoxes[i]);
        EXPECT_EQ (s.numbBoxes[i]->boxKind, i);
    }
    EXPECT_EQ (s.getChildComponent (4), s.tieMuteButtons[0]);
    EXPECT_EQ (s.getChildComponent (5), s.tieMuteButtons[1]);
    EXPECT_EQ (s.getChildComponent (6), s.rndRstButton.get());
    // There are exactly two button attachments, matching the tie and mute switches tested below.
    EXPECT_EQ (s.buttonAttachments.size(), 2);
    EXPECT_TRUE (s.isOpaque());
    EXPECT_FALSE (s.isTimerRunning());

    EXPECT_EQ (s.tieMuteButtonLaf.findColour (juce::TextButton::textColourOffId).getARGB(), 0xffccccccu);
    EXPECT_EQ (s.tieMuteButtonLaf.findColour (juce::TextButton::textColourOnId).getARGB(), 0xff121212u);

    const char* texts[] = { "Tie", "Mute" };
    for (int i = 0; i < 2; ++i)
    {
        auto* b = s.tieMuteButtons[i];
        EXPECT_EQ (b->getName(), "Flat Button");
        EXPECT_EQ (b->getButtonText(), texts[i]);
        EXPECT_TRUE (b->getClickingTogglesState());
        EXPECT_EQ (&b->getLookAndFeel(), &s.tieMuteButtonLaf);
        EXPECT_TRUE (b->getTooltip().isEmpty());
    }

    EXPECT_EQ (s.rndRstButton->rndRstButtons[0]->getComponentID(), "seqmode2_rndrststep_step5_rnd");
    EXPECT_EQ (s.rndRstButton->rndRstButtons[1]->getComponentID(), "seqmode2_rndrststep_step5_rst");

    // Each control moves with its own step parameter only.
    struct Binding { const char* kind; float raw; };
    for (auto b : { Binding { "oct", 4.0f }, Binding { "velo", 0.1f }, Binding { "gate", 0.2f }, Binding { "prob", 0.3f } })
        f.setRawSilently (stepParam (5, b.kind), b.raw);
    // A change to step 4's velocity must leave step 5's velocity box at 0.1.
    f.setRawSilently (stepParam (4, "velo"), 0.9f);
    EXPECT_EQ (s.multiButtons[0]->octSlider->getValue(), 4.0);
    EXPECT_FLOAT_EQ ((float) s.numbBoxes[0]->numbKnob->getValue(), 0.1f);
    EXPECT_FLOAT_EQ ((float) s.numbBoxes[1]->numbKnob->getValue(), 0.2f);
    EXPECT_FLOAT_EQ ((float) s.numbBoxes[2]->numbKnob->getValue(), 0.3f);
}

TEST (StepStrip, SwitchesFollowTheirParametersBothWays)
{
    StripFixture f (16);
    auto& tie = *f.strip.tieMuteButtons[0];
    auto& mute = *f.strip.tieMuteButtons[1];

    // Lit exactly when the step plays it as on: above 0.
    struct Case { float raw; bool on; };
    // Both switches get each raw value at once. 0 follows both 0.01 and 1, so switching off is
    // checked from a tiny value and from a full one.
    for (auto c : { Case { 0.01f, true }, Case { 0.0f, false }, Case { 0.4f, true }, Case { 1.0f, true }, Case { 0.0f, false } })
    {
        f.setRawSilently ("zentra_row1_step16tie", c.raw);
        f.setRawSilently ("zentra_row1_step16mute", c.raw);
        EXPECT_EQ (tie.getToggleState(), c.on) << c.raw;
        EXPECT_EQ (mute.getToggleState(), c.on) << c.raw;
    }

    HostNotificationRecorder host (f.parameter ("zentra_row1_step16mute"));
    // Clicking mute turns it on and writes raw 1 to step 16's mute inside one gesture; tie keeps
    // the 0 the loop left.
    mute.triggerClick();
    pumpMessages();
    EXPECT_TRUE (mute.getToggleState());
    EXPECT_EQ (f.raw ("zentra_row1_step16mute"), 1.0f);
    EXPECT_EQ (f.raw ("zentra_row1_step16tie"), 0.0f);
    EXPECT_EQ (host.valuesInsideGesture, 1);
    EXPECT_EQ (f.editor.clickedIDs.size(), 0) << "the switches do not report to the editor";
}

TEST (StepStrip, RandomiseAndClearReachTheEditorAndChangeNothingHere)
{
    StripFixture f (5);
    // The whole processor state is captured before the clicks and compared after them.
    const auto before = f.processor.createStateXml();
    f.strip.rndRstButton->rndRstButtons[0]->triggerClick();
    f.strip.rndRstButton->rndRstButtons[1]->triggerClick();
    pumpMessages();
    EXPECT_EQ (f.editor.clickedIDs, juce::StringArray ("seqmode2_rndrststep_step5_rnd", "seqmode2_rndrststep_step5_rst"));
    // The pair only reports: neither randomise nor clear changes any parameter by itself.
    EXPECT_TRUE (f.processor.createStateXml().isEquivalentTo (&before, false));
}

TEST (StepStrip, LayoutTopToBottom)
{
    StripFixture f;
    struct Case { int w, h, selectorH, velo, gate, prob, boxH, tie, mute, switchH, pair, pairH; };
    // At 49 x 250 the selector takes rows 0..25, and the three 30-high boxes start at 34, 70 and
    // 106, six rows apart. The 28-high tie and mute switches start at 146 and 180, and the 31-high
    // pair at 216, ending at row 246. Every part spans the full width.
    const Case cases[] = {
        { 49, 250, 26, 34, 70, 106, 30, 146, 180, 28, 216, 31 },    // the worked example
        { 49, 237, 25, 33, 68, 103, 29, 142, 174, 26, 208, 26 },    // the strip of a 62 x 440 column
        { 44, 128, 13, 17, 35, 53, 15, 73, 90, 14, 108, 18 },       // the row panel at 1116 x 250
        { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
    for (auto& c : cases)
    {
        f.strip.setSize (c.w, c.h);
        auto& s = f.strip;
        EXPECT_EQ (s.multiButtons[0]->getBounds(), juce::Rectangle<int> (0, 0, c.w, c.selectorH)) << c.h;
        EXPECT_EQ (s.numbBoxes[0]->getBounds(), juce::Rectangle<int> (0, c.velo, c.w, c.boxH)) << c.h;
        EXPECT_EQ (s.numbBoxes[1]->getBounds(), juce::Rectangle<int> (0, c.gate, c.w, c.boxH)) << c.h;
        EXPECT_EQ (s.numbBoxes[2]->getBounds(), juce::Rectangle<int> (0, c.prob, c.w, c.boxH)) << c.h;
        EXPECT_EQ (s.tieMuteButtons[0]->getBounds(), juce::Rectangle<int> (0, c.tie, c.w, c.switchH)) << c.h;
        EXPECT_EQ (s.tieMuteButtons[1]->getBounds(), juce::Rectangle<int> (0, c.mute, c.w, c.switchH)) << c.h;
        EXPECT_EQ (s.rndRstButton->getBounds(), juce::Rectangle<int> (0, c.pair, c.w, c.pairH)) << c.h;
    }
}
