#include "KvWholeValueSlider.h"

namespace
{
    // Smooth deltas that add up to a notch only up to rounding still make one step.
    constexpr float roundingAllowance = KvWholeValueSlider::notchDelta * 1.0e-3f;
}

int KvWholeValueSlider::wholeValueOf (double value)
{
    return juce::roundToInt (snapValue (value, notDragging));
}

int KvWholeValueSlider::stepsFor (const juce::MouseWheelDetails& wheel)
{
    // As JUCE reads a wheel: sideways scrolling counts when it is the larger part.
    auto amount = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (wheel.isReversed)
        amount = -amount;

    if (amount == 0.0f)
        return 0;

    if (! (wheel.isSmooth || wheel.isInertial))
    {
        gatheredDelta = 0.0f;
        return amount > 0.0f ? 1 : -1;
    }

    if (gatheredDelta * amount < 0.0f)
        gatheredDelta = 0.0f;

    gatheredDelta += amount;
    const auto steps = (int) ((gatheredDelta + (gatheredDelta > 0.0f ? roundingAllowance : -roundingAllowance)) / notchDelta);
    gatheredDelta -= (float) steps * notchDelta;
    return steps;
}

void KvWholeValueSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled() || ! isScrollWheelEnabled())
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    // JUCE may deliver one wheel event twice.
    if (e.eventTime == lastWheelTime || e.mods.isAnyMouseButtonDown() || getMaximum() <= getMinimum())
        return;

    lastWheelTime = e.eventTime;

    const auto steps = stepsFor (wheel);
    if (steps == 0)
        return;

    const auto shown = wholeValueOf (getValue());
    const auto target = juce::jlimit (wholeValueOf (getMinimum()), wholeValueOf (getMaximum()), shown + steps);

    // At an end (or beyond what the control shows, where the host may put it) nothing changes.
    if (target != shown)
        setValue (snapValue ((double) target, notDragging), juce::sendNotificationSync);
}
