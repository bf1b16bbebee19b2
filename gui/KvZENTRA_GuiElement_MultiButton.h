#pragma once

#include "KvZENTRA_GuiCommon.h"
#include "KvParameterAttachments.h"

/**
    A step's octave selector: five cells for the settings 0..4, bound to the step's octave
    parameter. Clicks and drags snap to whole settings; values from the host stay as they are.
    The 49 x 14 strip sits at the selector's top-left corner, scaled with the window width.
*/
class KvZENTRA_GuiElement_MultiButton : public KvZENTRA_GuiCommon
{
public:
    /** The selector's slider: every value a click or drag proposes snaps to a setting; a wheel
        notch moves to the next setting. */
    class SnapSlider : public KvWholeValueSlider
    {
    public:
        using KvWholeValueSlider::KvWholeValueSlider;
        double snapValue (double attemptedValue, DragMode) override;
    };

    static constexpr int designWidth = 49;
    static constexpr int designHeight = 14;

    KvZENTRA_GuiElement_MultiButton (int stepNumber, juce::AudioProcessorValueTreeState& state, juce::Value guiWidth);
    ~KvZENTRA_GuiElement_MultiButton() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override {}
    void handleAsyncUpdate() override {}

    std::unique_ptr<SnapSlider> octSlider;
    std::unique_ptr<KvSliderAttachment> octSliderAttachment;

private:
    juce::Value guiWidth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_GuiElement_MultiButton)
};
