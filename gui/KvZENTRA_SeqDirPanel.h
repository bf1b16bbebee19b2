#pragma once

#include "KvButtonRowSlider.h"
#include "KvParameterAttachments.h"
#include "KvZENTRA_GuiCommon.h"

/**
    The direction selector of the row control bar: six buttons that only show the row's
    direction, over an invisible slider bound to "zentra_row1_seqdir". The buttons let the mouse
    through, so the slider takes every press, drag, wheel move and double-click; the lit button
    follows the slider's value through a 100 ms refresh.
*/
class KvZENTRA_SeqDirPanel : public KvZENTRA_GuiCommon
{
public:
    explicit KvZENTRA_SeqDirPanel (juce::AudioProcessorValueTreeState& state);
    ~KvZENTRA_SeqDirPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    /** Pointer presses pick the button under the pointer, a wheel notch the next direction;
        values set by code snap down to 0..5. */
    class SnapSlider : public KvButtonRowSlider
    {
    public:
        using KvButtonRowSlider::KvButtonRowSlider;
        ~SnapSlider() override;

        /** Floors the attempted value to a direction 0..5. */
        static double snapDirection (double attemptedValue) noexcept;

    protected:
        double valueForButton (int index) const override         { return (double) index; }
        double snapAttemptedValue (double attemptedValue) const override { return snapDirection (attemptedValue); }
    };

    static constexpr int numDirections = 6;

private:
    std::unique_ptr<SnapSlider> dirSlider;
    std::unique_ptr<KvSliderAttachment> dirSliderAttachment;
    juce::OwnedArray<juce::TextButton> dirButtons;
    int shownDirection = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_SeqDirPanel)
};
