/*
 * Builds seven glyph buttons in a row. Each has the component ID "setall_row1_button" plus its
 * index, a name its look draws a glyph for, and a tooltip, and every button reports its clicks to
 * the given listener, which tells them apart by ID. resized gives each button the full height and
 * starts it at its seventh of the width.
 */
#include "KvZENTRA_SetAllKnobsButtons.h"
#include "KvLayoutFractions.h"

using KvLayoutFractions::rounded;

namespace
{
    struct ArrowButton
    {
        const char* name;   // the look draws its glyph by this name
        const char* tooltip;
    };

    // The table order fixes each button's index and ID. For example, entry 3 is "c", with ID
    // "setall_row1_button3".
    const ArrowButton arrowButtons[KvZENTRA_SetAllKnobsButtons::numButtons] =
    {
        { "min",   "Set All Knob Values Min" },
        { "down",  "Set All Knob Values -10%" },
        { "left",  "rotate step values left" },
        { "c",     "Set All Knob Values Center" },
        { "right", "rotate step values right" },
        { "up",    "Set All Knob Values +10%" },
        { "max",   "Set All Knob Values Max" },
    };

    const juce::String idPrefix = "setall_row";
    const juce::String rowNumber = "1";
    const juce::String idButton = "_button";

    constexpr float gapFraction = 0.02f;
    constexpr float seventh = 0.1428571f;
}

KvZENTRA_SetAllKnobsButtons::KvZENTRA_SetAllKnobsButtons (juce::Button::Listener* buttonListener)
{
    for (int b = 0; b < numButtons; ++b)
    {
        auto* button = setAllButtons.add (new juce::TextButton ("buttons"));
        button->setLookAndFeel (&setAllKnobButtonLaf);
        // A null listener still leaves all seven buttons built, but their clicks reach no one.
        if (buttonListener != nullptr)
            button->addListener (buttonListener);
        button->setComponentID (idPrefix + rowNumber + idButton + juce::String (b));
        button->setName (arrowButtons[b].name);
        button->setTooltip (arrowButtons[b].tooltip);
        button->setButtonText ({});   // the look draws a glyph instead
        addAndMakeVisible (button);
    }

    setOpaque (true);
}

KvZENTRA_SetAllKnobsButtons::~KvZENTRA_SetAllKnobsButtons()
{
    setAllButtons.clear();
}

void KvZENTRA_SetAllKnobsButtons::paint (juce::Graphics& g)
{
    g.fillAll (panelBackgroundColour);
}

void KvZENTRA_SetAllKnobsButtons::resized()
{
    const auto w = getWidth();
    const auto gap = rounded (gapFraction, w);
    // For example, w = 700 gives a gap of 14 and bw = (700 - 84) / 7, truncated to 87. Since the
    // left edges fall near multiples of 100, about 13 pixels separate neighbouring buttons.
    const auto bw = (int) ((float) (w - (numButtons - 1) * gap) * seventh);

    for (int b = 0; b < numButtons; ++b)
        setAllButtons[b]->setBounds (rounded ((float) b * seventh, w), 0, juce::jmax (0, bw), getHeight());
}
