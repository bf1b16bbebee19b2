/*
 * Builds one step's knob column and keeps its note display in step with the knob, the row's knob
 * range, the base note, the step octave, the root and the scale. Three paths refresh the display:
 * the knob's slider listener, the listener on the shared root and scale Values, and a 100 ms
 * timer. The timer polls the processor's atomics and also tracks hover. A hover change goes
 * through an async update that repaints the background. The pitch arithmetic is left to
 * KvZENT_SeqEngine, and this file only maps the result through the scale table.
 */
#include "KvZENTRA_GuiElement_KnobUnit.h"
#include "KvLayoutFractions.h"

#include "core/KvZENT_SeqEngine.h"
#include "core/ScaleTables.h"

namespace
{
    // The arc spans 1.4 pi and is centred on 2 pi, the top of the knob.
    constexpr float knobStartAngle = juce::MathConstants<float>::pi * 1.3f;
    constexpr float knobEndAngle = juce::MathConstants<float>::pi * 2.7f;

    const juce::Colour noteTextColour { 0xeeffffff };
    const juce::Colour ledOffColour { 0xff454545 };
    const juce::Colour ledOnColour { 0xffdddddd };

    // Fractions of the unit's width w and height h.
    struct Layout
    {
        static constexpr float knobMarginOfW = 0.005f;
        static constexpr float knobTopOfH = 0.17f;
        static constexpr float noteInsetOfW = 0.12f;
        static constexpr float noteGapOfH = 0.04f;
        static constexpr float noteHeightOfH = 0.175f;
        static constexpr float ledScaleX = 0.6f;
        static constexpr float ledScaleY = 0.061f;
        static constexpr float ledPivotOfH = 0.04f;
    };

    using KvLayoutFractions::truncated;

    // Taken from the scale tables' pitch-class count, so the display's octave arithmetic uses the
    // same modulus as the tables it indexes.
    int semitonesPerOctave() noexcept { return ScaleTables::numPitchClasses; }
}

MidiNoteDispHandler::MidiNoteDispHandler()
{
    // Table 0 matches scaleIndex's initial 0. So when the first update finds scale 0, it can skip
    // the copy and still read a filled table.
    const auto& chromatic = scaleDegreeTables[0];
    scaleTable.addArray (chromatic.data(), (int) chromatic.size());
}

//==============================================================================
KvZENTRA_GuiElement_KnobUnit::KvZENTRA_GuiElement_KnobUnit (int k, juce::AudioProcessorValueTreeState& state,
                                                            const std::atomic<int>* knobRange,
                                                            const std::atomic<int>* baseNote,
                                                            juce::Value sharedRootNote, juce::Value sharedScale)
    : stepNumber (k), stepID ("step" + juce::String (k)), knobRangeSetting (knobRange), baseMidiNote (baseNote),
      stepOctave (state.getRawParameterValue ("zentra_row1_step" + juce::String (k) + "oct"))
{
    // All three pointers are dereferenced on every update and every timer tick with no further
    // check.
    jassert (knobRangeSetting != nullptr && baseMidiNote != nullptr && stepOctave != nullptr);

    // Refers to the shared Values, so a root or scale change made elsewhere reaches valueChanged
    // here.
    rootNoteValue.referTo (sharedRootNote);
    scaleValue.referTo (sharedScale);
    rootNoteValue.addListener (this);
    scaleValue.addListener (this);

    noteDisplay = std::make_unique<juce::Label> ("noteDisp", juce::String());
    noteDisplay->setLookAndFeel (&noteDispLabel2Laf);
    noteDisplay->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*noteDisplay);

    // Set on this unit's own look object, so only this unit's note text takes this colour.
    noteDispLabel2Laf.setColour (juce::Label::textColourId, noteTextColour);

    knob = std::make_unique<juce::Slider> (juce::String (k));
    knob->setLookAndFeel (&knob4Laf);
    knob->setComponentID (stepID);
    // sliderValueChanged also checks the component ID set just above, so only this knob updates
    // the note.
    knob->addListener (this);
    // Stopping at the ends: JUCE wraps a drag past the top of a rotary slider round to the
    // bottom unless it stops there, which would throw the note from the top of the range to C.
    knob->setRotaryParameters (knobStartAngle, knobEndAngle, true);
    knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (*knob);

    // The note parameter's ID differs from the octave parameter's ID, read in the initialiser
    // list, only by its suffix.
    knobAttachment = std::make_unique<KvSliderAttachment> (state, "zentra_row1_step" + juce::String (k) + "note", *knob);

    stepLed = std::make_unique<juce::TextButton> ("Step Led");
    stepLed->setButtonText ({});
    stepLed->setLookAndFeel (&stepLedLaf);
    stepLed->setInterceptsMouseClicks (false, false);
    // Both colours are set on the button itself, so the toggle state that the step grid sets is
    // the only thing that picks lit or unlit.
    stepLed->setColour (juce::TextButton::buttonColourId, ledOffColour);
    stepLed->setColour (juce::TextButton::buttonOnColourId, ledOnColour);
    addAndMakeVisible (*stepLed);

    setOpaque (true);
    // lastKnobRange starts at -1, so the first tick finds a changed range and fills the display
    // for any range setting of 0 or above.
    startTimer (timerIntervalMs);
}

KvZENTRA_GuiElement_KnobUnit::~KvZENTRA_GuiElement_KnobUnit()
{
    // Stops the timer first so no tick runs during teardown. The attachment is released before the
    // knob it is bound to.
    stopTimer();
    knobAttachment.reset();
    noteDisplay.reset();
    knob.reset();
    stepLed.reset();
    rootNoteValue.removeListener (this);
    scaleValue.removeListener (this);
}

//==============================================================================
void KvZENTRA_GuiElement_KnobUnit::updateNoteDisplay()
{
    // Read as text and converted, so a number or a numeric string both work; non-numeric text
    // gives 0.
    rootNote = rootNoteValue.toString().getIntValue();

    // The processor stores 0..22 only; anything else shows the nearest scale, as the engine plays it.
    const int scale = ScaleTables::clampScaleIndex (scaleValue.toString().getIntValue());
    // Copies a table only when the clamped scale differs from the one shown.
    if (scale != scaleIndex)
    {
        scaleIndex = scale;
        const auto& degrees = scaleDegreeTables[(size_t) scale];
        for (int pc = 0; pc < (int) degrees.size(); ++pc)
            scaleTable.set (pc, degrees[(size_t) pc]);
    }

    if (noteDisplay == nullptr || knob == nullptr)
        return;

    // The knob range in semitones is the number of octaves times semitonesPerOctave.
    const float octaves = (float) knobRangeSetting->load (std::memory_order_relaxed);
    const int octave = semitonesPerOctave();
    const float range = octaves * (float) octave;
    lastBaseMidiNote = baseMidiNote->load (std::memory_order_relaxed);
    // The base note and octave are stored here so that timerCallback can tell when either changes.
    lastStepOctave = stepOctave->load (std::memory_order_relaxed);
    const float base = KvZENT_SeqEngine::usableBaseNote (lastBaseMidiNote);
    const float offset = KvZENT_SeqEngine::stepOctaveSemitones (lastStepOctave);

    // Counted from what the bottom of the knob plays, by the row's own single-precision sum:
    // the knob holds the parameter's single-precision value, which the engine plays.
    const int bottom = KvZENT_SeqEngine::knobPitch (0.0f, range, base, offset);
    // i is the played pitch counted from the pitch of the knob's bottom position.
    const int i = KvZENT_SeqEngine::knobPitch ((float) knob->getValue(), range, base, offset) - bottom;
    const int m = i % octave;
    // n is i's octave start plus the scale degree shifted by the root and wrapped into that
    // octave. With 12 pitch classes, root 3 and scaleTable[2] = 2, i = 14 gives m = 2 and n = 12 +
    // (2 + 3) % 12 = 17.
    const int n = (i - m) + (scaleTable[m] + rootNote) % octave;

    noteDisplay->setText (juce::String (n), juce::dontSendNotification);
}

void KvZENTRA_GuiElement_KnobUnit::sliderValueChanged (juce::Slider* slider)
{
    // Ignores any slider other than this knob.
    if (slider != nullptr && slider->getComponentID() == stepID)
        updateNoteDisplay();
}

void KvZENTRA_GuiElement_KnobUnit::valueChanged (juce::Value&)
{
    updateNoteDisplay();
}

bool KvZENTRA_GuiElement_KnobUnit::isKnobHoveredOrHeld() const
{
    // Passing false limits both tests to the knob itself, not its children.
    return knob->isMouseOver (false) || knob->isMouseButtonDown (false);
}

void KvZENTRA_GuiElement_KnobUnit::timerCallback()
{
    if (knob == nullptr)
        return;

    // Hover is kept as 0 or 1 and compared, so a repaint is requested only when it changes.
    const int over = isKnobHoveredOrHeld() ? 1 : 0;
    if (over != mouseOverKnob)
    {
        mouseOverKnob = over;
        cancelPendingUpdate();
        triggerAsyncUpdate();
    }

    // lastKnobRange is updated only here. The base note and octave values are stored inside
    // updateNoteDisplay.
    const int range = knobRangeSetting->load (std::memory_order_relaxed);
    if (range != lastKnobRange
        || baseMidiNote->load (std::memory_order_relaxed) != lastBaseMidiNote
        || stepOctave->load (std::memory_order_relaxed) != lastStepOctave)
    {
        lastKnobRange = range;
        updateNoteDisplay();
    }
}

void KvZENTRA_GuiElement_KnobUnit::handleAsyncUpdate()
{
    // Runs on the message thread after a hover change; paint then picks the background from
    // mouseOverKnob.
    repaint();
}

//==============================================================================
void KvZENTRA_GuiElement_KnobUnit::paint (juce::Graphics& g)
{
    g.fillAll (mouseOverKnob == 1 ? highlightedPanelBackgroundColour : panelBackgroundColour);
}

void KvZENTRA_GuiElement_KnobUnit::resized()
{
    const int w = getWidth(), h = getHeight();

    // The knob is a square as wide as the unit minus a margin on each side, clamped at 0 for a
    // very narrow unit.
    const int margin = truncated (Layout::knobMarginOfW, w);
    const int knobSide = juce::jmax (w - 2 * margin, 0);
    knob->setBounds (margin, truncated (Layout::knobTopOfH, h), knobSide, knobSide);

    const int noteInset = truncated (Layout::noteInsetOfW, w);
    // Placed just under the knob, so the note display's top follows the knob's square.
    noteDisplay->setBounds (noteInset, knob->getBottom() + truncated (Layout::noteGapOfH, h),
                            juce::jmax (w - 2 * noteInset, 0), KvLayoutFractions::rounded (Layout::noteHeightOfH, h));

    // The LED is the whole unit scaled about (w/2, pivotY): 60% of the width centred, and 6.1% of
    // the height near the top. With w = 100, h = 200 and pivotY = 8, it spans x 20..80 and y about
    // 7.5..19.7 before conversion to ints.
    const auto pivotY = (float) truncated (Layout::ledPivotOfH, h);
    stepLed->setBounds (getLocalBounds().transformedBy (
        juce::AffineTransform::scale (Layout::ledScaleX, Layout::ledScaleY, (float) (w / 2), pivotY)));
}
