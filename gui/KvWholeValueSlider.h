#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A slider that stands for whole values: its subclass's snapValue maps any value to the one
    it keeps, and one wheel notch moves it to the next whole value up or down, stopping at the
    ends.

    JUCE moves a slider by 15 % of a notch's delta times the range and leaves the rest to
    snapValue; a snap that rounds down swallows every notch upward, and a coarse one every
    notch both ways. Here the wheel counts notches instead. An event of a notched wheel is one
    step, whatever its delta; the small deltas of smooth scrolling add up, one step per notch's
    worth, and turning back drops the part of a notch gathered the other way.
*/
class KvWholeValueSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** The whole value a slider value stands for: the one its snap keeps, rounded. */
    int wholeValueOf (double value);

    /** The delta JUCE reports for one notch of a mouse wheel on Linux (a Button4 or Button5
        press); smooth scrolling moves one step per this much. */
    static constexpr float notchDelta = 50.0f / 256.0f;

private:
    int stepsFor (const juce::MouseWheelDetails&);

    float gatheredDelta = 0.0f;
    juce::Time lastWheelTime;
};
