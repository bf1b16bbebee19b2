/*
 * Shows the row's direction as six buttons under a slider of the panel's full size that is bound
 * to the direction parameter. The buttons take no mouse input, so the slider receives every
 * gesture. A 100 ms timer posts an async update. That update reads the slider's whole value and
 * relights the buttons only when it differs from the direction last shown.
 */
#include "KvZENTRA_SeqDirPanel.h"
#include "core/KvWholeValue.h"

namespace
{
    const juce::String parameterId = "zentra_row1_seqdir";
    // The array position is the direction value, so ">" is 0 and "R2" is 5.
    const char* const buttonTexts[KvZENTRA_SeqDirPanel::numDirections] = { ">", "<", "><1", "><2", "R1", "R2" };

    constexpr double sliderTop = 6.0;          // replaced by the parameter's range once attached
    constexpr int textBoxSize = 20;
    constexpr int refreshIntervalMs = 100;

    // Six buttons share the strip less a 1-pixel frame; the width divides by 6.06, not 6,
    // and the last button takes what is left.
    constexpr int frame = 1;
    constexpr float buttonWidthDivisor = 6.06f;
}

KvZENTRA_SeqDirPanel::SnapSlider::~SnapSlider() = default;

// Returns the first d whose upper bound d + 1 lies above the value. For example, 2.7 gives 2, any
// negative value gives 0, and anything from 5 up gives 5.
double KvZENTRA_SeqDirPanel::SnapSlider::snapDirection (double attemptedValue) noexcept
{
    for (int d = 0; d < numDirections - 1; ++d)
        if (attemptedValue < (double) (d + 1))
            return (double) d;

    return (double) (numDirections - 1);
}

KvZENTRA_SeqDirPanel::KvZENTRA_SeqDirPanel (juce::AudioProcessorValueTreeState& state)
{
    dirSlider = std::make_unique<SnapSlider> (dirButtons);
    dirSlider->setName ("multiButtonSlider");
    dirSlider->setLookAndFeel (&ctrlSliderLaf);
    dirSlider->setSliderStyle (juce::Slider::LinearHorizontal);
    dirSlider->setTextBoxStyle (juce::Slider::NoTextBox, true, textBoxSize, textBoxSize);
    dirSlider->setRange (0.0, sliderTop, 1.0);
    dirSlider->setTooltip ("Seq Dir");
    addAndMakeVisible (*dirSlider);

    // The attachment is made after the slider's range is set, so the parameter's range then
    // replaces the placeholder top.
    dirSliderAttachment = std::make_unique<KvSliderAttachment> (state, parameterId, *dirSlider);

    for (int i = 0; i < numDirections; ++i)
    {
        auto* button = dirButtons.add (new juce::TextButton ("Seq Dir Buttons"));
        button->setLookAndFeel (&flatButton2Laf);
        button->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (button);
        button->setButtonText (buttonTexts[i]);
    }

    setOpaque (true);
    startTimer (refreshIntervalMs);
}

KvZENTRA_SeqDirPanel::~KvZENTRA_SeqDirPanel()
{
    // The pending update and the timer are stopped first, so no refresh reads the slider while it
    // is torn down. The attachment goes before the slider it is bound to.
    cancelPendingUpdate();
    stopTimer();
    dirSliderAttachment.reset();
    dirSlider.reset();
    dirButtons.clear();
}

void KvZENTRA_SeqDirPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackgroundColour);
}

void KvZENTRA_SeqDirPanel::resized()
{
    const auto w = juce::jmax (getWidth() - 2 * frame, 0);
    const auto h = juce::jmax (getHeight() - 2 * frame, 0);
    // For example, a 202-pixel-wide panel gives w = 200 and bw = round(200 / 6.06) = 33. The sixth
    // button then takes 200 - 5 * 33 = 35.
    const auto bw = juce::roundToInt ((float) w / buttonWidthDivisor);

    for (int i = 0; i < numDirections; ++i)
    {
        const auto width = i < numDirections - 1 ? bw : juce::jmax (0, w - (numDirections - 1) * bw);
        dirButtons[i]->setBounds (frame + i * bw, frame, width, h);
    }

    dirSlider->setBounds (getLocalBounds());
}

void KvZENTRA_SeqDirPanel::timerCallback()
{
    triggerAsyncUpdate();
}

void KvZENTRA_SeqDirPanel::handleAsyncUpdate()
{
    const auto d = KvWholeValue::of (dirSlider->getValue());

    if (d == shownDirection)
        return;

    // shownDirection starts at -1, so the first refresh that reads a direction always sets the
    // buttons.
    shownDirection = d;

    for (int i = 0; i < numDirections; ++i)
        dirButtons[i]->setToggleState (d == i, juce::dontSendNotification);
}
