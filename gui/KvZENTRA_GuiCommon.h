#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "lookandfeel/KvCLAF_CompanyLabel.h"
#include "lookandfeel/KvCLAF_MidiLockButton.h"
#include "lookandfeel/KvCLAF_MidiMuteButton.h"
#include "lookandfeel/KvCLAF_MidiPanicButton.h"
#include "lookandfeel/KvCLAF_OutlinedComboBox.h"
#include "lookandfeel/KvCLAF_PresetNameLabel.h"
#include "lookandfeel/KvCLAF_UndoRedoButton.h"
#include "lookandfeel/KVZENTRA_LookAndFeel_NumbBox.h"
#include "lookandfeel/KvZENTRA_CLAF_BaseMidiNoteLabel.h"
#include "lookandfeel/KvZENTRA_CLAF_CtrlSlider.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatButton2.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatComboBox.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatComboBox2.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatNormalKnob.h"
#include "lookandfeel/KvZENTRA_CLAF_Knob4.h"
#include "lookandfeel/KvZENTRA_CLAF_LfoDepthKnob.h"
#include "lookandfeel/KvZENTRA_CLAF_MenuButton.h"
#include "lookandfeel/KvZENTRA_CLAF_NoteDispLabel2.h"
#include "lookandfeel/KvZENTRA_CLAF_NumbBox2.h"
#include "lookandfeel/KvZENTRA_CLAF_OctSlider.h"
#include "lookandfeel/KvZENTRA_CLAF_PanelRndRstButton.h"
#include "lookandfeel/KvZENTRA_CLAF_PolarityButton.h"
#include "lookandfeel/KvZENTRA_CLAF_ReTrigButton.h"
#include "lookandfeel/KvZENTRA_CLAF_RndRstButton.h"
#include "lookandfeel/KvZENTRA_CLAF_SetAllKnobButton.h"
#include "lookandfeel/KvZENTRA_CLAF_SimpleNameLabel.h"
#include "lookandfeel/KvZENTRA_CLAF_StepOnOffButton.h"
#include "lookandfeel/KvZENTRA_CLAF_TabPanel.h"
#include "lookandfeel/KvZENTRA_CLAF_TieMuteButton.h"
#include "lookandfeel/KvZENTRA_MidiTranspLabel.h"
#include "lookandfeel/KvZENTRA_PanelLabel.h"
#include "lookandfeel/KvZENTRA_ParamNameLabel.h"
#include "lookandfeel/KvZENTRA_StepLed.h"

/**
    Base of every panel and element of the window: a component that is also an asynchronous
    updater, a timer and a slider listener (all three callbacks empty here), with its own
    object of every control look, the window's palette and the design's reference width.

    Each instance owns its looks, so a colour one panel sets on its look changes only that panel.
    The base draws nothing, lays out nothing, starts no timer and triggers no update.
*/
class KvZENTRA_GuiCommon : public juce::Component,
                           public juce::AsyncUpdater,
                           public juce::Timer,
                           public juce::Slider::Listener
{
public:
    KvZENTRA_GuiCommon();
    ~KvZENTRA_GuiCommon() override;

    void timerCallback() override {}
    void sliderValueChanged (juce::Slider*) override {}
    void handleAsyncUpdate() override {}

    /** A knob that takes whole values 0..top only, rounding a dragged value down. */
    template <int top>
    class FloorSnapKnob : public juce::Slider
    {
    public:
        static constexpr int topValue = top;

        double snapValue (double attemptedValue, DragMode) override
        {
            for (int k = 0; k < top; ++k)
                if (attemptedValue < (double) (k + 1))
                    return (double) k;

            return (double) top;
        }
    };

    class SnapKnobKnobRange : public FloorSnapKnob<4> {};
    class SnapKnobGoct : public FloorSnapKnob<4> {};
    class SnapKnobTp : public FloorSnapKnob<24> {};

    //==============================================================================
    KvZENTRA_CLAF_Knob4 knob4Laf;
    KVZENTRA_LookAndFeel_NumbBox numbBoxLaf;
    KvZENTRA_CLAF_NoteDispLabel2 noteDispLabel2Laf;
    KvZENTRA_StepLed stepLedLaf;
    KvZENTRA_CLAF_RndRstButton rndRstButtonLaf;
    KvZENTRA_CLAF_OctSlider octSliderLaf;
    KvZENTRA_CLAF_StepOnOffButton stepOnOffButtonLaf;
    KvZENTRA_CLAF_FlatComboBox flatComboBoxLaf;
    KvZENTRA_CLAF_TabPanel tabPanelLaf;
    KvZENTRA_CLAF_CtrlSlider ctrlSliderLaf;
    KvZENTRA_CLAF_LfoDepthKnob lfoDepthKnobLaf;
    KvZENTRA_CLAF_SimpleNameLabel simpleNameLabelLaf;
    KvZENTRA_PanelLabel panelLabelLaf;
    KvZENTRA_ParamNameLabel paramNameLabelLaf;
    KvZENTRA_CLAF_SetAllKnobButton setAllKnobButtonLaf;
    KvZENTRA_CLAF_FlatNormalKnob flatNormalKnobLaf;
    KvCLAF_CompanyLabel companyLabelLaf;
    KvZENTRA_CLAF_MenuButton menuButtonLaf;
    KvZENTRA_CLAF_NumbBox2 numbBox2Laf;
    KvCLAF_UndoRedoButton undoRedoButtonLaf;
    KvCLAF_OutlinedComboBox outlinedComboBoxLaf;
    KvZENTRA_CLAF_TieMuteButton tieMuteButtonLaf;
    KvCLAF_PresetNameLabel presetNameLabelLaf;
    KvCLAF_MidiPanicButton midiPanicButtonLaf;
    KvZENTRA_CLAF_FlatButton2 flatButton2Laf;
    KvZENTRA_CLAF_FlatComboBox2 flatComboBox2Laf;
    KvZENTRA_CLAF_PanelRndRstButton panelRndRstButtonLaf;
    KvZENTRA_CLAF_ReTrigButton reTrigButtonLaf;
    KvZENTRA_MidiTranspLabel midiTranspLabelLaf;
    KvZENTRA_CLAF_PolarityButton polarityButtonLaf;
    KvZENTRA_CLAF_BaseMidiNoteLabel baseMidiNoteLabelLaf;
    KvCLAF_MidiMuteButton midiMuteButtonLaf;
    KvCLAF_MidiLockButton midiLockButtonLaf;

    //==============================================================================
    const juce::Colour numbBoxOutlineColour { 0xff999999 };
    const juce::Colour elementBackgroundColour { 0xff202020 };
    const juce::Colour modePanelBackgroundColour { 0xff232323 };
    const juce::Colour panelBackgroundColour { 0xffd1d1d1 };
    const juce::Colour highlightedPanelBackgroundColour { 0xffdfdfdf };
    const juce::Colour rowTitleTextColour { 0xff565656 };
    const float referenceWidth = 1252.0f;

private:
    void setBaseColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_GuiCommon)
};
