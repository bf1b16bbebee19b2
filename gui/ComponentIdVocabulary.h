#pragma once

#include <juce_core/juce_core.h>

/**
    The component IDs of every action control of the window. The editor tells its controls apart
    by these, compared whole and case-sensitively; controls bound to parameters carry none.
*/
namespace ComponentIdVocabulary
{
    // Top bar.
    constexpr const char* undo = "undo";
    constexpr const char* redo = "redo";
    constexpr const char* midiPanic = "midipanic";
    constexpr const char* pluginMenu = "plugin_menu";
    constexpr const char* presetMenu = "button_preset";
    constexpr const char* previousPreset = "button_preset_left";
    constexpr const char* nextPreset = "button_preset_right";

    // Row panel.
    constexpr const char* retriggerRow1 = "retrig_seq1";
    constexpr const char* setAllValueKnob = "setallknob";
    constexpr const char* setAllTargetSlider = "setalltarget";
    constexpr int numSetAllButtons = 7;

    // "Midi" tab.
    constexpr const char* baseMidiNoteMenu = "basemidinote";
    constexpr const char* transposeCentreMenu = "miditransp_assignmenu";
    constexpr const char* retriggerNoteMenu = "midiReTrigger_assignedNote1";

    /** A hidden slider that a panel follows a value through; only its own panel reacts to it. */
    constexpr const char* panelControlKnob = "ctrlknob";

    /** "seqmode2_rndrstrow_" + kind + "_rnd" (or "_rst" to clear): the row strip's buttons. */
    juce::String rowToolId (int stepKind, bool clear);

    /** "seqmode2_rndrststep_step" + step (1..16, no leading zero) + "_rnd" or "_rst". */
    juce::String stepToolId (int step1Based, bool clear);

    /** "setall_row1_button" + operation (0..6). */
    juce::String setAllButtonId (int operation);
}
