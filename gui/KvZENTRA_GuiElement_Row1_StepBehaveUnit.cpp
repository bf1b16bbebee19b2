/*
 * Builds and lays out one step's vertical strip: a selector on top, three number boxes, two toggle
 * switches and a randomise/clear pair at the bottom. The constructor creates every child, binds
 * the two switches to step-numbered parameters through attachments and hands the pair the caller's
 * button listener. resized then stacks the children top to bottom at full width, with each height
 * and the base gap g taken from the strip's height. The wider gaps between groups are multiples of
 * g, so spacing scales with the strip.
 */
#include "KvZENTRA_GuiElement_Row1_StepBehaveUnit.h"
#include "KvLayoutFractions.h"

namespace
{
    struct StepSwitch
    {
        const char* text;
        const char* parameterSuffix;
    };

    // Array order is creation order, so entry 0 becomes tieMuteButtons[0] and is placed above
    // entry 1.
    constexpr StepSwitch stepSwitches[] = { { "Tie", "tie" }, { "Mute", "mute" } };

    // Applied to the switches' shared look in the constructor: light text while a switch is off,
    // dark text while it is on.
    const juce::Colour switchTextOffColour { 0xffcccccc };
    const juce::Colour switchTextOnColour { 0xff121212 };

    // Number of boxes created; the header lists index 0 velocity, 1 gate, 2 probability.
    constexpr int numBoxKinds = 3;

    // Fractions of the strip's height h; the gaps are multiples of the whole-pixel gap g.
    struct Layout
    {
        static constexpr float gapOfH = 0.0258f;
        static constexpr float selectorOfH = 0.105f;
        static constexpr float boxOfH = 0.1205f;
        static constexpr float switchOfH = 0.11f;
        static constexpr float gapsBeforeBoxes = 1.3f;
        static constexpr float gapsBeforeSwitches = 1.6f;
        static constexpr float gapsBeforePair = 1.3f;
        static constexpr float gapsBelowPair = 0.5f;
    };

    using KvLayoutFractions::rounded;
}

KvZENTRA_GuiElement_Row1_StepBehaveUnit::KvZENTRA_GuiElement_Row1_StepBehaveUnit (int k, juce::AudioProcessorValueTreeState& state,
                                                                                  juce::Button::Listener* buttonListener,
                                                                                  juce::Value guiWidth)
{
    tieMuteButtonLaf.setColour (juce::TextButton::textColourOffId, switchTextOffColour);
    tieMuteButtonLaf.setColour (juce::TextButton::textColourOnId, switchTextOnColour);

    // Only one selector is ever added, and resized reads it as multiButtons[0].
    addAndMakeVisible (multiButtons.add (std::make_unique<KvZENTRA_GuiElement_MultiButton> (k, state, guiWidth)));

    for (int kind = 0; kind < numBoxKinds; ++kind)
        addAndMakeVisible (numbBoxes.add (std::make_unique<GuiElement_NumbBox> (kind, k, state)));

    for (const auto& entry : stepSwitches)
    {
        // The string is only the component's name; the visible caption comes from the table entry.
        auto* button = tieMuteButtons.add (std::make_unique<juce::TextButton> ("Flat Button"));
        button->setClickingTogglesState (true);
        button->setLookAndFeel (&tieMuteButtonLaf);
        button->setButtonText (entry.text);
        addAndMakeVisible (button);
        // The parameter ID joins the prefix, the step number and the suffix, e.g. step 3's mute
        // switch binds to "zentra_row1_step3mute".
        buttonAttachments.add (std::make_unique<KvButtonAttachment> (state, "zentra_row1_step" + juce::String (k) + entry.parameterSuffix,
                                                                     *button));
    }

    rndRstButton = std::make_unique<KvZENTRA_GuiElement_RndRstButton> (k, buttonListener);
    addAndMakeVisible (*rndRstButton);

    // Declaring the strip opaque holds because paint fills every pixel with the element
    // background.
    setOpaque (true);
}

KvZENTRA_GuiElement_Row1_StepBehaveUnit::~KvZENTRA_GuiElement_Row1_StepBehaveUnit()
{
    // Attachments are cleared first, while the switches they were bound to still exist.
    buttonAttachments.clear();
    multiButtons.clear();
    numbBoxes.clear();
    tieMuteButtons.clear();
    rndRstButton.reset();
}

void KvZENTRA_GuiElement_Row1_StepBehaveUnit::paint (juce::Graphics& g)
{
    g.fillAll (elementBackgroundColour);
}

void KvZENTRA_GuiElement_Row1_StepBehaveUnit::resized()
{
    // Each height is computed once per layout, so every box and every switch in a group gets the
    // same whole-pixel height.
    const int w = getWidth(), h = getHeight();
    const int g = rounded (Layout::gapOfH, h);
    const int selectorHeight = rounded (Layout::selectorOfH, h);
    const int boxHeight = rounded (Layout::boxOfH, h);
    const int switchHeight = rounded (Layout::switchOfH, h);

    multiButtons[0]->setBounds (0, 0, w, selectorHeight);

    // The boxes start below the selector after the wider gap, a multiple of g rather than g
    // itself.
    int y = selectorHeight + rounded (Layout::gapsBeforeBoxes, g);
    for (auto* box : numbBoxes)
    {
        box->setBounds (0, y, w, boxHeight);
        y += boxHeight + g;
    }

    // The box loop leaves one g after the last box; adding rounded (1.6, g) - g swaps that
    // trailing gap for the wider one, e.g. if that gives 16 for g = 10, y moves 6 more pixels.
    y += rounded (Layout::gapsBeforeSwitches, g) - g;
    for (auto* button : tieMuteButtons)
    {
        button->setBounds (0, y, w, switchHeight);
        y += switchHeight + g;
    }

    // The same correction after the switches widens the last gap to the pair's gap.
    y += rounded (Layout::gapsBeforePair, g) - g;
    // The pair takes whatever height is left down to a small bottom margin; jmax keeps it at zero
    // rather than negative when the strip is too short for everything above it.
    rndRstButton->setBounds (0, y, w, juce::jmax (0, h - rounded (Layout::gapsBelowPair, g) - y));
}
