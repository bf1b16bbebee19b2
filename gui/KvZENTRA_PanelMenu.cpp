/*
 * Builds one captioned drop-down for the row's sequencer settings and draws its caption. The menu
 * index picks both the bound parameter and the item list through two static helpers, which the
 * constructor feeds into a combo box and a combo-box attachment. paint draws the caption
 * right-aligned in the left part of the box, and resized gives the combo box the right half.
 */
#include "KvZENTRA_PanelMenu.h"
#include "KvLayoutFractions.h"

using KvLayoutFractions::rounded;

namespace
{
    // Entries follow the MenuIndex order: speed, step size, start step.
    const char* const parameterIds[KvZENTRA_PanelMenu::numMenus] =
        { "zentra_row1_seqspd", "zentra_row1_seqstepsize", "zentra_row1_seqstartstep" };

    // Twelve texts in three groups of four: plain values, then "T" values, then "D" values.
    const char* const speedTexts[] = { "1/32", "1/16", "1/8", "1/4",
                                       "1/32T", "1/16T", "1/8T", "1/4T",
                                       "1/32D", "1/16D", "1/8D", "1/4D" };

    // Step sizes run from 2 to 16, giving 15 items; "2 Step" is item 1, raw value 0.
    constexpr int minSteps = 2, maxSteps = 16;
    constexpr int numStartSteps = 16;

    constexpr float captionRightCut = 0.55f;   // the caption ends short of the box's half
    constexpr float captionLeftCut = 0.03f;
    constexpr float captionFontFraction = 0.78f;
    constexpr float captionMinimumHorizontalScale = 0.7f;
    constexpr juce::uint32 captionColour = 0xff393939;
    constexpr float comboLeft = 0.5f;
}

KvZENTRA_PanelMenu::KvZENTRA_PanelMenu (juce::AudioProcessorValueTreeState& state, const juce::String& menuCaption,
                                        int menuIndex)
    : caption (menuCaption)
{
    // Checked only in debug builds; both helpers also cope with a bad index.
    jassert (menuIndex >= 0 && menuIndex < numMenus);

    comboBox = std::make_unique<juce::ComboBox> ("panel menu");
    comboBox->setLookAndFeel (&flatComboBox2Laf);
    comboBox->setEditableText (false);
    comboBox->setJustificationType (juce::Justification::centredLeft);
    // Item ids start at 1, which gives the header's rule that item n stands for raw value n - 1.
    comboBox->addItemList (itemTextsFor (menuIndex), 1);
    addAndMakeVisible (*comboBox);

    comboBoxAttachment = std::make_unique<KvComboBoxAttachment> (state, parameterIdFor (menuIndex), *comboBox);

    setOpaque (true);
}

KvZENTRA_PanelMenu::~KvZENTRA_PanelMenu()
{
    comboBoxAttachment.reset();
    comboBox.reset();
}

juce::String KvZENTRA_PanelMenu::parameterIdFor (int menuIndex)
{
    // jlimit clamps a bad index, e.g. 5 reads the start-step ID and -1 the speed ID, so the table
    // is never read out of range.
    return parameterIds[juce::jlimit (0, numMenus - 1, menuIndex)];
}

juce::StringArray KvZENTRA_PanelMenu::itemTextsFor (int menuIndex)
{
    juce::StringArray texts;

    // An unknown index falls to default and returns an empty list, leaving the combo box with no
    // items.
    switch (menuIndex)
    {
        case speedMenu:
            for (auto* text : speedTexts)
                texts.add (text);
            break;
        case stepSizeMenu:
            for (int steps = minSteps; steps <= maxSteps; ++steps)
                texts.add (juce::String (steps) + " Step");
            break;
        case startStepMenu:
            for (int step = 1; step <= numStartSteps; ++step)
                texts.add (juce::String (step));
            break;
        default:
            break;
    }

    return texts;
}

void KvZENTRA_PanelMenu::paint (juce::Graphics& g)
{
    g.fillAll (panelBackgroundColour);

    const auto w = getWidth();
    auto textArea = getLocalBounds();
    // The caption keeps the band between 3% of w from the left and 55% from the right, so it ends
    // just short of the combo box, which starts at the middle.
    textArea.removeFromRight (rounded (captionRightCut, w));
    textArea.removeFromLeft (rounded (captionLeftCut, w));

    g.setFont (KvZENTRA_CLAF_Common::makeFont ("Robot Bold", captionFontFraction * (float) getHeight()));
    g.setColour (juce::Colour (captionColour));
    // One line, pushed to the right against the combo box; drawFittedText may squeeze it to 70%
    // width before it shortens the text.
    g.drawFittedText (caption + " :", textArea, juce::Justification::topRight, 1, captionMinimumHorizontalScale);
}

void KvZENTRA_PanelMenu::resized()
{
    const auto w = getWidth();
    // Clamping x into 0..w keeps the combo box's width w - x from going negative.
    const auto x = juce::jlimit (0, w, rounded (comboLeft, w));
    comboBox->setBounds (x, 0, w - x, getHeight());
}
