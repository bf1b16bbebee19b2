/*
 * Shows the set-all value as "SetAll-" and a percentage on a label, with an invisible knob below
 * that is twice the box's size. Knob changes go to the listener passed in, not to the box. For
 * that reason a 30 ms timer requests an async update, and handleAsyncUpdate rewrites the label
 * only when the shown percentage differs from the last one written. The knob's mouse events
 * recolour the label's outline on hover.
 */
#include "GuiElement_SetAllNumbBox.h"

namespace
{
    // Single-precision constants widened, as the knob has always stored them.
    constexpr float knobInterval = 0.01f;
    constexpr float startAngle = juce::MathConstants<float>::pi;
    constexpr float endAngle = 3.0f * juce::MathConstants<float>::pi;
    // A knob value of 0.5 gives 50.005, which rounds to 50 and shows as "SetAll-050"; 1.0 gives
    // 100.01, which shows as "SetAll-100".
    constexpr double percentScale = (double) 100.01f;

    const juce::String textPrefix = "SetAll-";
    constexpr int digits = 3;

    constexpr juce::uint32 labelBackground = 0xff353535;
    constexpr juce::uint32 labelText = 0xffd4d4d4;
    constexpr juce::uint32 boxBackground = 0xff393939;
    constexpr float hoverBrightening = 0.99f;
    constexpr float labelMinimumHorizontalScale = 0.1f;
    // About 33 checks a second.
    constexpr int refreshIntervalMs = 30;
}

GuiElement_SetAllNumbBox::GuiElement_SetAllNumbBox (juce::Slider::Listener* sliderListener)
{
    valueKnob = std::make_unique<juce::Slider> ("numbbox");
    valueKnob->setLookAndFeel (&ctrlSliderLaf);
    // With a null listener the knob still moves, but no one hears about its changes.
    if (sliderListener != nullptr)
        valueKnob->addListener (sliderListener);
    valueKnob->addMouseListener (this, false);
    valueKnob->setComponentID ("setallknob");
    // Steps of 0.01 over 0..1, about one shown percent each.
    valueKnob->setRange (0.0, 1.0, (double) knobInterval);
    // Stops at both ends: a rotary drag that runs on would wrap 100 round to 0.
    valueKnob->setRotaryParameters (startAngle, endAngle, true);
    valueKnob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    valueKnob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    valueKnob->setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    valueKnob->setRepaintsOnMouseActivity (false);   // invisible: the hover shows on the label
    valueKnob->setAlpha (0.0f);                      // and never drawn, not even in transparent colours
    addAndMakeVisible (*valueKnob);

    valueLabel = std::make_unique<juce::Label> ("Numb Label", juce::String());
    valueLabel->setJustificationType (juce::Justification::centred);
    valueLabel->setColour (juce::Label::backgroundColourId, juce::Colour (labelBackground));
    valueLabel->setColour (juce::Label::outlineColourId, numbBoxOutlineColour);
    valueLabel->setColour (juce::Label::textColourId, juce::Colour (labelText));
    valueLabel->setInterceptsMouseClicks (false, false);
    valueLabel->setEditable (false, false, false);
    // Lets the label squeeze its text to a tenth of its width before cutting it short.
    valueLabel->setMinimumHorizontalScale (labelMinimumHorizontalScale);
    valueLabel->setLookAndFeel (&numbBox2Laf);
    addAndMakeVisible (*valueLabel);

    // The first update fills the label straight away, and the timer catches later changes the box
    // is not told about.
    triggerAsyncUpdate();
    startTimer (refreshIntervalMs);
    setOpaque (true);
}

GuiElement_SetAllNumbBox::~GuiElement_SetAllNumbBox()
{
    // The timer stops first, so no new refresh is requested while the parts are being destroyed.
    stopTimer();
    valueLabel.reset();

    if (valueKnob != nullptr)
        valueKnob->removeMouseListener (this);

    valueKnob.reset();
}

int GuiElement_SetAllNumbBox::shownNumberFor (double knobValue)
{
    return juce::roundToInt (knobValue * percentScale);
}

juce::String GuiElement_SetAllNumbBox::textFor (double knobValue)
{
    return textPrefix + juce::String (shownNumberFor (knobValue)).paddedLeft ('0', digits);
}

void GuiElement_SetAllNumbBox::mouseEnter (const juce::MouseEvent&)
{
    if (valueLabel != nullptr)
        valueLabel->setColour (juce::Label::outlineColourId, numbBoxOutlineColour.brighter (hoverBrightening));
}

void GuiElement_SetAllNumbBox::mouseExit (const juce::MouseEvent&)
{
    if (valueLabel != nullptr)
        valueLabel->setColour (juce::Label::outlineColourId, numbBoxOutlineColour);
}

void GuiElement_SetAllNumbBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (boxBackground));
}

void GuiElement_SetAllNumbBox::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    valueLabel->setBounds (0, 0, w, h);
    // As in the step boxes, the knob reaches half a box beyond each edge and is centred on the
    // box.
    valueKnob->setBounds (-(w / 2), -(h / 2), 2 * w, 2 * h);
}

void GuiElement_SetAllNumbBox::timerCallback()
{
    // Cancel then trigger keeps at most one refresh pending.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void GuiElement_SetAllNumbBox::handleAsyncUpdate()
{
    if (valueKnob == nullptr)
        return;

    const auto n = shownNumberFor (valueKnob->getValue());

    // lastShownValue starts at -1, which no value in 0..1 can produce, so the first update always
    // writes the text; after that, unchanged values skip setText.
    if (n == lastShownValue)
        return;

    lastShownValue = n;
    valueLabel->setText (textFor (valueKnob->getValue()), juce::dontSendNotification);
}
