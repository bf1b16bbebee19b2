#include "KvZENTRA_GuiElement_MultiButton.h"

namespace
{
    // Upper bounds of the settings 0..3, as single-precision numbers: a proposal below
    // threshold k snaps to k; anything from the last one up snaps to 4.
    constexpr float snapThresholds[] = { 0.12f, 1.66f, 2.49f, 3.64f };
}

double KvZENTRA_GuiElement_MultiButton::SnapSlider::snapValue (double attemptedValue, DragMode)
{
    for (int setting = 0; setting < (int) std::size (snapThresholds); ++setting)
        if (attemptedValue < (double) snapThresholds[setting])
            return (double) setting;

    return (double) std::size (snapThresholds);
}

//==============================================================================
KvZENTRA_GuiElement_MultiButton::KvZENTRA_GuiElement_MultiButton (int k, juce::AudioProcessorValueTreeState& state,
                                                                  juce::Value sharedGuiWidth)
{
    guiWidth.referTo (sharedGuiWidth);

    octSlider = std::make_unique<SnapSlider> ("multiButtonSlider");
    octSlider->setSliderStyle (juce::Slider::LinearHorizontal);
    octSlider->setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    octSlider->setTooltip ("Step Octave");
    octSlider->setLookAndFeel (&octSliderLaf);
    addAndMakeVisible (*octSlider);

    octSliderAttachment = std::make_unique<KvSliderAttachment> (state, "zentra_row1_step" + juce::String (k) + "oct", *octSlider);

    setOpaque (true);
}

KvZENTRA_GuiElement_MultiButton::~KvZENTRA_GuiElement_MultiButton()
{
    octSliderAttachment.reset();
    octSlider.reset();
    guiWidth.referTo (juce::Value());
}

void KvZENTRA_GuiElement_MultiButton::paint (juce::Graphics& g)
{
    g.fillAll (elementBackgroundColour);
}

void KvZENTRA_GuiElement_MultiButton::resized()
{
    constexpr double widestWindow = 1.0e5;
    const int width = (int) (float) juce::jlimit (0.0, widestWindow, guiWidth.toString().getDoubleValue());

    // A window of no width has no strip: a zero scale would leave the slider without an inverse transform.
    octSlider->setTransform ({});
    octSlider->setBounds (0, 0, width > 0 ? designWidth : 0, width > 0 ? designHeight : 0);
    if (width > 0)
        octSlider->setTransform (juce::AffineTransform::scale ((float) width / referenceWidth));
}
