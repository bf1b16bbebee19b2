#pragma once

#include "KvZENTRA_GuiCommon.h"
#include "KvZENTRA_ComboBox_MenuItemHandler.h"
#include <atomic>

/**
    The retrigger strip of the "Midi" tab: a heading, a dark bar captioned "SEQ1" and the menu
    of the note that restarts the row ("---" for none, then notes 0..127). The choice goes to
    the editor, which stores it; the panel keeps nothing.
*/
class MidiReTriggerPanel : public KvZENTRA_GuiCommon,
                           public KvZENTRA_ComboBox_MenuItemHandler
{
public:
    /** retriggerNotes: the processor's three retrigger notes, of which the first is read once. */
    MidiReTriggerPanel (juce::ComboBox::Listener* comboBoxListener, const std::atomic<int>* retriggerNotes);
    ~MidiReTriggerPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int noNoteItemId = 1;
    static constexpr int lowestNote = 0;
    static constexpr int highestNote = 127;

    /** The menu's item for a stored note: "---" for -1, 0 for a note the menu does not hold. */
    static int itemIdForNote (int note) noexcept;
    /** "C-1" for note 0, "C4" for 60, "G9" for 127. */
    static juce::String noteName (int note);

    /** Where paint puts the heading, the bar and the caption for a panel of this size. */
    struct PaintLayout
    {
        juce::Rectangle<int> heading;
        int headingFontHeight = 0;
        juce::Rectangle<float> bar;
        juce::Rectangle<int> caption;
        int captionFontHeight = 0;
    };

    static PaintLayout getPaintLayout (int width, int height) noexcept;

    std::unique_ptr<juce::ComboBox> retriggerNoteMenu;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiReTriggerPanel)
};
