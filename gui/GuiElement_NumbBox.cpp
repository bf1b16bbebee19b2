/*
 * Shows a step's velocity, gate or probability as text on a label and lets the user change it by
 * dragging a transparent slider beneath. The slider covers the box twice over and is tied to the
 * step's parameter through a KvSliderAttachment. Slider changes reach the label only through an
 * async update, so several changes before the message loop runs produce one text refresh. textFor
 * takes the prefix, scale and suffix from the kind's row in a table. Mouse enter and exit recolour
 * the outline.
 */
#include "GuiElement_NumbBox.h"
#include "core/KvZENT_SeqEngine.h"

namespace
{
    // One row per box kind: the parameter ID ending, the tooltip, and the label's prefix, the
    // scale from 0..1 to the shown number, and the suffix.
    struct KindInfo
    {
        const char* parameterSuffix;
        const char* tooltip;
        const char* prefix;
        double scale;
        const char* suffix;
    };

    constexpr KindInfo kinds[] = {
        { "velo", "Velocity Level", "V-", 127.0, "" },
        { "gate", "Gate Ratio", "G-", 100.0, "%" },
        { "prob", "Probability", "P-", 100.0, "%" },
    };
    // Index of the probability row; textFor compares row addresses against it to pick
    // probabilityPercent instead of rounding.
    constexpr int probabilityKind = 2;

    const KindInfo& infoFor (int kind) noexcept
    {
        // Out-of-range kinds are clamped, so -1 gets the velocity row and 5 gets the probability
        // row.
        return kinds[juce::jlimit (0, (int) std::size (kinds) - 1, kind)];
    }

    // sliderValueChanged only reacts to a slider with this ID.
    const juce::String knobID { "ctrlknob" };
    constexpr int digits = 3;
    constexpr float knobStartAngle = juce::MathConstants<float>::pi;
    constexpr float knobEndAngle = juce::MathConstants<float>::pi * 3.0f;
    const juce::Colour invisible { 0x00ffffff };
    const juce::Colour labelTextColour { 0xffdddddd };
    constexpr float hoverBrightening = 0.99f;
}

GuiElement_NumbBox::GuiElement_NumbBox (int kind, int k, juce::AudioProcessorValueTreeState& state)
    : boxKind (kind)
{
    const auto& info = infoFor (kind);

    numbKnob = std::make_unique<juce::Slider> ("numbbox");
    numbKnob->addListener (this);
    numbKnob->addMouseListener (this, false);
    numbKnob->setComponentID (knobID);

    numbKnob->setVelocityBasedMode (true);
    numbKnob->setVelocityModeParameters (1.0, 1, 0.0, true);
    // Stopping at the ends: JUCE wraps a drag past the end of a rotary slider round to the
    // other end unless it stops there, and a velocity of 0 would silence the step.
    numbKnob->setRotaryParameters (knobStartAngle, knobEndAngle, true);
    numbKnob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    numbKnob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    for (auto id : { juce::Slider::rotarySliderOutlineColourId, juce::Slider::rotarySliderFillColourId,
                     juce::Slider::textBoxTextColourId })
        numbKnob->setColour (id, invisible);
    numbKnob->setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    numbKnob->setAlpha (0.0f);   // never drawn at all: its transparent paths cost a third of the row panel's paint

    numbKnob->setTooltip (info.tooltip);
    // For step 3 of the gate kind this gives "zentra_row1_step3gate".
    const auto parameterID = "zentra_row1_step" + juce::String (k) + info.parameterSuffix;
    addAndMakeVisible (*numbKnob);

    numbKnobAttachment = std::make_unique<KvSliderAttachment> (state, parameterID, *numbKnob);

    numbLabel = std::make_unique<juce::Label> ("Numb Label", juce::String());
    numbLabel->setJustificationType (juce::Justification::centred);
    numbLabel->setColour (juce::Label::backgroundColourId, elementBackgroundColour);
    numbLabel->setColour (juce::Label::outlineColourId, numbBoxOutlineColour);
    numbLabel->setColour (juce::Label::textColourId, labelTextColour);
    // The label lies above the knob, which was added first; letting clicks through is what lets
    // the knob get the drags.
    numbLabel->setInterceptsMouseClicks (false, false);
    numbLabel->setEditable (false, false, false);
    numbLabel->setLookAndFeel (&numbBoxLaf);
    addAndMakeVisible (*numbLabel);

    // The label starts empty; this fills it from the knob value the attachment has set.
    triggerAsyncUpdate();
    setOpaque (true);
}

GuiElement_NumbBox::~GuiElement_NumbBox()
{
    // The attachment goes first, while the slider it refers to still exists, and this box stops
    // listening to the knob before the knob is freed.
    numbKnobAttachment.reset();
    numbLabel.reset();
    if (numbKnob != nullptr)
        numbKnob->removeMouseListener (this);
    numbKnob.reset();
}

juce::String GuiElement_NumbBox::textFor (int kind, double value)
{
    const auto& info = infoFor (kind);

    // The probability box shows the percentage the step plays with, which is cut, not rounded.
    const int n = &info == &kinds[probabilityKind] ? KvZENT_SeqEngine::probabilityPercent ((float) value)
                                                   : juce::roundToInt (value * info.scale);
    // Pads to three digits: velocity 0.25 times 127 is 31.75, which rounds to 32 and shows as
    // "V-032"; gate 1.0 shows as "G-100%".
    return info.prefix + juce::String (n).paddedLeft ('0', digits) + info.suffix;
}

void GuiElement_NumbBox::handleAsyncUpdate()
{
    if (numbKnob != nullptr && numbLabel != nullptr)
        numbLabel->setText (textFor (boxKind, numbKnob->getValue()), juce::dontSendNotification);
}

void GuiElement_NumbBox::sliderValueChanged (juce::Slider* slider)
{
    if (slider != nullptr && slider->getComponentID() == knobID)
    {
        // Cancel then trigger keeps at most one refresh pending, however many changes arrive
        // before it runs.
        cancelPendingUpdate();
        triggerAsyncUpdate();
    }
}

// This runs for the box and also for the knob that covers it, through the mouse listener added in
// the constructor.
void GuiElement_NumbBox::mouseEnter (const juce::MouseEvent&)
{
    if (numbLabel != nullptr)
        numbLabel->setColour (juce::Label::outlineColourId, numbBoxOutlineColour.brighter (hoverBrightening));
}

void GuiElement_NumbBox::mouseExit (const juce::MouseEvent&)
{
    if (numbLabel != nullptr)
        numbLabel->setColour (juce::Label::outlineColourId, numbBoxOutlineColour);
}

void GuiElement_NumbBox::paint (juce::Graphics& g)
{
    // setOpaque (true) in the constructor means this must fill the whole box.
    g.fillAll (elementBackgroundColour);
}

void GuiElement_NumbBox::resized()
{
    const int w = getWidth(), h = getHeight();
    numbLabel->setBounds (0, 0, w, h);
    // For a 40 by 20 box the knob sits at (-20, -10) and is 80 by 40, so its middle lies exactly
    // over the box.
    numbKnob->setBounds (-(w / 2), -(h / 2), 2 * w, 2 * h);
}
