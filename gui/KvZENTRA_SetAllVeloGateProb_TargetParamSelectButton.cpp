/*
 * Builds four radio buttons, "-", "V", "G" and "P", that take no mouse input, under a slider of
 * full size that reports to the given listener. The listener also gets one call with the slider's
 * starting value while the selector is built. A 100 ms timer posts an async update, which cuts the
 * slider's value to a whole number. When that number differs from the last one shown, the update
 * turns on the matching button, and the shared radio group turns the others off.
 */
#include "KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton.h"
#include "core/KvWholeValue.h"
#include "KvLayoutFractions.h"

using KvLayoutFractions::rounded;

namespace
{
    const char* const buttonTexts[KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton::numTargets] = { "-", "V", "G", "P" };
    // One radio group for all four buttons means turning one on turns the other three off.
    constexpr int radioGroup = 2000;

    // Single-precision constants, as the slider has always stored them.
    constexpr float sliderTop = 4.01f;
    constexpr float sliderInterval = 0.01f;
    constexpr float snappedTargets[] = { 0.0f, 1.01f, 2.01f, 3.01f };

    constexpr float buttonWidth = 0.25f;
    constexpr juce::uint32 backgroundColour = 0xff303030;
    constexpr int refreshIntervalMs = 100;
}

KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton::SnapSlider::~SnapSlider() = default;

// For example, 1.5 fails the test t = 0 (1.5 < 1) and passes t = 1 (1.5 < 2), so it gives 1.01. A
// value of -0.3 gives 0, and 3.7 or 4.01 gives 3.01.
double KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton::SnapSlider::snapTarget (double attemptedValue) noexcept
{
    for (int t = 0; t < numTargets - 1; ++t)
        if (attemptedValue < (double) (t + 1))
            return (double) snappedTargets[t];

    return (double) snappedTargets[numTargets - 1];
}

KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton::KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton (
    juce::Slider::Listener* sliderListener)
{
    for (int i = 0; i < numTargets; ++i)
    {
        auto* button = targetButtons.add (new juce::TextButton ("Target Button"));
        button->setLookAndFeel (&flatButton2Laf);
        button->setRadioGroupId (radioGroup);
        button->setButtonText (buttonTexts[i]);
        button->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (button);
    }

    // The slider is added after the buttons, so it lies in front of them and receives the presses
    // the buttons let through.
    targetSlider = std::make_unique<SnapSlider> (targetButtons);
    targetSlider->setName ("multiButtonSlider");
    if (sliderListener != nullptr)
        targetSlider->addListener (sliderListener);
    targetSlider->setComponentID ("setalltarget");
    targetSlider->setSliderStyle (juce::Slider::LinearHorizontal);
    targetSlider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // A 0.01 step up to 4.01 keeps each snapped value 0, 1.01, 2.01 and 3.01 on the slider's grid.
    targetSlider->setRange (0.0, (double) sliderTop, (double) sliderInterval);
    targetSlider->setLookAndFeel (&ctrlSliderLaf);
    addAndMakeVisible (*targetSlider);

    // The editor keeps its target from an earlier window; this one starts at "-".
    if (sliderListener != nullptr)
        sliderListener->sliderValueChanged (targetSlider.get());

    setOpaque (true);
    startTimer (refreshIntervalMs);
}

KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton::~KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton()
{
    stopTimer();
    targetButtons.clear();
    targetSlider.reset();
}

void KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton::resized()
{
    const auto w = getWidth();

    for (int i = 0; i < numTargets; ++i)
        targetButtons[i]->setBounds (rounded ((float) i * buttonWidth, w), 0, rounded (buttonWidth, w), getHeight());

    targetSlider->setBounds (getLocalBounds());
}

void KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton::timerCallback()
{
    // Cancelling first means at most one update is ever pending, however many ticks arrive.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton::handleAsyncUpdate()
{
    if (targetSlider == nullptr)
        return;

    const auto t = KvWholeValue::of (targetSlider->getValue());

    // lastShownTarget starts at -1, so the first value read always passes this check.
    if (t == lastShownTarget)
        return;

    lastShownTarget = t;

    // Only whole values 0 to 3 light a button. The radio group turns the rest off, and
    // dontSendNotification keeps the change from firing button callbacks.
    if (juce::isPositiveAndBelow (t, numTargets) && ! targetButtons[t]->getToggleState())
        targetButtons[t]->setToggleState (true, juce::dontSendNotification);
}
