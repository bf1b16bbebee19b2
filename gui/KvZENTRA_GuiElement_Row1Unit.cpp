/*
 * Lays out the step columns across the grid and drives their LEDs from the step the audio thread
 * publishes. A timer reads the atomic step index, puts out the LED lit last and lights the new
 * one. Column i sits at i sixteenths of the width, over a dark rounded field painted behind the
 * columns.
 */
#include "KvZENTRA_GuiElement_Row1Unit.h"
#include "KvLayoutFractions.h"

namespace
{
    // Fractions of the grid's width W and height H.
    struct Layout
    {
        // One sixteenth of the width per column, matching numSteps.
        static constexpr float columnOfW = 0.0625f;
        // The field starts 41% down and is 70% tall. It runs past the bottom edge, so only its
        // upper corners show rounded.
        static constexpr float fieldTopOfH = 0.41f;
        static constexpr float fieldOfH = 0.7f;
        static constexpr float fieldCorner = 4.0f;
    };
}

KvZENTRA_GuiElement_Row1Unit::KvZENTRA_GuiElement_Row1Unit (const std::atomic<int>* currentSteps,
                                                            juce::AudioProcessorValueTreeState& state,
                                                            juce::Button::Listener* buttonListener,
                                                            const std::atomic<int>* knobRangeSetting,
                                                            const std::atomic<int>* baseMidiNote,
                                                            juce::Value guiWidth, juce::Value rootNoteValue,
                                                            juce::Value scaleValue)
    : playingStepSource (currentSteps)
{
    // Steps are numbered from 1, so the IDs each column builds from k run from step1 to step16.
    for (int k = 1; k <= numSteps; ++k)
        addAndMakeVisible (stepColumns.add (std::make_unique<KvZENTRA_KnobUnitAndStepBehaveUnit> (
            k, state, buttonListener, knobRangeSetting, baseMidiNote, guiWidth, rootNoteValue, scaleValue)));

    setOpaque (true);
    startTimer (timerIntervalMs);
}

KvZENTRA_GuiElement_Row1Unit::~KvZENTRA_GuiElement_Row1Unit()
{
    stopTimer();
    while (! stepColumns.isEmpty())
        stepColumns.removeLast();
}

void KvZENTRA_GuiElement_Row1Unit::setLed (int column, bool on)
{
    // Out-of-range columns are ignored, including the -1 held before any step has been shown.
    if (juce::isPositiveAndBelow (column, stepColumns.size()))
        stepColumns[column]->knobUnit->stepLed->setToggleState (on, juce::dontSendNotification);
}

void KvZENTRA_GuiElement_Row1Unit::timerCallback()
{
    // The published value is used directly as a 0-based column index.
    const int s = playingStepSource->load (std::memory_order_relaxed);

    // Stopped (-1): the LED lit last stays lit.
    if (s < 0 || s == lastShownStep)
        return;

    // On the first step lastShownStep is -1, which setLed ignores. A value of 16 or more is
    // ignored too, but it still becomes lastShownStep.
    setLed (lastShownStep, false);
    setLed (s, true);
    lastShownStep = s;
}

void KvZENTRA_GuiElement_Row1Unit::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (panelBackgroundColour);
    g.setColour (elementBackgroundColour);
    g.fillRoundedRectangle (juce::Rectangle<int> (0, KvLayoutFractions::rounded (Layout::fieldTopOfH, h), w,
                                                  KvLayoutFractions::rounded (Layout::fieldOfH, h)).toFloat(),
                            Layout::fieldCorner);
}

void KvZENTRA_GuiElement_Row1Unit::resized()
{
    const int w = getWidth(), h = getHeight();
    const int columnWidth = KvLayoutFractions::rounded (Layout::columnOfW, w);

    // Each x is rounded from i sixteenths of the width rather than summed from columnWidth, so
    // rounding errors do not build up. For example, w = 800 gives x = 0, 50, 100 and so on, each
    // column 50 wide.
    for (int i = 0; i < stepColumns.size(); ++i)
        stepColumns[i]->setBounds (KvLayoutFractions::rounded ((float) i * Layout::columnOfW, w), 0, columnWidth, h);
}
