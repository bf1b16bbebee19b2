#pragma once

#include "KvWholeValueSlider.h"
#include <optional>

/**
    The invisible slider of a row of display buttons (direction, set-all target).

    A press or drag picks the button drawn under the pointer: JUCE's own mapping runs from the
    thumb indent to the far indent, which lies apart from the button columns, so clicking one
    button used to select its neighbour. A wheel notch moves to the next button; values set by
    code keep the subclass's snap of the attempted value.
*/
class KvButtonRowSlider : public KvWholeValueSlider
{
public:
    /** The buttons lie in the slider's parent, over or under it; they must outlive the slider's use. */
    explicit KvButtonRowSlider (const juce::OwnedArray<juce::TextButton>& buttonsShown);
    ~KvButtonRowSlider() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    double snapValue (double attemptedValue, DragMode) override;

    /** The button drawn under a horizontal position in the parent's coordinates: the topmost
        one whose left edge lies at or left of it; left of every button, the first. */
    int buttonIndexAt (float parentX) const;

protected:
    /** The value a press on button index gives. */
    virtual double valueForButton (int index) const = 0;

    /** The value any other input (wheel, code) takes. */
    virtual double snapAttemptedValue (double attemptedValue) const = 0;

private:
    void pointAt (const juce::MouseEvent&);

    const juce::OwnedArray<juce::TextButton>& buttons;
    std::optional<float> pointerX;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvButtonRowSlider)
};
