#pragma once

#include "KvSharedDefaultLook.h"
#include "KvZENTRA_GuiMain.h"
#include "KvZENTRA_PluginMenuCommands.h"
#include "KvZENTRA_PluginMenuPresetHandler.h"
#include "RandomizeHandler.h"
#include "core/KvzentraAudioProcessor.h"
#include "gui/KvLostReleaseGuard.h"
#include <unordered_map>

/**
    The plug-in window. It shares the process's default look with every other open window,
    builds the main window over its whole area, puts a resize corner with fixed limits and
    aspect ratio in its bottom-right corner, opens at the stored size, keeps the undo and redo
    buttons current and stores the size when it changed.

    It is also the listener of every action control of the window and dispatches them by
    component ID. It writes parameters through the program's own setter and hands the audio
    thread its requests (panic, retrigger) through the engine's request flags only.
*/
class KvzentraAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Slider::Listener,
                                     public juce::Button::Listener,
                                     public juce::ComboBox::Listener,
                                     public RandomizeHandler,
                                     public juce::MultiTimer,
                                     public juce::AsyncUpdater,
                                     public KvZENTRA_PluginMenuPresetHandler
{
public:
    static constexpr int undoRedoTimer = 0;
    static constexpr int undoRedoIntervalMs = 500;
    static constexpr int windowSizeTimer = 2;
    static constexpr int windowSizeIntervalMs = 1000;

    /** What the seven set-all arrows do to the note knobs. */
    enum SetAllOperation
    {
        setMin = 0,
        decrease,
        rotateLeft,
        setCenter,
        rotateRight,
        increase,
        setMax,
        numSetAllOperations
    };

    explicit KvzentraAudioProcessorEditor (KvzentraAudioProcessor& processor);
    /** The window with the menus, file choosers, message boxes, file manager and browser it
        is given (tests give stand-ins). */
    KvzentraAudioProcessorEditor (KvzentraAudioProcessor& processor, KvPluginMenuServices desktopServices);
    ~KvzentraAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void timerCallback (int timerID) override;
    void handleAsyncUpdate() override {}

    /** Random values for one kind on all 16 steps. */
    void randomizeRowType (StepKind kind);
    /** The default of one kind on all 16 steps. */
    void resetRowType (StepKind kind);
    /** Random values, or the defaults, for all seven kinds of one step (index 0..15). */
    void randomizeOrResetStep (int stepIndex, bool reset);
    /** One set-all operation on the 16 note values. */
    void setAllStepValues (SetAllOperation operation);

    /** The plug-in menu at its button; a chosen command goes to handlePluginMenuResult. */
    void showPluginMenu (juce::Button&);
    /** A plug-in menu command, or the 1-based position of a listed preset to load. */
    void handlePluginMenuResult (int id);
    /** Asks for a file name and saves the current values there as a preset. */
    void savePresetAs();
    /** The preset menu at its button; a chosen preset is loaded. */
    void showPresetMenu (juce::Button&);

    std::unique_ptr<KvZENTRA_GuiMain> guiMain;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;
    juce::ComponentBoundsConstrainer resizeConstrainer;

private:
    KvzentraAudioProcessor* audioProcessor;
    /** The process's default look, shared with every other open window; declared before the
        tooltip window, which draws with it. */
    juce::SharedResourcePointer<KvSharedDefaultLook> defaultLook;

public:
    juce::TooltipWindow tooltipWindow;

private:
    /** Lights the Undo and Redo buttons as the history stands; the timer does it twice a second,
        an Undo or Redo click at once, so that Redo is ready right after Undo. */
    void showUndoRedoState();

    using ButtonAction = std::function<void (juce::Button&)>;
    using SliderAction = std::function<void (float)>;
    using ComboBoxAction = std::function<void (int selectedId)>;

    void buildActionTables();

    void writeParameter (int index, float normalisedValue);
    float readParameter (int index) const;
    float parameterDefault (int index) const;
    float drawRandomValue (int kind);
    void setAllTargetValues (float value);
    /** During a drag of the set-all value box: the parameter's gesture opens with its first value
        and stays open until the drag ends, as a single knob's does. */
    void writeParameterInDrag (int index, float normalisedValue);
    void endSetAllDrag();
    /** Stores one MIDI setting chosen in the "Midi" tab; the file is written only when it changed. */
    void storeMidiSetting (std::atomic<int>& setting, int value);

    const float designWidth = 1252.0f, designHeight = 480.0f;
    /** A drag of the set-all value box is one undo edit, pauses included, and one gesture for
        each parameter it writes. */
    bool setAllDragOpen = false;
    juce::Array<juce::AudioProcessorParameter*> setAllDragGestures;

    /** Menus, presets and the other plug-in menu commands; gone before anything they use. */
    std::unique_ptr<KvZENTRA_PluginMenuCommands> menuCommands;

    std::unordered_map<juce::String, ButtonAction> buttonActions;
    std::unordered_map<juce::String, SliderAction> sliderActions;
    std::unordered_map<juce::String, ComboBoxAction> comboBoxActions;

    /** A host may hide the window during a drag; the release it never sends is delivered here. */
    KvLostReleaseGuard lostReleaseGuard { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvzentraAudioProcessorEditor)
};
