#include "KvParameterAttachments.h"
#include "core/KvWholeValue.h"

#include "core/KvParamBase.h"

namespace
{
    // How often values written on other threads reach the controls.
    constexpr int pendingUpdateIntervalMs = 20;

    juce::RangedAudioParameter& findParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        auto* parameter = state.getParameter (id);
        // Every control is bound to an ID of the parameter table; anything else is a programming error.
        jassert (parameter != nullptr);
        return *parameter;
    }

    KvUndoSteps* findUndoSteps (juce::AudioProcessorValueTreeState& state)
    {
        auto* owner = dynamic_cast<KvParamBase*> (&state.processor);
        return owner != nullptr ? owner->undoSteps.get() : nullptr;
    }
}

//==============================================================================
/** One timer for every attachment of every open window, message thread only; writers on other
    threads touch nothing but two atomic flags. */
class KvParameterAttachment::PendingUpdates : private juce::Timer
{
public:
    static std::shared_ptr<PendingUpdates> getShared()
    {
        static std::weak_ptr<PendingUpdates> shared;
        auto instance = shared.lock();

        if (instance == nullptr)
        {
            instance = std::make_shared<PendingUpdates>();
            shared = instance;
        }

        return instance;
    }

    ~PendingUpdates() override   { stopTimer(); }

    void add (KvParameterAttachment& a)
    {
        attachments.add (&a);
        if (! isTimerRunning())
            startTimer (pendingUpdateIntervalMs);
    }

    void remove (KvParameterAttachment& a)
    {
        attachments.removeFirstMatchingValue (&a);
        if (attachments.isEmpty())
            stopTimer();
    }

    /** Any thread. */
    void notePending() noexcept   { anyPending.store (true, std::memory_order_release); }

private:
    void timerCallback() override
    {
        if (! anyPending.exchange (false, std::memory_order_acq_rel))
            return;

        for (int i = 0; i < attachments.size(); ++i)
            if (auto* a = attachments[i]; a->updatePending.exchange (false, std::memory_order_acq_rel))
                a->showParameterValue();
    }

    juce::Array<KvParameterAttachment*> attachments;
    std::atomic<bool> anyPending { false };
};

//==============================================================================
KvParameterAttachment::KvParameterAttachment (juce::AudioProcessorValueTreeState& s, const juce::String& id,
                                              std::function<void (float)> callback)
    : state (s), parameterID (id), parameter (findParameter (s, id)), onParameterChanged (std::move (callback)),
      undoSteps (findUndoSteps (s)), pendingUpdates (PendingUpdates::getShared())
{
    pendingUpdates->add (*this);
    state.addParameterListener (parameterID, this);
}

KvParameterAttachment::~KvParameterAttachment()
{
    state.removeParameterListener (parameterID, this);
    pendingUpdates->remove (*this);
    endGesture();
}

void KvParameterAttachment::sendInitialUpdate()
{
    updatePending = false;
    showParameterValue();
}

void KvParameterAttachment::beginGesture()
{
    if (gestureOpen)
        return;

    gestureOpen = true;

    if (undoSteps != nullptr)
        undoSteps->beginEdit();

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
    if (! gestureOpen)
        return;

    gestureOpen = false;
    parameter.endChangeGesture();

    if (undoSteps != nullptr)
        undoSteps->endEdit();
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
    // Not MessageManager::isThisTheMessageThread(), which takes a mutex. The message thread is
    // asked anew each time: a plug-in's JUCE moves it to the host's thread when the host lends
    // its run loop, and the id of a thread that has ended may come back for another one.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && juce::Thread::getCurrentThreadId() == mm->getCurrentMessageThread())
    {
        updatePending.store (false, std::memory_order_relaxed);
        showParameterValue();
    }
    else
    {
        updatePending.store (true, std::memory_order_release);
        pendingUpdates->notePending();
    }
}

void KvParameterAttachment::showParameterValue()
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

    // A change outside a drag (keyboard, a value set by code, the value a slider reports only
    // on release) is a gesture of its own.
    if (dragging)
    {
        attachment.beginGesture();
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
    }
    else
    {
        attachment.setValueAsCompleteGesture ((float) slider.getValue());
    }
}

// The gesture opens with the drag's first value: a press that moves nothing, or a slider that
// reports its value only after the drag, gives the host no empty gesture.
void KvSliderAttachment::sliderDragStarted (juce::Slider*)
{
    dragging = true;
}

void KvSliderAttachment::sliderDragEnded (juce::Slider*)
{
    dragging = false;
    attachment.endGesture();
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
    if (auto* base = dynamic_cast<KvParamBase*> (&state.processor); base != nullptr && base->parameterTable != nullptr)
    {
        const auto& table = *base->parameterTable;
        const auto index = table.paramIDs.indexOf (parameterID);
        if (index >= 0)
            valueKind = table.paramValueKinds[index];
    }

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
    button.setToggleState (isSwitchOn (valueKind, rawValue), juce::sendNotificationSync);
}

void KvButtonAttachment::buttonClicked (juce::Button*)
{
    if (ignoreCallbacks)
        return;

    attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
