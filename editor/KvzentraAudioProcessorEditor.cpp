/*
 * The plug-in window: it builds the main GUI and a resize corner, opens at the stored size, and
 * runs two timers that refresh the Undo and Redo buttons and save size changes. Every button,
 * slider and combo box of the window reports here, and the editor looks up an action by the
 * control's component ID in three tables built once in the constructor. Parameter writes go
 * through the processor's value tree state, and each action is grouped into one undo edit. A drag
 * of the set-all value knob keeps one edit, plus one gesture per parameter it writes, open from
 * drag start until endSetAllDrag. Menu and preset commands are forwarded to a command object,
 * which the destructor destroys first.
 */
#include "KvzentraAudioProcessorEditor.h"
#include "KvXErrorFilter.h"
#include "core/KvWholeValue.h"
#include "gui/ComponentIdVocabulary.h"

namespace
{
    namespace Ids = ComponentIdVocabulary;

    constexpr int tooltipDelayMs = 700;
    const juce::Colour tooltipBackground { 0xff787878 };
    const juce::Colour editorBackground { 0xff000000 };

    // Size limits and the corner, as fractions of the design size.
    constexpr float minSizeFactor = 0.4f, maxSizeFactor = 5.0f;
    // Example with the design width of 1252: the corner side is round(1252 * 0.018) =
    // round(22.536) = 23 pixels, and resized() places it 2 pixels in from the right and bottom
    // edges.
    constexpr float cornerFraction = 0.018f;
    constexpr int cornerEdgeGap = 2;

    // Above this draw a random tie or mute is on.
    constexpr float switchOnThreshold = 0.8f;
    // One arrow press up or down on the note knobs.
    constexpr float setAllStep = 0.09984f;
    constexpr float setAllCentre = 0.5f;

    // The "Midi" tab's menus: item ids and what they stand for.
    constexpr int octaveSemitones = 12;
    // The first menu item is id 1, so base-note item 3 stores 3 * 12 = 36, and centre-note item 9
    // stores 108.
    constexpr int baseNoteItems = 8, centreNoteItems = 9;
    // Retrigger items 1..129 store the id minus 2, so item 2 stores 0 and item 129 stores 127.
    constexpr int retriggerFirstItem = 1, retriggerLastItem = 129, retriggerItemOffset = 2;

    // These values are what setAllTarget holds. noTarget, or any value outside the three others,
    // makes setAllTargetValues write nothing.
    enum SetAllTarget { noTarget = 0, velocityTarget, gateTarget, probabilityTarget };

    // The cast truncates toward zero: 1252 * 0.4 = 500.8 gives 500, and 480 * 0.4 = 192 gives 192.
    int truncatedProduct (float a, float b)   { return (int) (a * b); }
}

// JUCE's processor base takes ownership of the returned window.
juce::AudioProcessorEditor* KvzentraAudioProcessor::createEditor()
{
    return new KvzentraAudioProcessorEditor (*this);
}

//==============================================================================

KvzentraAudioProcessorEditor::KvzentraAudioProcessorEditor (KvzentraAudioProcessor& p)
    : KvzentraAudioProcessorEditor (p, KvPluginMenuServices::createForDesktop())
{
}

KvzentraAudioProcessorEditor::KvzentraAudioProcessorEditor (KvzentraAudioProcessor& p, KvPluginMenuServices desktopServices)
    : juce::AudioProcessorEditor (p),
      audioProcessor (&p),
      tooltipWindow (nullptr, tooltipDelayMs)
{
    // Before the window exists: JUCE makes requests on windows the host may destroy meanwhile.
    KvXErrorFilter::takeJuceDisplayErrors();

    // The tooltip window draws with the shared look, so the destructor detaches it again before
    // defaultLook is released.
    tooltipWindow.setLookAndFeel (&defaultLook->look);
    tooltipWindow.setColour (juce::TooltipWindow::backgroundColourId, tooltipBackground);

    // The set-all target selector shows "-" in every new window; the value box acts on what it shows.
    audioProcessor->setAllTarget = noTarget;

    // Most processor state goes in as pointers, so the GUI reads and writes it live. The transpose
    // centre note is loaded once here and passed as a plain value.
    guiMain = std::make_unique<KvZENTRA_GuiMain> (*p.valueTreeState, this, this, this,
                                                  &p.engine->currentSteps[0],
                                                  &p.selectedTabIndex,
                                                  &p.knobRangeSetting,
                                                  p.pluginVersion,
                                                  p.presetNameValue,
                                                  p.midiTransposeCentreNote.load(),
                                                  &p.retriggerNotes[0],
                                                  &p.baseMidiNote,
                                                  juce::Value (p.rootNoteValue),
                                                  juce::Value (p.scaleValue));
    addAndMakeVisible (*guiMain);

    // The resizer holds the constrainer by pointer; its limits and ratio are filled in right
    // below, before the window can be resized.
    resizer = std::make_unique<juce::ResizableCornerComponent> (this, &resizeConstrainer);
    addAndMakeVisible (*resizer);

    // With the 1252 x 480 design size, the corner lets the window range from 500 x 192 to 6260 x
    // 2400.
    resizeConstrainer.setSizeLimits (truncatedProduct (designWidth, minSizeFactor), truncatedProduct (designHeight, minSizeFactor),
                                     truncatedProduct (designWidth, maxSizeFactor), truncatedProduct (designHeight, maxSizeFactor));
    // The division is done in float: 1252 / 480 is about 2.608.
    resizeConstrainer.setFixedAspectRatio ((double) (designWidth / designHeight));

    // menuCommands must exist before buildActionTables, because the menu and preset lambdas call
    // it without a null check.
    menuCommands = std::make_unique<KvZENTRA_PluginMenuCommands> (p, *this, *this, std::move (desktopServices));
    buildActionTables();

    // The stored size, as the settings reader made it usable; the corner's limits and ratio
    // bind only what the corner does.
    const auto size = p.usableWindowSize (p.windowWidth, p.windowHeight);
    // setSize triggers resized(). guiMain and the resizer already exist at this point, so both get
    // their bounds.
    setSize (size.width, size.height);

    // Two ids share the one MultiTimer; timerCallback tells them apart by id.
    startTimer (undoRedoTimer, undoRedoIntervalMs);
    startTimer (windowSizeTimer, windowSizeIntervalMs);
}

KvzentraAudioProcessorEditor::~KvzentraAudioProcessorEditor()
{
    // Stopped first, so no timer callback reaches guiMain or the processor's file writes after the
    // members below are reset.
    stopTimer (undoRedoTimer);
    stopTimer (windowSizeTimer);

    // The slider still sends its drag-end while it goes: the edit must not end a second time.
    endSetAllDrag();

    // No menu, chooser or message box answers into a window that is going.
    menuCommands.reset();
    // Reset after menuCommands, which may still refer to the GUI, and before the tooltip's look is
    // cleared.
    guiMain.reset();
    resizer.reset();
    tooltipWindow.setLookAndFeel (nullptr);
}

//==============================================================================
void KvzentraAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (editorBackground);
}

void KvzentraAudioProcessorEditor::resized()
{
    // The corner size follows the width only. Since the aspect ratio is fixed, it still scales
    // with the window as a whole.
    const int w = getWidth(), h = getHeight();

    // The null checks cover calls made before the children are created or after the destructor has
    // reset them.
    if (guiMain != nullptr)
        guiMain->setBounds (0, 0, w, h);

    if (resizer != nullptr)
    {
        const int k = juce::roundToInt ((float) w * cornerFraction);
        resizer->setBounds (w - cornerEdgeGap - k, h - cornerEdgeGap - k, k, k);
    }
}

void KvzentraAudioProcessorEditor::timerCallback (int timerID)
{
    // Example: after a drag to 1000 x 383, the next tick stores and saves that size once. Later
    // ticks see equal values and write nothing.
    if (timerID == windowSizeTimer)
    {
        // The file is shared by every instance and process: write only what this window changed.
        if (getWidth() != audioProcessor->windowWidth || getHeight() != audioProcessor->windowHeight)
        {
            audioProcessor->windowWidth = getWidth();
            audioProcessor->windowHeight = getHeight();
            audioProcessor->saveWindowSize();
        }
    }
    else if (timerID == undoRedoTimer)
    {
        showUndoRedoState();
    }
}

void KvzentraAudioProcessorEditor::showUndoRedoState()
{
    // Called both by the timer and right after each Undo or Redo click.
    guiMain->setUndoButtonActive (audioProcessor->undoManager->canUndo());
    guiMain->setRedoButtonActive (audioProcessor->undoManager->canRedo());
}

//==============================================================================
void KvzentraAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // A control whose ID has no entry in the table does nothing.
    const auto found = buttonActions.find (button->getComponentID());
    if (found != buttonActions.end())
        found->second (*button);
}

void KvzentraAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    const auto value = (float) slider->getValue();
    const auto found = sliderActions.find (slider->getComponentID());
    if (found != sliderActions.end())
        found->second (value);
}

void KvzentraAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    // Only the set-all value knob opens a drag edit. The flag stops a second drag-start from
    // opening a second edit.
    if (slider->getComponentID() == Ids::setAllValueKnob && ! setAllDragOpen)
    {
        setAllDragOpen = true;
        audioProcessor->undoSteps->beginEdit();
    }
}

void KvzentraAudioProcessorEditor::sliderDragEnded (juce::Slider*)
{
    endSetAllDrag();
}

void KvzentraAudioProcessorEditor::endSetAllDrag()
{
    // The exchange clears the flag and reports whether it was set, so only the first of drag-end
    // and destructor closes the edit.
    if (! std::exchange (setAllDragOpen, false))
        return;

    // This closes each gesture that writeParameterInDrag opened during this drag. The list is then
    // emptied, so the next drag starts with none.
    for (auto* p : setAllDragGestures)
        p->endChangeGesture();

    setAllDragGestures.clear();
    audioProcessor->undoSteps->endEdit();
}

void KvzentraAudioProcessorEditor::comboBoxChanged (juce::ComboBox* comboBox)
{
    const auto found = comboBoxActions.find (comboBox->getComponentID());
    if (found != comboBoxActions.end())
        found->second (comboBox->getSelectedId());
}

void KvzentraAudioProcessorEditor::buildActionTables()
{
    // The lambdas capture the objects these pointers lead to, by reference.
    auto& undoSteps = *audioProcessor->undoSteps;
    auto& engine = *audioProcessor->engine;

    buttonActions = {
        { Ids::undo, [this, &undoSteps] (juce::Button&) { undoSteps.undo(); showUndoRedoState(); } },
        { Ids::redo, [this, &undoSteps] (juce::Button&) { undoSteps.redo(); showUndoRedoState(); } },
        // The audio thread takes both requests in its next block.
        { Ids::midiPanic, [&engine] (juce::Button&) { engine.panicRequested = true; } },
        { Ids::retriggerRow1, [&engine] (juce::Button&) { engine.retriggerRequested = true; } },
        { Ids::pluginMenu, [this] (juce::Button& b) { showPluginMenu (b); } },
        { Ids::presetMenu, [this] (juce::Button& b) { showPresetMenu (b); } },
        { Ids::previousPreset, [this] (juce::Button&) { menuCommands->loadAdjacentPreset (false); } },
        { Ids::nextPreset, [this] (juce::Button&) { menuCommands->loadAdjacentPreset (true); } },
    };

    // Each step kind gets two buttons: a randomize button (id flag false) and a reset button (id
    // flag true).
    for (int kind = 0; kind < numStepKinds; ++kind)
    {
        const auto k = (StepKind) kind;
        buttonActions[Ids::rowToolId (kind, false)] = [this, k] (juce::Button&) { randomizeRowType (k); };
        buttonActions[Ids::rowToolId (kind, true)] = [this, k] (juce::Button&) { resetRowType (k); };
    }

    // Button IDs count steps from 1, while randomizeOrResetStep takes a 0-based index, hence step
    // - 1.
    for (int step = 1; step <= ParamLayout::numSteps; ++step)
    {
        buttonActions[Ids::stepToolId (step, false)] = [this, step] (juce::Button&) { randomizeOrResetStep (step - 1, false); };
        buttonActions[Ids::stepToolId (step, true)] = [this, step] (juce::Button&) { randomizeOrResetStep (step - 1, true); };
    }

    // The enum's order decides which set-all button id runs which operation.
    for (int op = 0; op < numSetAllOperations; ++op)
        buttonActions[Ids::setAllButtonId (op)] = [this, op] (juce::Button&) { setAllStepValues ((SetAllOperation) op); };

    sliderActions = {
        { Ids::setAllValueKnob, [this] (float value) { setAllTargetValues (value); } },
        { Ids::setAllTargetSlider, [this] (float value) { audioProcessor->setAllTarget = KvWholeValue::of (value); } },
    };

    // A menu showing no valid entry reports 0; nothing outside a menu's items is stored.
    auto& p = *audioProcessor;
    comboBoxActions = {
        { Ids::baseMidiNoteMenu, [this, &p] (int id) {
              // Example: the menu reports 0 when it shows no item, and that value is ignored here.
              if (id >= 1 && id <= baseNoteItems)
                  storeMidiSetting (p.baseMidiNote, id * octaveSemitones); } },
        { Ids::transposeCentreMenu, [this, &p] (int id) {
              if (id >= 1 && id <= centreNoteItems)
                  storeMidiSetting (p.midiTransposeCentreNote, id * octaveSemitones); } },
        { Ids::retriggerNoteMenu, [this, &p] (int id) {
              if (id >= retriggerFirstItem && id <= retriggerLastItem)
                  storeMidiSetting (p.retriggerNotes[0], id - retriggerItemOffset); } },
    };
}

// Re-selecting the item already stored writes no file.
void KvzentraAudioProcessorEditor::storeMidiSetting (std::atomic<int>& setting, int value)
{
    if (setting.load() == value)
        return;

    setting = value;
    audioProcessor->saveMidiSettings();
}

//==============================================================================
void KvzentraAudioProcessorEditor::writeParameter (int index, float normalisedValue)
{
    // The index is a position in the processor's parameterIDs list.
    KvParamBase::setParameterValueNotifyingHost (audioProcessor->valueTreeState.get(), audioProcessor->parameterIDs.begin(),
                                                 index, normalisedValue);
}

void KvzentraAudioProcessorEditor::writeParameterInDrag (int index, float normalisedValue)
{
    KvParamBase::setParameterValueInDrag (audioProcessor->valueTreeState.get(), audioProcessor->parameterIDs.begin(),
                                          index, normalisedValue, setAllDragGestures);
}

float KvzentraAudioProcessorEditor::readParameter (int index) const
{
    // An ID with no parameter reads as 0.
    if (auto* parameter = audioProcessor->valueTreeState->getParameter (audioProcessor->parameterIDs[index]))
        return parameter->getValue();

    return 0.0f;
}

float KvzentraAudioProcessorEditor::parameterDefault (int index) const
{
    return KvParamBase::getParameterDefault (audioProcessor->valueTreeState.get(), audioProcessor->parameterIDs.begin(), index);
}

// For tie and mute, a draw above 0.8 switches the value on, about one draw in five. Every other
// kind takes the uniform draw as it is.
float KvzentraAudioProcessorEditor::drawRandomValue (int kind)
{
    const float r = random->nextFloat();

    if (kind == StepKind::tie || kind == StepKind::mute)
        return r > switchOnThreshold ? 1.0f : 0.0f;

    return r;
}

void KvzentraAudioProcessorEditor::randomizeRowType (StepKind kind)
{
    // All 16 writes form one undo step, which closes when edit goes out of scope.
    const KvUndoSteps::ScopedEdit edit (audioProcessor->undoSteps.get());
    for (int step = 1; step <= ParamLayout::numSteps; ++step)
        writeParameter (ParamLayout::stepIndex (step, kind), drawRandomValue (kind));
}

void KvzentraAudioProcessorEditor::resetRowType (StepKind kind)
{
    const KvUndoSteps::ScopedEdit edit (audioProcessor->undoSteps.get());
    // Every step shares the default of its kind.
    const float value = parameterDefault (ParamLayout::stepIndex (1, kind));

    for (int step = 1; step <= ParamLayout::numSteps; ++step)
        writeParameter (ParamLayout::stepIndex (step, kind), value);
}

void KvzentraAudioProcessorEditor::randomizeOrResetStep (int stepIndex, bool reset)
{
    const KvUndoSteps::ScopedEdit edit (audioProcessor->undoSteps.get());
    for (int kind = 0; kind < numStepKinds; ++kind)
    {
        // stepIndex takes a 1-based step, hence the + 1.
        const int index = ParamLayout::stepIndex (stepIndex + 1, kind);
        writeParameter (index, reset ? parameterDefault (index) : drawRandomValue (kind));
    }
}

void KvzentraAudioProcessorEditor::setAllStepValues (SetAllOperation operation)
{
    const KvUndoSteps::ScopedEdit edit (audioProcessor->undoSteps.get());
    constexpr int n = ParamLayout::numSteps;
    auto noteIndex = [] (int step) { return ParamLayout::stepIndex (step, StepKind::note); };

    if (operation == rotateLeft || operation == rotateRight)
    {
        // All 16 values are read before any write, so a rotation never reads a value it has
        // already moved.
        std::array<float, (size_t) n> before {};
        for (int step = 1; step <= n; ++step)
            before[(size_t) step - 1] = readParameter (noteIndex (step));

        // Rotating left, step 1 takes old step 2 and step 16 takes old step 1. Rotating right,
        // shift 15 gives step 1 the old step 16.
        const int shift = operation == rotateLeft ? 1 : n - 1;
        for (int step = 1; step <= n; ++step)
            writeParameter (noteIndex (step), before[(size_t) ((step - 1 + shift) % n)]);

        return;
    }

    for (int step = 1; step <= n; ++step)
    {
        const int index = noteIndex (step);
        float value = 0.0f;

        switch (operation)
        {
            case setMin:    value = 0.0f; break;
            // Clamped at the bottom of the range: 0.05 - 0.09984 gives 0, not a negative value.
            case decrease:  value = juce::jmax (readParameter (index) - setAllStep, 0.0f); break;
            case setCenter: value = setAllCentre; break;
            case increase:  value = juce::jmin (readParameter (index) + setAllStep, 1.0f); break;
            case setMax:    value = 1.0f; break;
            // The rotations have already returned above, so this case only ends the loop for
            // values outside the enum.
            case rotateLeft: case rotateRight: case numSetAllOperations: default: return;
        }

        writeParameter (index, value);
    }
}

void KvzentraAudioProcessorEditor::setAllTargetValues (float value)
{
    const KvUndoSteps::ScopedEdit edit (audioProcessor->undoSteps.get());
    int kind = -1;

    // The selector's stored value picks the row. With no target, nothing is written.
    switch (audioProcessor->setAllTarget)
    {
        case velocityTarget:    kind = StepKind::velo; break;
        case gateTarget:        kind = StepKind::gate; break;
        case probabilityTarget: kind = StepKind::prob; break;
        default:                return;
    }

    for (int step = 1; step <= ParamLayout::numSteps; ++step)
    {
        // During a drag, each parameter's gesture stays open across writes. Outside a drag, each
        // write notifies the host on its own.
        if (setAllDragOpen)
            writeParameterInDrag (ParamLayout::stepIndex (step, kind), value);
        else
            writeParameter (ParamLayout::stepIndex (step, kind), value);
    }
}

//==============================================================================
void KvzentraAudioProcessorEditor::showPluginMenu (juce::Button& button)   { menuCommands->showPluginMenu (button); }
// These calls only forward to menuCommands, which owns the menus and the preset handling.
void KvzentraAudioProcessorEditor::handlePluginMenuResult (int id)         { menuCommands->handlePluginMenuResult (id); }
void KvzentraAudioProcessorEditor::savePresetAs()                          { menuCommands->savePresetAs(); }
void KvzentraAudioProcessorEditor::showPresetMenu (juce::Button& button)   { menuCommands->showPresetMenu (button); }
