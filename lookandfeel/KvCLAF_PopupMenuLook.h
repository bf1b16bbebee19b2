#pragma once

#include "KvZENTRA_CLAF_Common.h"

/**
    The popup-menu drawing shared by the combo-box looks: flat items in "Robot Medium" (a system
    font draws the characters it lacks, as in preset and folder names), no tick marks (a ticked item only keeps its full opacity), two-line separators, and
    the combo box's text label placement. The closed box and its font are the subclasses'.
*/
class KvCLAF_PopupMenuLook : public KvZENTRA_CLAF_Common
{
public:
    /** minimumItemTextScale: how far an item's text may be squeezed before it is cut short. */
    explicit KvCLAF_PopupMenuLook (float minimumItemTextScale);
    ~KvCLAF_PopupMenuLook() override = default;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;

    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

protected:
    /** The small downward wedge in a closed box's arrow area, in the box's text colour, faint while disabled. */
    static void drawComboBoxArrow (juce::Graphics&, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&);

private:
    const float minimumItemTextScale;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvCLAF_PopupMenuLook)
};
