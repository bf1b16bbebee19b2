#include "KvParameterAttachments.h"

namespace
{
    juce::RangedAudioParameter& findParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        auto* parameter = state.getParameter (id);
        // Every control is bound to an ID of the parameter table; anything else is a programming error.
        jassert (parameter != nullptr);
        return *parameter;
    }

    bool onMessageThread()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->isThisTheMessageThread();
    }
}

//==============================================================================
KvParameterAttachment::KvParameterAttachment (juce::AudioProcessorValueTreeState& s, const juce::String& id,
                                              std::function<void (float)> callback)
    : state (s), parameterID (id), parameter (findParameter (s, id)), onParameterChanged (std::move (callback))
{
    state.addParameterListener (parameterID, this);
}

KvParameterAttachment::~KvParameterAttachment()
{
    state.removeParameterListener (parameterID, this);
    cancelPendingUpdate();
}

void KvParameterAttachment::sendInitialUpdate()
{
    cancelPendingUpdate();
    handleAsyncUpdate();
}

void KvParameterAttachment::beginGesture()
{
    if (state.undoManager != nullptr)
        state.undoManager->beginNewTransaction();

    parameter.beginChangeGesture();
}

void KvParameterAttachment::setValueAsPartOfGesture (float rawValue)
{
    const auto normalised = parameter.convertTo0to1 (rawValue);

    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void KvParameterAttachment::endGesture()
{
    parameter.endChangeGesture();
}

void KvParameterAttachment::setValueAsCompleteGesture (float rawValue)
{
    if (parameter.getValue() == parameter.convertTo0to1 (rawValue))
        return;

    beginGesture();
    setValueAsPartOfGesture (rawValue);
    endGesture();
}

void KvParameterAttachment::parameterChanged (const juce::String&, float)
{
    if (onMessageThread())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void KvParameterAttachment::handleAsyncUpdate()
{
    // The parameter's own value, not the one handed to the listener: a later write from
    // another thread may have overtaken it.
    if (onParameterChanged != nullptr)
        onParameterChanged (parameter.convertFrom0to1 (parameter.getValue()));
}

//==============================================================================
KvSliderAttachment::KvSliderAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                        juce::Slider& s)
    : slider (s), attachment (state, parameterID, [this] (float v) { setValue (v); })
{
    auto& param = attachment.getParameter();
    slider.valueFromTextFunction = [&param] (const juce::String& text)
    {
        return (double) param.convertFrom0to1 (param.getValueForText (text));
    };
    slider.textFromValueFunction = [&param] (double value)
    {
        return param.getText (param.convertTo0to1 ((float) value), 0);
    };
    slider.setDoubleClickReturnValue (true, param.convertFrom0to1 (param.getDefaultValue()));

    const auto& range = param.getNormalisableRange();
    juce::NormalisableRange<double> sliderRange ((double) range.start, (double) range.end,
                                                 (double) range.interval, (double) range.skew,
                                                 range.symmetricSkew);
    slider.setNormalisableRange (sliderRange);

    attachment.sendInitialUpdate();
    slider.valueChanged();
    slider.addListener (this);
}

KvSliderAttachment::~KvSliderAttachment()
{
    slider.removeListener (this);
}

void KvSliderAttachment::setValue (float rawValue)
{
    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    slider.setValue (rawValue, juce::sendNotificationSync);
}

void KvSliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (ignoreCallbacks)
        return;

    // A change outside a drag (keyboard, a value set by code) is a gesture of its own.
    if (inGesture)
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
    else
        attachment.setValueAsCompleteGesture ((float) slider.getValue());
}

void KvSliderAttachment::sliderDragStarted (juce::Slider*)
{
    inGesture = true;
    attachment.beginGesture();
}

void KvSliderAttachment::sliderDragEnded (juce::Slider*)
{
    attachment.endGesture();
    inGesture = false;
}

//==============================================================================
KvComboBoxAttachment::KvComboBoxAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                            juce::ComboBox& c)
    : comboBox (c), attachment (state, parameterID, [this] (float v) { setValue (v); })
{
    attachment.sendInitialUpdate();
    comboBox.addListener (this);
}

KvComboBoxAttachment::~KvComboBoxAttachment()
{
    comboBox.removeListener (this);
}

void KvComboBoxAttachment::setValue (float rawValue)
{
    const auto id = itemIdForRawValue (rawValue);

    if (id == comboBox.getSelectedId())
        return;

    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    comboBox.setSelectedId (id, juce::sendNotificationSync);
}

void KvComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    const auto id = comboBox.getSelectedId();

    if (ignoreCallbacks || id == 0)
        return;

    attachment.setValueAsCompleteGesture (rawValueForItemId (id));
}

//==============================================================================
KvButtonAttachment::KvButtonAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                        juce::Button& b)
    : button (b), attachment (state, parameterID, [this] (float v) { setValue (v); })
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

KvButtonAttachment::~KvButtonAttachment()
{
    button.removeListener (this);
}

void KvButtonAttachment::setValue (float rawValue)
{
    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    button.setToggleState (rawValue >= 0.5f, juce::sendNotificationSync);
}

void KvButtonAttachment::buttonClicked (juce::Button*)
{
    if (ignoreCallbacks)
        return;

    attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
