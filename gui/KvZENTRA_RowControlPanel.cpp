/*
 * Builds the row control bar: a direction selector at the top and one menu per caption below it,
 * each menu made from the shared parameter state with its index. resized places the selector by
 * fractions of the bar's size and then stacks the menus in a column. The column starts a little
 * more than one gap under the selector's bottom, and each menu sits one menu height plus one gap
 * lower than the one before.
 */
#include "KvZENTRA_RowControlPanel.h"
#include "KvLayoutFractions.h"

using KvLayoutFractions::rounded;

namespace
{
    // The array order fixes the index each menu receives, so Speed is 0, Step Size is 1 and Start
    // Step is 2.
    const char* const menuCaptions[KvZENTRA_PanelMenu::numMenus] = { "Speed", "Step Size", "Start Step" };

    // The bar's only layout.
    constexpr int singleRowMode = 1;

    constexpr float gapFraction = 0.08f;
    constexpr float selectorX = 0.03f, selectorWidth = 0.94f, selectorHeight = 0.22f;
    constexpr int selectorY = 1;
    constexpr float menuLeft = 0.2f, menuRight = 0.96f, menuHeight = 0.152f;
    constexpr float firstMenuGap = 1.1f;   // times the gap, below the selector; truncated
}

KvZENTRA_RowControlPanel::KvZENTRA_RowControlPanel (juce::AudioProcessorValueTreeState& state, juce::Button::Listener*)
{
    panelMode = singleRowMode;

    seqDirPanel = std::make_unique<KvZENTRA_SeqDirPanel> (state);
    addAndMakeVisible (*seqDirPanel);

    for (int i = 0; i < KvZENTRA_PanelMenu::numMenus; ++i)
        addAndMakeVisible (panelMenus.add (new KvZENTRA_PanelMenu (state, menuCaptions[i], i)));

    setOpaque (true);
}

KvZENTRA_RowControlPanel::~KvZENTRA_RowControlPanel()
{
    seqDirPanel.reset();
    panelMenus.clear();
}

void KvZENTRA_RowControlPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackgroundColour);
}

void KvZENTRA_RowControlPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto gap = rounded (gapFraction, h);

    seqDirPanel->setBounds (rounded (selectorX, w), selectorY, rounded (selectorWidth, w), rounded (selectorHeight, h));

    const auto right = rounded (menuRight, w);
    // The jmin keeps the left edge from passing the right one, so the menu width right - x never
    // goes negative.
    const auto x = juce::jmin (rounded (menuLeft, w), right);
    const auto menuH = rounded (menuHeight, h);
    // For example, with h = 250 the gap is 20, the selector spans y 1 to 56 and the menus are 38
    // high. The first menu starts at 56 + 1.1 * 20 = 78, and the next ones at 136 and 194.
    auto y = (int) ((float) seqDirPanel->getBottom() + firstMenuGap * (float) gap);

    for (auto* menu : panelMenus)
    {
        menu->setBounds (x, y, right - x, menuH);
        y += menuH + gap;
    }
}

void KvZENTRA_RowControlPanel::timerCallback()
{
    triggerAsyncUpdate();
}
