#pragma once

#include "KvZENTRA_GuiCommon.h"
#include "KvParameterAttachments.h"

/**
    A step's value box for velocity, gate or probability: a short text ("V-100", "G-050%")
    over an invisible rotary drag control, twice the box's size and centred on it, that is
    bound to the step's parameter. The outline lightens while the mouse is over the box.
*/
class GuiElement_NumbBox : public KvZENTRA_GuiCommon
{
public:
    enum Kind { velocity = 0, gate = 1, probability = 2 };

    GuiElement_NumbBox (int kind, int stepNumber, juce::AudioProcessorValueTreeState& state);
    ~GuiElement_NumbBox() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void handleAsyncUpdate() override;

    /** The text a box of the kind shows for a value 0..1. */
    static juce::String textFor (int kind, double value);

    std::unique_ptr<juce::Slider> numbKnob;
    std::unique_ptr<juce::Label> numbLabel;
    std::unique_ptr<KvSliderAttachment> numbKnobAttachment;
    const int boxKind;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiElement_NumbBox)
};
