/*
 * Fills the whole button as a flat box and draws its caption through the shared caption helper.
 * The face changes only with the pressed state and the passed hover flag, and the passed colour is
 * ignored.
 */
#include "KvZENTRA_CLAF_RndRstButton.h"
#include "KvButtonTextBox.h"

namespace
{
    constexpr float hoverAmount = 0.15f;
    constexpr float fontHeightFraction = 0.85f;
    constexpr float minimumHorizontalScale = 0.3f;
}

KvZENTRA_CLAF_RndRstButton::~KvZENTRA_CLAF_RndRstButton() = default;

void KvZENTRA_CLAF_RndRstButton::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                       const juce::Colour&, bool isMouseOver, bool)
{
    juce::Colour face;

    if (button.getState() == juce::Button::buttonDown)
    {
        face = button.findColour (juce::TextButton::buttonOnColourId);
    }
    else
    {
        const float amount = isMouseOver ? hoverAmount : 0.0f;
        // Under hover, the button colour moves 15 percent towards its contrasting colour and is
        // then brightened by the same amount. Without hover, both steps use zero and leave the
        // colour unchanged.
        face = button.findColour (juce::TextButton::buttonColourId).contrasting (amount).brighter (amount);
    }

    g.setColour (face);
    g.fillRect (button.getLocalBounds());
}

void KvZENTRA_CLAF_RndRstButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const bool down = button.getState() == juce::Button::buttonDown;
    // Text colours come from this look and feel and not from the button, so text colours set on a
    // button have no effect here. The on text colour is used while the button is held.
    g.setColour (findColour (down ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));

    const auto font = makeFont ("Robot Bold", fontHeightFraction * (float) button.getHeight());
    KvButtonTextBox::drawCaption (g, button, button.getButtonText(), font, minimumHorizontalScale);
}
