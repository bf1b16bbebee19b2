#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "core/KvWholeValue.h"
#include "core/ParameterTable.h"
#include <atomic>

class KvUndoSteps;

/**
    Binds one control to one parameter of the tree, both ways.

    JUCE's own attachments listen to the parameter's host notifications, so they miss values set
    without notifying the host (randomise, clear, set-all, init, presets, state restore, the
    transpose writer). These listen to the tree instead, which hears every write: on the message
    thread the control follows at once. A write from any other thread (the host automating on
    its audio thread) only raises a flag, which a shared timer of the window reads: no lock, no
    system call and no allocation on the writer's side.

    A user edit is one undo edit and reaches the host inside one change gesture; a gesture still
    open when the attachment goes (the window closed during a drag) is ended then. A drag cut
    off by a hidden window ends through KvLostReleaseGuard, which hands the slider its release.
*/
class KvParameterAttachment : private juce::AudioProcessorValueTreeState::Listener
{
public:
    /** onParameterChanged receives the raw (unnormalised) value, always on the message thread. */
    KvParameterAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                           std::function<void (float)> onParameterChanged);
    ~KvParameterAttachment() override;

    /** Shows the parameter's current value on the control. */
    void sendInitialUpdate();

    /** Opens the gesture unless it is open already. */
    void beginGesture();
    void setValueAsPartOfGesture (float rawValue);
    /** Ends the gesture if one is open. */
    void endGesture();
    void setValueAsCompleteGesture (float rawValue);

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

private:
    /** The shared timer that brings writes from other threads to the controls. */
    class PendingUpdates;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void showParameterValue();

    juce::AudioProcessorValueTreeState& state;
    const juce::String parameterID;
    juce::RangedAudioParameter& parameter;
    std::function<void (float)> onParameterChanged;
    KvUndoSteps* const undoSteps;
    std::shared_ptr<PendingUpdates> pendingUpdates;
    std::atomic<bool> updatePending { false };
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE (KvParameterAttachment)
};

/** A slider on a parameter: takes the parameter's range, text conversion and default
    (double-click), and wraps each drag in one gesture, opened by the drag's first value. A
    slider that reports its value only on release gives one gesture with that value. */
class KvSliderAttachment : private juce::Slider::Listener
{
public:
    KvSliderAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Slider& slider);
    ~KvSliderAttachment() override;

private:
    void setValue (float rawValue);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    KvParameterAttachment attachment;
    bool ignoreCallbacks = false;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE (KvSliderAttachment)
};

/** A combo box on a whole-numbered parameter: item id k stands for the raw value k - 1,
    whatever the parameter's range (a 12-item menu may sit on a 0..12 range). */
class KvComboBoxAttachment : private juce::ComboBox::Listener
{
public:
    KvComboBoxAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::ComboBox& comboBox);
    ~KvComboBoxAttachment() override;

    static int itemIdForRawValue (float rawValue) noexcept   { return KvWholeValue::of (rawValue) + 1; }
    static float rawValueForItemId (int itemId) noexcept     { return (float) (itemId - 1); }

private:
    void setValue (float rawValue);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    KvParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (KvComboBoxAttachment)
};

/** A toggle button on a switch parameter, lit exactly when the switch plays as on (the table's
    reading of that parameter); a click sets 1 or 0. */
class KvButtonAttachment : private juce::Button::Listener
{
public:
    KvButtonAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Button& button);
    ~KvButtonAttachment() override;

private:
    void setValue (float rawValue);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    ParamValueKind valueKind = ParamValueKind::onOff;
    KvParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (KvButtonAttachment)
};
