/*
 * Stacks one step's note knob unit above its behaviour strip and paints the rounded field behind
 * them. The constructor builds both children from the same step number and parameter state,
 * passing the knob unit the range, base-note, root and scale sources, and the strip the button
 * listener and width value. resized gives the knob unit the full width at the top and centres the
 * narrower strip a small gap below it. paint draws the panel background first and then the field.
 */
#include "KvZENTRA_KnobUnitAndStepBehaveUnit.h"
#include "KvLayoutFractions.h"

namespace
{
    // Fractions of the column's width w and height h.
    struct Layout
    {
        static constexpr float knobUnitOfH = 0.41f;
        static constexpr float stripWidthOfW = 0.8f;
        static constexpr float stripGapOfH = 0.033f;
        static constexpr float stripOfH = 0.538f;
        static constexpr float fieldTopOfH = 0.26f;
        static constexpr float fieldOfH = 0.95f;
        // Corner radius in pixels, not a fraction.
        static constexpr float fieldCorner = 4.0f;
    };

    using KvLayoutFractions::rounded;
    using KvLayoutFractions::truncated;
}

KvZENTRA_KnobUnitAndStepBehaveUnit::KvZENTRA_KnobUnitAndStepBehaveUnit (int k, juce::AudioProcessorValueTreeState& state,
                                                                        juce::Button::Listener* buttonListener,
                                                                        const std::atomic<int>* knobRangeSetting,
                                                                        const std::atomic<int>* baseMidiNote,
                                                                        juce::Value guiWidth, juce::Value rootNoteValue,
                                                                        juce::Value scaleValue)
{
    knobUnit = std::make_unique<KvZENTRA_GuiElement_KnobUnit> (k, state, knobRangeSetting, baseMidiNote,
                                                               rootNoteValue, scaleValue);
    addAndMakeVisible (*knobUnit);

    stepBehaveUnit = std::make_unique<KvZENTRA_GuiElement_Row1_StepBehaveUnit> (k, state, buttonListener, guiWidth);
    addAndMakeVisible (*stepBehaveUnit);

    setOpaque (true);
}

KvZENTRA_KnobUnitAndStepBehaveUnit::~KvZENTRA_KnobUnitAndStepBehaveUnit()
{
    // The knob unit is destroyed first, then the strip, both before the base class.
    knobUnit.reset();
    stepBehaveUnit.reset();
}

void KvZENTRA_KnobUnitAndStepBehaveUnit::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (panelBackgroundColour);
    g.setColour (elementBackgroundColour);
    // The field's top fraction plus its height fraction exceed 1, so the field runs past the
    // bottom edge and is clipped there; only its top corners show rounded.
    g.fillRoundedRectangle (juce::Rectangle<int> (0, rounded (Layout::fieldTopOfH, h), w, rounded (Layout::fieldOfH, h)).toFloat(),
                            Layout::fieldCorner);
}

void KvZENTRA_KnobUnitAndStepBehaveUnit::resized()
{
    const int w = getWidth(), h = getHeight();
    // The knob unit spans the full width and the top part of the height.
    const int knobUnitHeight = rounded (Layout::knobUnitOfH, h);
    knobUnit->setBounds (0, 0, w, knobUnitHeight);

    // The strip is centred with integer halves: w = 101 and stripWidth = 80 give x = 50 - 40 = 10.
    const int stripWidth = truncated (Layout::stripWidthOfW, w);
    // The strip's top sits a small gap below the knob unit's bottom.
    stepBehaveUnit->setBounds (w / 2 - stripWidth / 2, knobUnitHeight + rounded (Layout::stripGapOfH, h),
                               stripWidth, rounded (Layout::stripOfH, h));
}
