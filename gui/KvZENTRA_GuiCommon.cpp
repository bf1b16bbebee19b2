/*
 * Installs the base colours on the control looks that every panel owns. The constructor registers
 * one setup per look, and each setup runs when its look is built. So every panel starts from the
 * same palette but keeps its own look objects. The popup-menu colours are shared by all the
 * drop-down looks, and the step-button colours by the two step-button looks. Each setup applies
 * the shared list first and then its own settings.
 */
#include "KvZENTRA_GuiCommon.h"
#include "lookandfeel/KvColourSettings.h"

namespace
{
    using Colours = std::initializer_list<KvColourSetting>;

    // The colours are set in list order, so a later entry for the same colour ID overrides an
    // earlier one.
    void applyColours (juce::LookAndFeel& look, Colours colours)
    {
        applyColourSettings (look, colours);
    }

    // The popup menus of every drop-down of the window.
    const Colours popupColours {
        { juce::PopupMenu::backgroundColourId, 0xfedddddd },
        { juce::PopupMenu::textColourId, 0xff121212 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x77000000 },
        { juce::PopupMenu::highlightedTextColourId, 0xffeeeeee },
        { juce::PopupMenu::headerTextColourId, 0xdd121212 },
    };

    // Shared by the R/C look and the step on-off look. textColourOnId is left out because each of
    // the two sets its own value right after this list.
    const Colours stepButtonColours {
        { juce::TextButton::buttonColourId, 0xff252525 },
        { juce::TextButton::buttonOnColourId, 0xffd0d0d0 },
        { juce::TextButton::textColourOffId, 0xffbbbbbb },
    };
}

KvZENTRA_GuiCommon::KvZENTRA_GuiCommon()
{
    // Registered in the base constructor, so the setups are in place before a derived panel's
    // constructor first uses a look and so builds it.
    setBaseColours();
}

KvZENTRA_GuiCommon::~KvZENTRA_GuiCommon() = default;

void KvZENTRA_GuiCommon::setBaseColours()
{
    // Applied when each look is built, so every panel's look starts with the same colours.
    rndRstButtonLaf.setSetup ([] (KvZENTRA_CLAF_RndRstButton& look)
    {
        applyColours (look, stepButtonColours);
        // Applied after the shared list, so this look's on-text colour differs from the step
        // on-off look's.
        applyColours (look, { { juce::TextButton::textColourOnId, 0xff121212 } });
    });

    stepOnOffButtonLaf.setSetup ([] (KvZENTRA_CLAF_StepOnOffButton& look)
    {
        applyColours (look, stepButtonColours);
        applyColours (look, { { juce::TextButton::textColourOnId, 0xff434343 } });
    });

    flatComboBoxLaf.setSetup ([] (KvZENTRA_CLAF_FlatComboBox& look)
    {
        // Both combo box looks take the same popup colours and differ only in the box colours that
        // follow.
        applyColours (look, popupColours);
        applyColours (look, { { juce::ComboBox::backgroundColourId, 0xff9f9f9f },
                              { juce::ComboBox::arrowColourId, 0xff454545 },
                              { juce::ComboBox::textColourId, 0xff363636 },
                              { juce::ComboBox::buttonColourId, 0xffcccccc } });
    });

    flatComboBox2Laf.setSetup ([] (KvZENTRA_CLAF_FlatComboBox2& look)
    {
        applyColours (look, popupColours);
        applyColours (look, { { juce::ComboBox::backgroundColourId, 0xff121212 },
                              { juce::ComboBox::arrowColourId, 0xff454545 },
                              { juce::ComboBox::textColourId, 0xffdddddd },
                              { juce::ComboBox::buttonColourId, 0xff303030 } });
    });

    tabPanelLaf.setSetup ([] (KvZENTRA_CLAF_TabPanel& look)
    {
        // The outline uses the static constexpr panelBackgroundArgb because a lambda with no
        // captures cannot read the instance's Colour members. It matches panelBackgroundColour,
        // which is built from the same value.
        applyColours (look, { { juce::TabbedComponent::outlineColourId, panelBackgroundArgb },
                              { juce::TabbedButtonBar::frontTextColourId, 0xff252525 },
                              { juce::TabbedButtonBar::tabTextColourId, 0xffc0c0c0 } });
    });

    ctrlSliderLaf.setSetup ([] (KvZENTRA_CLAF_CtrlSlider& look)
    {
        // Every slider colour has alpha zero, so whatever this look draws with these IDs is
        // invisible.
        applyColours (look, { { juce::Slider::backgroundColourId, 0x00000000 },
                              { juce::Slider::thumbColourId, 0x00000000 },
                              { juce::Slider::trackColourId, 0x00000000 },
                              { juce::Slider::rotarySliderFillColourId, 0x00000000 },
                              { juce::Slider::rotarySliderOutlineColourId, 0x00000000 } });
    });

    flatButton2Laf.setSetup ([] (KvZENTRA_CLAF_FlatButton2& look)
    {
        applyColours (look, { { juce::TextButton::buttonColourId, 0xff121212 },
                              { juce::TextButton::buttonOnColourId, 0xffd5d5d5 },
                              { juce::TextButton::textColourOffId, 0xff656565 },
                              { juce::TextButton::textColourOnId, 0xff121212 } });
    });

    reTrigButtonLaf.setSetup ([] (KvZENTRA_CLAF_ReTrigButton& look)
    {
        applyColours (look, { { juce::TextButton::buttonColourId, 0xff303030 },
                              { juce::TextButton::buttonOnColourId, 0xffd5d5d5 },
                              { juce::TextButton::textColourOffId, 0xff989898 },
                              { juce::TextButton::textColourOnId, 0xff121212 } });
    });

    // Only the popup colours are set here; this look gets no box colours from the base.
    outlinedComboBoxLaf.setSetup ([] (KvCLAF_OutlinedComboBox& look) { applyColours (look, popupColours); });
}
