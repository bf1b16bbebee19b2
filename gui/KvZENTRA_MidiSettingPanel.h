#pragma once

#include "KvZENTRA_GuiCommon.h"
#include "KvParameterAttachments.h"
#include "MidiTranspPanel.h"
#include "MidiReTriggerPanel.h"

/**
    The "Midi" tab: output channel knob with its lock, the base note menu, the MIDI transpose
    strip and the retrigger strip.

    The three note menus belong to the user's settings, not to the song: they report to the
    editor (their combo-box listener), which stores the choice and rewrites the settings file.
    The tab reads the stored settings once, for the menus' first selections.
*/
class KvZENTRA_MidiSettingPanel : public KvZENTRA_GuiCommon
{
public:
    /** A knob that only takes whole channel indices: a dragged value is rounded down. */
    class SnapSlider : public KvWholeValueSlider
    {
    public:
        double snapValue (double attemptedValue, DragMode) override
        {
            return (double) std::floor ((float) attemptedValue);
        }
    };

    /** retriggerNotes: the processor's three retrigger notes; the centre and base notes are
        their values when the window opens. */
    KvZENTRA_MidiSettingPanel (juce::AudioProcessorValueTreeState& state, juce::ComboBox::Listener* comboBoxListener,
                               int midiTransposeCentreNote, const std::atomic<int>* retriggerNotes, int baseMidiNote);
    ~KvZENTRA_MidiSettingPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int numBaseNotes = 8;
    static constexpr int semitonesPerOctave = 12;

    std::unique_ptr<SnapSlider> midiChannelKnob;
    std::unique_ptr<KvSliderAttachment> midiChannelAttachment;
    juce::Label midiTitleLabel;
    juce::Label outChannelLabel;
    std::unique_ptr<MidiTranspPanel> midiTranspPanel;
    std::unique_ptr<MidiReTriggerPanel> midiReTriggerPanel;
    juce::Label baseMidiNoteLabel;
    std::unique_ptr<juce::ComboBox> baseMidiNoteMenu;
    juce::TextButton channelLockButton;
    std::unique_ptr<KvButtonAttachment> channelLockAttachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_MidiSettingPanel)
};
