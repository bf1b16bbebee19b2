/*
 * Declares the base that the window's panels derive from: the control looks, the palette constants
 * and the snapping knob templates. A derived panel calls setLookAndFeel with one of its
 * KvPanelLook members, overrides the empty callbacks it needs, and paints with the palette
 * constants. The looks' starting colours come from setBaseColours. The knob templates snap
 * proposed values to whole settings for knobs with a fixed number of positions.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "KvPanelLook.h"
#include "KvWholeValueSlider.h"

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

    Each instance owns its looks, so a colour one panel sets on its look changes only that panel;
    a look is built when the panel first uses it (see KvPanelLook), with the base's colours.
    The base draws nothing, lays out nothing, starts no timer and triggers no update.
*/
class KvZENTRA_GuiCommon : public juce::Component,
                           public juce::AsyncUpdater,
                           public juce::Timer,
                           public juce::Slider::Listener
{
public:
    // Only registers the colour setups; it builds no look.
    KvZENTRA_GuiCommon();
    ~KvZENTRA_GuiCommon() override;

    // Empty, so a derived panel overrides only the callbacks it uses. A panel that starts the
    // timer or triggers an update without overriding the matching callback gets no effect.
    void timerCallback() override {}
    void sliderValueChanged (juce::Slider*) override {}
    void handleAsyncUpdate() override {}

    /** A knob that takes whole values 0..top only, rounding a dragged value down. */
    template <int top>
    class FloorSnapKnob : public KvWholeValueSlider
    {
    public:
        // Exposes the template argument, so code can read a knob type's highest setting from the
        // type.
        static constexpr int topValue = top;

        // Floors the proposal into 0..top. With top 4: 2.7 fails the tests 2.7 < 1 and 2.7 < 2,
        // passes 2.7 < 3 and returns 2. A proposal of 3.5 returns 3, and anything at or above 4
        // returns 4. A negative proposal passes the first test and returns 0.
        double snapValue (double attemptedValue, DragMode) override
        {
            for (int k = 0; k < top; ++k)
                if (attemptedValue < (double) (k + 1))
                    return (double) k;

            return (double) top;
        }
    };

    // Three distinct types over two bounds, so each use site names its own knob type; the two
    // types with top 4 behave alike.
    class SnapKnobKnobRange : public FloorSnapKnob<4> {};
    class SnapKnobGoct : public FloorSnapKnob<4> {};
    class SnapKnobTp : public FloorSnapKnob<24> {};

    //==============================================================================
    KvPanelLook<KvZENTRA_CLAF_Knob4> knob4Laf;
    // A base's members are destroyed after every member of a derived class. So a control owned by
    // a derived panel is destroyed while the look it uses still exists.
    KvPanelLook<KVZENTRA_LookAndFeel_NumbBox> numbBoxLaf;
    KvPanelLook<KvZENTRA_CLAF_NoteDispLabel2> noteDispLabel2Laf;
    KvPanelLook<KvZENTRA_StepLed> stepLedLaf;
    KvPanelLook<KvZENTRA_CLAF_RndRstButton> rndRstButtonLaf;
    KvPanelLook<KvZENTRA_CLAF_OctSlider> octSliderLaf;
    KvPanelLook<KvZENTRA_CLAF_StepOnOffButton> stepOnOffButtonLaf;
    KvPanelLook<KvZENTRA_CLAF_FlatComboBox> flatComboBoxLaf;
    KvPanelLook<KvZENTRA_CLAF_TabPanel> tabPanelLaf;
    KvPanelLook<KvZENTRA_CLAF_CtrlSlider> ctrlSliderLaf;
    KvPanelLook<KvZENTRA_CLAF_LfoDepthKnob> lfoDepthKnobLaf;
    KvPanelLook<KvZENTRA_CLAF_SimpleNameLabel> simpleNameLabelLaf;
    KvPanelLook<KvZENTRA_PanelLabel> panelLabelLaf;
    KvPanelLook<KvZENTRA_ParamNameLabel> paramNameLabelLaf;
    KvPanelLook<KvZENTRA_CLAF_SetAllKnobButton> setAllKnobButtonLaf;
    KvPanelLook<KvZENTRA_CLAF_FlatNormalKnob> flatNormalKnobLaf;
    KvPanelLook<KvCLAF_CompanyLabel> companyLabelLaf;
    KvPanelLook<KvZENTRA_CLAF_MenuButton> menuButtonLaf;
    KvPanelLook<KvZENTRA_CLAF_NumbBox2> numbBox2Laf;
    KvPanelLook<KvCLAF_UndoRedoButton> undoRedoButtonLaf;
    KvPanelLook<KvCLAF_OutlinedComboBox> outlinedComboBoxLaf;
    KvPanelLook<KvZENTRA_CLAF_TieMuteButton> tieMuteButtonLaf;
    KvPanelLook<KvCLAF_PresetNameLabel> presetNameLabelLaf;
    KvPanelLook<KvCLAF_MidiPanicButton> midiPanicButtonLaf;
    KvPanelLook<KvZENTRA_CLAF_FlatButton2> flatButton2Laf;
    KvPanelLook<KvZENTRA_CLAF_FlatComboBox2> flatComboBox2Laf;
    KvPanelLook<KvZENTRA_CLAF_PanelRndRstButton> panelRndRstButtonLaf;
    KvPanelLook<KvZENTRA_CLAF_ReTrigButton> reTrigButtonLaf;
    KvPanelLook<KvZENTRA_MidiTranspLabel> midiTranspLabelLaf;
    KvPanelLook<KvZENTRA_CLAF_PolarityButton> polarityButtonLaf;
    KvPanelLook<KvZENTRA_CLAF_BaseMidiNoteLabel> baseMidiNoteLabelLaf;
    KvPanelLook<KvCLAF_MidiMuteButton> midiMuteButtonLaf;
    KvPanelLook<KvCLAF_MidiLockButton> midiLockButtonLaf;

    //==============================================================================
    const juce::Colour numbBoxOutlineColour { 0xff999999 };
    // The fill of the dark element boxes: the octave selector, the R/C pair and the step row's
    // field.
    const juce::Colour elementBackgroundColour { 0xff202020 };
    const juce::Colour modePanelBackgroundColour { 0xff232323 };
    // Kept as a static constexpr ARGB, unlike the Colour members, so the capture-free setup
    // lambdas in setBaseColours can use it. panelBackgroundColour is built from it, so the two
    // always match.
    static constexpr juce::uint32 panelBackgroundArgb = 0xffd1d1d1;
    const juce::Colour panelBackgroundColour { panelBackgroundArgb };
    // Used by the knob unit instead of panelBackgroundColour while its knob is hovered or held.
    const juce::Colour highlightedPanelBackgroundColour { 0xffdfdfdf };
    const juce::Colour rowTitleTextColour { 0xff565656 };
    // The width the layout was designed at. A panel scales by its actual width divided by this;
    // for example, a window 626 wide gives a scale of 0.5.
    const float referenceWidth = 1252.0f;

private:
    // Runs once, from the constructor.
    void setBaseColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvZENTRA_GuiCommon)
};
