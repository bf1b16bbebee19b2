/*
 * Places the set-all target selector and the value box side by side and hands both the same slider
 * listener. The selector ends at 62 % of the width and the box starts at 65 %. For example, at w =
 * 200 the selector spans 0 to 124 and the box spans 130 to 200.
 */
#include "KvZENTRA_SetAllVeloGateProbPanel.h"
#include "KvLayoutFractions.h"

using KvLayoutFractions::rounded;

namespace
{
    constexpr float valueBoxWidth = 0.38f;   // the selector ends this far from the right
    constexpr float valueBoxLeft = 0.65f;
}

KvZENTRA_SetAllVeloGateProbPanel::KvZENTRA_SetAllVeloGateProbPanel (juce::Slider::Listener* sliderListener)
{
    targetSelector = std::make_unique<KvZENTRA_SetAllVeloGateProb_TargetParamSelectButton> (sliderListener);
    addAndMakeVisible (*targetSelector);

    valueBox = std::make_unique<GuiElement_SetAllNumbBox> (sliderListener);
    addAndMakeVisible (*valueBox);

    setOpaque (true);
}

KvZENTRA_SetAllVeloGateProbPanel::~KvZENTRA_SetAllVeloGateProbPanel()
{
    targetSelector.reset();
    valueBox.reset();
}

void KvZENTRA_SetAllVeloGateProbPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackgroundColour);
}

void KvZENTRA_SetAllVeloGateProbPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // The jmin calls keep both widths from going negative on very narrow panels.
    targetSelector->setBounds (0, 0, w - juce::jmin (w, rounded (valueBoxWidth, w)), h);

    const auto x = juce::jmin (w, rounded (valueBoxLeft, w));
    valueBox->setBounds (x, 0, w - x, h);
}
