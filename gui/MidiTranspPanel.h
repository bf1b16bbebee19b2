#pragma once

#include "KvZENTRA_GuiCommon.h"
#include "KvParameterAttachments.h"
#include <juce_audio_utils/juce_audio_utils.h>

/**
    The MIDI transpose strip of the "Midi" tab: the on/off switch of MIDI transposition, the
    menu of the centre key (reported to the editor, which stores it) and a keyboard of notes
    0..24 that lights the key of the row's transposition (key 12 = none).

    The transposition is followed through a hidden slider on "zentra_row1_tp".
*/
class MidiTranspPanel : public KvZENTRA_GuiCommon
{
public:
    /** centreNote is the transpose centre note when the window opens; only the menu's first
        selection reads it. */
    MidiTranspPanel (juce::AudioProcessorValueTreeState& state, juce::ComboBox::Listener* comboBoxListener,
                     int centreNote);
    ~MidiTranspPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void handleAsyncUpdate() override;

    static constexpr int lowestKey = 0;
    static constexpr int highestKey = 24;
    static constexpr int numWhiteKeys = 15;
    static constexpr int numCentreNotes = 9;

    /** The centre-note menu's item for a centre note (id k stands for note 12 k), 0 for none. */
    static int itemIdForCentreNote (int centreNote) noexcept;

    juce::Label titleLabel;
    juce::Label centreLabel;
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard { keyboardState, juce::KeyboardComponentBase::horizontalKeyboard };
    std::unique_ptr<juce::TextButton> transposeOnOffButton;
    std::unique_ptr<KvButtonAttachment> transposeOnOffAttachment;
    std::unique_ptr<juce::ComboBox> centreNoteMenu;
    std::unique_ptr<juce::Slider> transposeSlider;
    std::unique_ptr<KvSliderAttachment> transposeAttachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTranspPanel)
};
