#pragma once

#include "KvZENTRA_GuiCommon.h"

/**
    The set-all value box: a dark field reading "SetAll-" and a three-digit percentage over an
    invisible drag knob (component ID "setallknob") that reports each change to the editor,
    which writes it into the 16 steps of the set-all target.
*/
class GuiElement_SetAllNumbBox : public KvZENTRA_GuiCommon
{
public:
    explicit GuiElement_SetAllNumbBox (juce::Slider::Listener* sliderListener);
    ~GuiElement_SetAllNumbBox() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    /** The text shown for a knob value 0..1. */
    static juce::String textFor (double knobValue);

private:
    /** The percentage shown for a knob value. */
    static int shownNumberFor (double knobValue);

    std::unique_ptr<juce::Slider> valueKnob;
    std::unique_ptr<juce::Label> valueLabel;
    int lastShownValue = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiElement_SetAllNumbBox)
};
