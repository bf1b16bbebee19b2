#pragma once

#include "KvZENTRA_GuiCommon.h"
#include "KvZENTRA_ComboBox_MenuItemHandler.h"
#include "KvParameterAttachments.h"
#include <juce_audio_utils/juce_audio_utils.h>

/**
    The row's pitch and swing settings in the "SEQ Settings" tab: root and scale menus over a
    one-octave keyboard lit with the chosen scale on the chosen root, the knob range, global
    octave, transpose and swing knobs, and the swing polarity switch.

    Every control is bound to its parameter; the keyboard follows the two menus, polled every
    200 ms, and is relit only when the root or the scale changed.
*/
class KvZENTRA_SeqRowSettingPanelUnit : public KvZENTRA_GuiCommon,
                                        public KvZENTRA_ComboBox_MenuItemHandler,
                                        private juce::MidiKeyboardStateListener
{
public:
    explicit KvZENTRA_SeqRowSettingPanelUnit (juce::AudioProcessorValueTreeState& state);
    ~KvZENTRA_SeqRowSettingPanelUnit() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    static constexpr int timerIntervalMs = 200;

    enum MenuIndex { rootMenu, scaleMenu };
    enum NameLabelIndex { rootScaleLabel, knobRangeLabel, globalOctaveLabel, transposeLabel, swingLabel };

    juce::Label panelLabel;
    juce::OwnedArray<juce::Label> paramNameLabels;
    juce::OwnedArray<juce::ComboBox> settingMenus;
    std::unique_ptr<SnapKnobKnobRange> knobRangeKnob;
    std::unique_ptr<SnapKnobGoct> globalOctaveKnob;
    std::unique_ptr<SnapKnobTp> transposeKnob;
    std::unique_ptr<juce::Slider> swingAmountKnob;
    std::unique_ptr<juce::TextButton> swingPolarityButton;
    std::unique_ptr<KvButtonAttachment> swingPolarityAttachment;
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent scaleKeyboard { keyboardState, juce::KeyboardComponentBase::horizontalKeyboard };
    juce::OwnedArray<KvComboBoxAttachment> comboBoxAttachments;
    juce::OwnedArray<KvSliderAttachment> sliderAttachments;
    int shownRoot = -1;
    int shownScale = -1;

private:
    void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override {}
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

    void addMenu (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::StringArray& items);
    void addKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Slider& knob,
                  juce::LookAndFeel& look);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_SeqRowSettingPanelUnit)
};
