/*
 * Builds a step's pair of action buttons from the pairButtons table. Each button gets its look,
 * colour, text and an ID built from the step number, and its clicks go to the listener passed in.
 * resized places the two buttons at opposite ends.
 */
#include "KvZENTRA_GuiElement_RndRstButton.h"
#include "KvLayoutFractions.h"

namespace
{
    struct PairButton
    {
        const char* text;
        const char* idSuffix;
    };

    // The order here sets the index in rndRstButtons. Each suffix is appended to the step prefix,
    // so step 3's C button gets seqmode2_rndrststep_step3_rst.
    constexpr PairButton pairButtons[] = { { "R", "_rnd" }, { "C", "_rst" } };

    const juce::Colour buttonColour { 0xff303030 };
    constexpr float buttonWidthOfW = 0.47f;
}

KvZENTRA_GuiElement_RndRstButton::KvZENTRA_GuiElement_RndRstButton (int k, juce::Button::Listener* buttonListener)
{
    const auto prefix = "seqmode2_rndrststep_step" + juce::String (k);

    for (const auto& entry : pairButtons)
    {
        auto* button = rndRstButtons.add (std::make_unique<juce::TextButton> ("RndRst Button"));
        button->setLookAndFeel (&rndRstButtonLaf);
        // A null listener is allowed: the buttons still show, but no click reaches anyone.
        if (buttonListener != nullptr)
            button->addListener (buttonListener);
        button->setColour (juce::TextButton::buttonColourId, buttonColour);
        button->setButtonText (entry.text);
        button->setComponentID (prefix + entry.idSuffix);
        addAndMakeVisible (button);
    }

    setOpaque (true);
}

KvZENTRA_GuiElement_RndRstButton::~KvZENTRA_GuiElement_RndRstButton()
{
    while (! rndRstButtons.isEmpty())
        rndRstButtons.removeLast();
}

void KvZENTRA_GuiElement_RndRstButton::paint (juce::Graphics& g)
{
    g.fillAll (elementBackgroundColour);
}

void KvZENTRA_GuiElement_RndRstButton::resized()
{
    const int w = getWidth(), h = getHeight();
    // Each button takes 47% of the width, flush to its own edge, leaving a gap in the middle. For
    // example, w = 100 gives buttons at about 0..47 and 53..100.
    const int a = KvLayoutFractions::rounded (buttonWidthOfW, w);
    rndRstButtons[0]->setBounds (0, 0, a, h);
    rndRstButtons[1]->setBounds (w - a, 0, a, h);
}
