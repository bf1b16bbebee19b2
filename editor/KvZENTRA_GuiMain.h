#pragma once

#include "gui/KvParameterAttachments.h"
#include "gui/KvZENTRA_free_ModePanel.h"

/**
    The content of the plug-in window: the title bar with the product name and version, the top
    bar's controls (panic, mute, plug-in menu, preset button with the preset name over it,
    previous and next, undo and redo, the maker's name) and, below, the mode panel.

    It handles no event itself: its action buttons report to the editor by component ID and
    the mute button is attached to its parameter.
*/
class KvZENTRA_GuiMain : public KvZENTRA_GuiCommon
{
public:
    static constexpr int numMenuButtons = 4;
    static constexpr int undoButton = 0, redoButton = 1;

    KvZENTRA_GuiMain (juce::AudioProcessorValueTreeState& valueTreeState,
                      juce::Slider::Listener* sliderListener,
                      juce::Button::Listener* buttonListener,
                      juce::ComboBox::Listener* comboBoxListener,
                      const std::atomic<int>* currentSteps,
                      int* selectedTabIndex,
                      const std::atomic<int>* knobRangeSetting,
                      const juce::String& pluginVersion,
                      juce::Value& presetNameValue,
                      int midiTransposeCentreNote,
                      const std::atomic<int>* retriggerNotes,
                      const std::atomic<int>* baseMidiNote,
                      juce::Value rootNoteValue,
                      juce::Value scaleValue);
    ~KvZENTRA_GuiMain() override;

    /** Lights the undo button and lets it take clicks, or greys and disables it. */
    void setUndoButtonActive (bool canUndo);
    void setRedoButtonActive (bool canRedo);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<KvZENTRA_free_ModePanel> modePanel;
    const juce::String pluginVersion;
    juce::Label companyLabel;
    juce::Label presetNameLabel;
    juce::TextButton panicButton;
    std::unique_ptr<juce::TextButton> muteButton;
    std::unique_ptr<KvButtonAttachment> muteAttachment;
    juce::OwnedArray<juce::TextButton> menuButtons;
    juce::OwnedArray<juce::TextButton> undoRedoButtons;
    const juce::Colour undoRedoOffColour { 0xff282828 };
    const juce::Colour undoRedoOnColour { 0xffcccccc };
    /** The window width, shared with the panels that scale with it; the design width until laid out. */
    juce::Value guiWidth;

private:
    void setUndoRedoButtonActive (int index, bool canAct);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_GuiMain)
};
