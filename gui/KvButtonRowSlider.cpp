/*
 * Snaps the slider to the button under the pointer during an absolute drag. mouseDown and
 * mouseDrag store the pointer's x in the parent's coordinates only for the base call, and
 * snapValue reads it from inside that call.
 */
#include "KvButtonRowSlider.h"

KvButtonRowSlider::KvButtonRowSlider (const juce::OwnedArray<juce::TextButton>& buttonsShown)
    : buttons (buttonsShown)
{
    // It draws nothing: hovering it need not repaint the buttons it covers.
    setRepaintsOnMouseActivity (false);
}

KvButtonRowSlider::~KvButtonRowSlider() = default;

void KvButtonRowSlider::pointAt (const juce::MouseEvent& e)
{
    pointerX = e.position.x + (float) getX();
}

void KvButtonRowSlider::mouseDown (const juce::MouseEvent& e)
{
    pointAt (e);
    juce::Slider::mouseDown (e);
    pointerX.reset();
}

void KvButtonRowSlider::mouseDrag (const juce::MouseEvent& e)
{
    pointAt (e);
    juce::Slider::mouseDrag (e);
    pointerX.reset();
}

double KvButtonRowSlider::snapValue (double attemptedValue, DragMode mode)
{
    if (mode == absoluteDrag && pointerX.has_value() && ! buttons.isEmpty())
        return valueForButton (buttonIndexAt (*pointerX));

    return snapAttemptedValue (attemptedValue);
}

int KvButtonRowSlider::buttonIndexAt (float parentX) const
{
    // Later buttons lie above earlier ones where they overlap.
    int index = 0;

    // Keeps the last button whose left edge is at or left of x: with buttons at 0, 30 and 60, x =
    // 45 gives 1, and x left of all gives 0.
    for (int i = 0; i < buttons.size(); ++i)
        if ((float) buttons.getUnchecked (i)->getX() <= parentX)
            index = i;

    return index;
}
