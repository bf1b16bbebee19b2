#pragma once

#include "KvButtonRowSlider.h"
#include "KvZENTRA_GuiCommon.h"

/**
    The set-all target selector: four display buttons "-", "V", "G", "P" under an invisible
    slider (component ID "setalltarget") that reports to the editor. The editor's set-all
    target is the slider's value cut to a whole number: 0 none, 1 velocity, 2 gate, 3 probability.

    The slider starts at 0 in every new window, and the editor is told so when the selector is
    built: the processor keeps the target across windows, and a target the selector does not
    show must not receive the value box's writes.
*/
class KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton : public KvZENTRA_GuiCommon
{
public:
    explicit KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton (juce::Slider::Listener* sliderListener);
    ~KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    /** A press picks the button under the pointer, a wheel notch the next target; values set
        by code snap to 0, 1.01, 2.01 or 3.01. */
    class SnapSlider : public KvButtonRowSlider
    {
    public:
        using KvButtonRowSlider::KvButtonRowSlider;
        ~SnapSlider() override;

        /** 0 below 1, then 1.01, 2.01 and 3.01 from 1, 2 and 3 up: the whole part survives the
            slider's 0.01 interval, where a plain 1.0 would come out as 0.99999998. */
        static double snapTarget (double attemptedValue) noexcept;

    protected:
        double valueForButton (int index) const override                { return snapTarget ((double) index); }
        double snapAttemptedValue (double attemptedValue) const override { return snapTarget (attemptedValue); }
    };

    static constexpr int numTargets = 4;

private:
    std::unique_ptr<SnapSlider> targetSlider;
    juce::OwnedArray<juce::TextButton> targetButtons;
    int lastShownTarget = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton)
};
