/*
 * Holds a single row settings unit and gives it the panel's left part, inset by one pixel, leaving
 * the right side of the panel uncovered.
 */
#include "KvZENTRA_SeqRowSettingsPanel.h"
#include "KvLayoutFractions.h"

KvZENTRA_SeqRowSettingsPanel::KvZENTRA_SeqRowSettingsPanel (juce::AudioProcessorValueTreeState& state)
{
    addAndMakeVisible (settingUnits.add (new KvZENTRA_SeqRowSettingPanelUnit (state)));
    setOpaque (true);
}

KvZENTRA_SeqRowSettingsPanel::~KvZENTRA_SeqRowSettingsPanel() = default;

void KvZENTRA_SeqRowSettingsPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackgroundColour);
}

void KvZENTRA_SeqRowSettingsPanel::resized()
{
    using namespace KvLayout;
    const int w = getWidth(), h = getHeight();

    for (auto* unit : settingUnits)
        unit->setBounds (1, 1, size (w - juce::jmin (near (0.4f, w), w) - 2), size (h - 2));
}
