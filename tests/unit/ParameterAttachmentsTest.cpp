#include <gtest/gtest.h>
#include <thread>

#include "GuiTestSupport.h"
#include "GuiMouseSupport.h"
#include "gui/KvParameterAttachments.h"

using namespace kvz::guitest;

namespace
{
    const juce::String veloId = "zentra_row1_step5velo";
    const juce::String tieId = "zentra_row1_step3tie";
    const juce::String rootId = "zentra_row1_root";
    const juce::String speedId = "zentra_row1_seqspd";

    void fillItems (juce::ComboBox& box, int count)
    {
        for (int id = 1; id <= count; ++id)
            box.addItem (juce::String (id), id);
    }
}

// Every program write (actions, presets, state restore, transpose timer) goes through the
// parameter's plain setter: the controls must follow it as they follow host automation.
TEST (ParameterAttachments, ControlsFollowWritesThatDoNotNotifyTheHost)
{
    ProcessorFixture f;
    juce::Slider slider;
    juce::ToggleButton button;
    juce::ComboBox box;
    fillItems (box, 12);

    KvSliderAttachment sa (f.tree(), veloId, slider);
    KvButtonAttachment ba (f.tree(), tieId, button);
    KvComboBoxAttachment ca (f.tree(), rootId, box);

    EXPECT_NEAR (slider.getValue(), 0.79, 1e-6);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (box.getSelectedId(), 1);

    f.setRawSilently (veloId, 0.25f);
    f.setRawSilently (tieId, 1.0f);
    f.setRawSilently (rootId, 11.0f);

    EXPECT_NEAR (slider.getValue(), 0.25, 1e-6);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (box.getSelectedId(), 12) << "raw 11 (B) is item 12";
    EXPECT_EQ (box.getText(), "12");
}

// The host automates on its audio thread: the writer only raises a flag and the control takes
// the value later, on the message thread.
TEST (ParameterAttachments, WritesFromAnotherThreadArriveOnTheMessageThread)
{
    ProcessorFixture f;
    juce::Slider slider;
    KvSliderAttachment sa (f.tree(), veloId, slider);
    pumpMessages();

    for (const float value : { 0.125f, 0.5f, 0.875f })
    {
        std::thread other ([&] { f.parameter (veloId).setValueNotifyingHost (value); });
        other.join();
        EXPECT_NE (slider.getValue(), (double) value) << "a control must not be touched off the message thread";
        EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (slider.getValue() - value) < 1e-6; }))
            << "the control never showed " << value;
    }
}

TEST (ParameterAttachments, UserEditsReachTheHostInsideOneGestureAndOneUndoStep)
{
    ProcessorFixture f;
    juce::Slider slider;
    KvSliderAttachment sa (f.tree(), veloId, slider);
    HostNotificationRecorder host (f.parameter (veloId));

    // A drag by the mouse, with a pause in the middle: one gesture around several values, one
    // undo step.
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setBounds (0, 0, 200, 20);
    slider.setVelocityBasedMode (false);
    {
        MouseHand hand (slider);
        hand.press ({ 100.0f, 10.0f });
        hand.dragTo ({ 120.0f, 10.0f });
        runMessageLoopFor (200.0);
        hand.dragTo ({ 140.0f, 10.0f });
        hand.release();
    }
    ASSERT_GT (slider.getValue(), 0.6);

    const auto dragged = (float) slider.getValue();
    EXPECT_EQ (host.gestureStarts, 1);
    EXPECT_EQ (host.gestureDepth, 0);
    ASSERT_GE (host.values.size(), 2u);
    EXPECT_EQ (host.valuesInsideGesture, (int) host.values.size());
    EXPECT_NEAR (f.raw (veloId), dragged, 1e-6f);

    // A change outside a drag (keyboard, wheel without drag callbacks), a while later, is a
    // gesture and an undo step of its own.
    runMessageLoopFor (120.0);
    slider.setValue (0.1, juce::sendNotificationSync);
    EXPECT_EQ (host.gestureStarts, 2);
    EXPECT_EQ (host.valuesInsideGesture, (int) host.values.size());

    f.processor.undoSteps->undo();
    EXPECT_NEAR (f.raw (veloId), dragged, 1e-6f) << "the last edit is an undo step of its own";
    EXPECT_NEAR (slider.getValue(), dragged, 1e-6);
    f.processor.undoSteps->undo();
    EXPECT_NEAR (f.raw (veloId), 0.79f, 1e-6f) << "the whole drag is one step, its pause included";
}

// The swing knob reports its value only when the mouse lets go, after the drag has ended.
TEST (ParameterAttachments, ASliderThatReportsOnReleaseGivesOneGestureWithItsValue)
{
    ProcessorFixture f;
    juce::Slider slider;
    slider.setChangeNotificationOnlyOnRelease (true);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setBounds (0, 0, 200, 20);
    slider.setVelocityBasedMode (false);
    KvSliderAttachment sa (f.tree(), "zentra_swing_amount", slider);
    HostNotificationRecorder host (f.parameter ("zentra_swing_amount"));

    mouseDrag (slider, { 20.0f, 10.0f }, { { 80.0f, 10.0f }, { 150.0f, 10.0f } });
    pumpMessages();

    EXPECT_GT (f.raw ("zentra_swing_amount"), 0.5f);
    EXPECT_EQ (host.gestureStarts, 1);
    EXPECT_EQ (host.gestureDepth, 0);
    EXPECT_EQ (host.values.size(), 1u);
    EXPECT_EQ (host.valuesInsideGesture, 1);

    // A press that moves nothing gives the host nothing at all.
    mouseDrag (slider, { 150.0f, 10.0f }, {});
    pumpMessages();
    EXPECT_EQ (host.gestureStarts, 1);
}

// The host closes the window while the user still holds a knob.
TEST (ParameterAttachments, AControlGoingInTheMiddleOfADragEndsTheHostsGesture)
{
    ProcessorFixture f;
    HostNotificationRecorder host (f.parameter (veloId));
    float dragged = 0.0f;
    {
        juce::Slider slider;
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setBounds (0, 0, 200, 20);
        KvSliderAttachment sa (f.tree(), veloId, slider);
        MouseHand hand (slider);
        hand.press ({ 100.0f, 10.0f });
        hand.dragTo ({ 150.0f, 10.0f });
        ASSERT_EQ (host.gestureDepth, 1);
        dragged = f.raw (veloId);
    }
    EXPECT_EQ (host.gestureStarts, 1);
    EXPECT_EQ (host.gestureDepth, 0) << "the gesture is still open for the host";

    // And the undo steps go on closing after it: the window's next write is a step of its own.
    runMessageLoopFor (120.0);
    KvParamBase::setParameterValueNotifyingHost (f.processor.valueTreeState.get(), f.processor.parameterIDs.begin(),
                                                 f.processor.parameterIDs.indexOf (veloId), 0.2f);
    runMessageLoopFor (120.0);
    f.processor.undoSteps->undo();
    EXPECT_NEAR (f.raw (veloId), dragged, 1e-6f) << "only the write after the drag is undone";
}

TEST (ParameterAttachments, SliderTakesTheParameterRangeAndDefault)
{
    ProcessorFixture f;
    juce::Slider slider;
    slider.setRange (-5.0, 5.0);
    slider.setDoubleClickReturnValue (true, 3.0);
    KvSliderAttachment sa (f.tree(), "zentra_row1_tp", slider);

    EXPECT_DOUBLE_EQ (slider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 24.0);
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 12.0);
    EXPECT_DOUBLE_EQ (slider.getValue(), 12.0);
}

// A combo item stands for raw value id - 1 on every range; JUCE's own attachment maps by
// normalised position, which puts a 12-item menu on the 0..12 root range one item off.
TEST (ParameterAttachments, ComboItemIdIsRawValuePlusOne)
{
    struct Case { const char* id; int items; };
    for (auto c : { Case { "zentra_row1_root", 12 }, Case { "zentra_row1_scale", 23 },
                    Case { "zentra_row1_seqspd", 12 }, Case { "zentra_row1_seqstepsize", 15 },
                    Case { "zentra_midi_midich", 16 } })
    {
        SCOPED_TRACE (c.id);
        ProcessorFixture f;
        juce::ComboBox box;
        fillItems (box, c.items);
        KvComboBoxAttachment ca (f.tree(), c.id, box);

        for (int item = 1; item <= c.items; ++item)
        {
            box.setSelectedId (item, juce::sendNotificationSync);
            EXPECT_EQ (juce::roundToInt (f.raw (c.id)), item - 1) << "user chose item " << item;
        }

        for (int raw = 0; raw < c.items; ++raw)
        {
            f.setRawSilently (c.id, (float) raw);
            EXPECT_EQ (box.getSelectedId(), raw + 1) << "raw " << raw;
        }
    }
}

TEST (ParameterAttachments, ButtonClickSetsOneOrZeroInAGesture)
{
    ProcessorFixture f;
    juce::TextButton button;
    button.setClickingTogglesState (true);
    KvButtonAttachment ba (f.tree(), tieId, button);
    HostNotificationRecorder host (f.parameter (tieId));

    button.triggerClick();
    pumpMessages();
    EXPECT_EQ (f.raw (tieId), 1.0f);
    button.triggerClick();
    pumpMessages();
    EXPECT_EQ (f.raw (tieId), 0.0f);
    EXPECT_EQ (host.gestureStarts, 2);
    EXPECT_EQ (host.valuesInsideGesture, 2);

    // Lit exactly when the step plays it as tied: above 0.
    f.setRawSilently (tieId, 0.01f);
    EXPECT_TRUE (button.getToggleState());
    f.setRawSilently (tieId, 0.0f);
    EXPECT_FALSE (button.getToggleState());
    f.setRawSilently (tieId, 0.49f);
    EXPECT_TRUE (button.getToggleState());
}

TEST (ParameterAttachments, ControlOutlivingNothingDetachesCleanly)
{
    ProcessorFixture f;
    {
        juce::Slider slider;
        KvSliderAttachment sa (f.tree(), veloId, slider);
        std::thread other ([&] { f.parameter (veloId).setValueNotifyingHost (0.3f); });
        other.join();
    } // pending update cancelled with the attachment

    pumpMessages();
    f.setRawSilently (veloId, 0.4f);
    EXPECT_NEAR (f.raw (veloId), 0.4f, 1e-6f);
}
