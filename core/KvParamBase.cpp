/*
 * Builds the plug-in's parameter table and turns it into JUCE parameters. The constructor fills
 * the table from fixedRows and from stepKindRows repeated for every step. createParameters then
 * needs the tree to exist and registers one parameter per slot, with its host text functions and
 * this object as listener. The static helpers find a parameter by slot index and write or read it,
 * with or without telling the host.
 */
#include "KvParamBase.h"
#include "KvNumberText.h"
#include "KvWholeValue.h"

namespace
{
    constexpr auto asIs = ParamValueKind::continuous;
    constexpr auto whole = ParamValueKind::whole;
    constexpr auto onOff = ParamValueKind::onOff;
    constexpr auto onFromHalf = ParamValueKind::onFromHalf;

    // Row k is used for step kind k; createParameterTable gives each step value a 0.0f interval.
    struct StepKindRow
    {
        const char* nameWord;
        float start, end, rawDefault;
        ParamValueKind kind;
    };

    // Range, raw default and reading of each step value, in StepKind order.
    constexpr StepKindRow stepKindRows[] = {
        { "Pitch", 0.0f, 1.0f, 0.0f,  asIs },
        { "Oct",   0.0f, 4.0f, 2.0f,  asIs },
        { "Velo",  0.0f, 1.0f, 0.79f, asIs },
        { "Gate",  0.0f, 1.0f, 0.5f,  asIs },
        { "Prob",  0.0f, 1.0f, 1.0f,  asIs },
        { "Tie",   0.0f, 1.0f, 0.0f,  onOff },
        { "Mute",  0.0f, 1.0f, 0.0f,  onOff },
    };

    // index is the parameter slot. Rows below ParamLayout::firstStepIndex are written before the
    // step slots, the rest after them. An interval of 0 leaves the range unsnapped.
    struct FixedRow
    {
        int index;
        const char* id;
        const char* name;
        float start, end, interval, rawDefault;
        ParamValueKind kind;
    };

    // Every row that is not a step value.
    constexpr FixedRow fixedRows[] = {
        { 0,   "dummy1",                   "Dummy1",             0.0f, 1.0f,  0.0f, 1.0f, asIs },
        { 1,   "mainmode_zentra",          "Dummy2",             0.0f, 1.0f,  0.0f, 0.0f, asIs },
        { 2,   "mainmode_zoltra",          "Dummy3",             0.0f, 1.0f,  0.0f, 0.0f, asIs },
        { 115, "zentra_row1_seqdir",       "SEQ1 Direction",     0.0f, 6.0f,  0.0f, 0.0f, whole },
        { 116, "zentra_row1_seqspd",       "SEQ1 Speed",         0.0f, 11.0f, 0.0f, 1.0f, whole },
        { 117, "zentra_row1_seqstepsize",  "SEQ1 Step Size",     0.0f, 14.0f, 0.0f, 14.0f, whole },
        { 118, "zentra_row1_seqstartstep", "SEQ1 Start Step",    0.0f, 15.0f, 0.0f, 0.0f, whole },
        { 119, "zentra_row1_root",         "Root Note",          0.0f, 12.0f, 0.0f, 0.0f, whole },
        { 120, "zentra_row1_scale",        "Note Scale",         0.0f, 22.0f, 0.0f, 0.0f, whole },
        { 121, "zentra_row1_knobrange",    "SEQ1 Knob Range",    0.0f, 4.0f,  0.0f, 0.0f, whole },
        { 122, "zentra_row1_goct",         "Global Oct",         0.0f, 4.0f,  0.0f, 2.0f, whole },
        { 123, "zentra_row1_tp",           "Transpose",          0.0f, 24.0f, 0.0f, 12.0f, whole },
        { 124, "zentra_swing_polarity",    "Swing Polarity",     0.0f, 1.0f,  0.0f, 0.0f, onOff },
        { 125, "zentra_swing_amount",      "Swing Amount",       0.0f, 1.0f,  0.0f, 0.0f, asIs },
        { 126, "zentra_midi_miditransp",   "Midi Transp On/Off", 0.0f, 1.0f,  0.0f, 0.0f, onOff },
        { 127, "zentra_midi_midich",       "Midi OutCh",         0.0f, 15.0f, 0.0f, 0.0f, whole },
        { 128, "zentra_midimute",          "Midi Mute",          0.0f, 1.0f,  0.0f, 0.0f, onFromHalf },
        { 129, "zentra_midichlock",        "Midi CH Lock",       0.0f, 1.0f,  1.0f, 1.0f, onOff },
    };

    // Copied in this order into table.stepKindNames, which makeStepParameterName reads by kind
    // number.
    const char* const stepKindWords[] = { "Pitch", "Oct", "Velo", "Gate", "Prob", "Tie", "Mute", "Val", "OnOff", "" };

    // startTreeTimer restarts the timer at this rate, so a stop followed by a start leaves the
    // rate as it was.
    constexpr int treeTimerHz = 10;   // the rate the tree starts its timer at

    juce::Timer& timerOf (juce::AudioProcessorValueTreeState& tree) noexcept
    {
        // The timer is a private base of the tree and JUCE gives no other handle on it: the
        // explicit cast is the one conversion the language allows to such a base.
        return (juce::Timer&) tree;
    }
}

// onFromHalf values use KvWholeValue::isOnFromHalf; every other kind uses KvWholeValue::isOn.
bool isSwitchOn (ParamValueKind kind, float raw) noexcept
{
    return kind == ParamValueKind::onFromHalf ? KvWholeValue::isOnFromHalf (raw) : KvWholeValue::isOn (raw);
}

// The undo manager is made first, so the tree and the undo steps can refer to it.
KvParamBase::KvParamBase()
{
    undoManager = std::make_unique<juce::UndoManager> (undoMaxUnits, undoMinTransactions);
    undoManager->clearUndoHistory();

    // The step kind names go in before createParameterTable, which reads them for the step names.
    // The table is built in a local pointer and moved in only when complete, so parameterTable is
    // either null or whole.
    auto table = std::make_unique<ParameterTable>();
    for (auto* word : stepKindWords)
        table->stepKindNames.add (word);

    createParameterTable (*table);
    parameterTable = std::move (table);
}

KvParamBase::~KvParamBase()
{
    // The steps and the tree refer to the undo manager, so they must go first if the owner has not already removed them.
    undoSteps.reset();
    valueTreeState.reset();
    undoManager.reset();
    parameterTable.reset();
    parameterIDs.clear();
}

// Before the tree exists, this and startTreeTimer do nothing.
void KvParamBase::stopTreeTimer()
{
    if (valueTreeState != nullptr)
        timerOf (*valueTreeState).stopTimer();
}

void KvParamBase::startTreeTimer()
{
    if (valueTreeState != nullptr)
        timerOf (*valueTreeState).startTimerHz (treeTimerHz);
}

// The table may arrive with entries already in it. Each pair of loops grows an array with
// placeholders, then trims it to exactly ParamLayout::numParameters. A slot that no row sets keeps
// the placeholder: empty ID and name, range 0..1, default 0, continuous.
void KvParamBase::createParameterTable (ParameterTable& table)
{
    const int n = ParamLayout::numParameters;

    table.paramIDs.ensureStorageAllocated (n);
    while (table.paramIDs.size() < n) table.paramIDs.add ({});
    table.paramIDs.removeRange (n, table.paramIDs.size() - n);

    while (table.paramNames.size() < n) table.paramNames.add ({});
    table.paramNames.removeRange (n, table.paramNames.size() - n);

    while (table.paramRanges.size() < n) table.paramRanges.add (juce::NormalisableRange<float> (0.0f, 1.0f));
    table.paramRanges.removeRange (n, table.paramRanges.size() - n);

    while (table.paramDefaults.size() < n) table.paramDefaults.add (0.0f);
    table.paramDefaults.removeRange (n, table.paramDefaults.size() - n);

    while (table.paramValueKinds.size() < n) table.paramValueKinds.add (ParamValueKind::continuous);
    table.paramValueKinds.removeRange (n, table.paramValueKinds.size() - n);

    auto setRow = [&table] (int index, const juce::String& id, const juce::String& name,
                            float start, float end, float interval, float rawDefault, ParamValueKind kind)
    {
        table.paramIDs.set (index, id);
        table.paramNames.set (index, name);
        table.paramRanges.set (index, juce::NormalisableRange<float> (start, end, interval));
        table.paramDefaults.set (index, rawDefault);
        table.paramValueKinds.set (index, kind);
    };

    for (auto& row : fixedRows)
        if (row.index < ParamLayout::firstStepIndex)
            setRow (row.index, row.id, row.name, row.start, row.end, row.interval, row.rawDefault, row.kind);

    // Steps count from 1, and kinds from 0 up to numStepKinds.
    for (int step = 1; step <= ParamLayout::numSteps; ++step)
    {
        for (int kind = 0; kind < numStepKinds; ++kind)
        {
            const auto& row = stepKindRows[kind];
            setRow (ParamLayout::stepIndex (step, kind), ParameterTable::stepParameterID (step, kind),
                    makeStepParameterName (table, kind, step), row.start, row.end, 0.0f, row.rawDefault, row.kind);
        }
    }

    for (auto& row : fixedRows)
        if (row.index >= ParamLayout::firstStepIndex)
            setRow (row.index, row.id, row.name, row.start, row.end, row.interval, row.rawDefault, row.kind);
}

// Worked: kind 2, step 5 gives "SEQ1 Velo05". paddedLeft only pads, so step 100 stays "100".
juce::String KvParamBase::makeStepParameterName (const ParameterTable& table, int kind, int step)
{
    return "SEQ1 " + table.stepKindNames[kind] + juce::String (step).paddedLeft ('0', 2);
}

// parameterIDs is filled with empty IDs first, so each slot can be set by index as its parameter
// is made.
void KvParamBase::createParameters()
{
    jassert (valueTreeState != nullptr && parameterTable != nullptr);

    const auto& table = *parameterTable;
    parameterIDs.clear();
    for (int i = 0; i < ParamLayout::numParameters; ++i)
        parameterIDs.add ({});

    for (int i = 0; i < ParamLayout::numParameters; ++i)
    {
        const auto id = table.paramIDs[i];
        const auto name = table.paramNames[i];
        const auto range = table.paramRanges[i];
        const auto rawDefault = table.paramDefaults[i];
        const auto valueKind = table.paramValueKinds[i];

        // Every parameter is made continuous and automatable, with its name as its label, whatever
        // its kind.
        auto attributes = juce::AudioProcessorValueTreeStateParameterAttributes()
                              .withLabel (name)
                              .withAutomatable (true)
                              .withMeta (false)
                              .withDiscrete (false)
                              // A host's text for a value (typed into its own parameter view):
                              // JUCE's reading overflows on long exponents. Text that is no
                              // number at all (NaN) leaves the default.
                              .withValueFromStringFunction ([rawDefault] (const juce::String& text)
                              {
                                  // An infinite or huge value is clamped to plus or minus 1e30, so
                                  // the cast to float stays finite.
                                  const auto x = KvNumberText::readDouble (text);
                                  return std::isnan (x) ? rawDefault : (float) juce::jlimit (-1.0e30, 1.0e30, x);
                              });

        // A host shows the value that plays: the whole number or the switch position the engine
        // and the window read, in digits that read back as that value.
        if (valueKind == ParamValueKind::whole)
            attributes = attributes.withStringFromValueFunction ([] (float raw, int) { return juce::String (KvWholeValue::of (raw)); });
        else if (valueKind == ParamValueKind::onOff || valueKind == ParamValueKind::onFromHalf)
            attributes = attributes.withStringFromValueFunction ([valueKind] (float raw, int) { return juce::String (isSwitchOn (valueKind, raw) ? 1 : 0); });

        // The tree takes ownership of the parameter.
        valueTreeState->createAndAddParameter (std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (
            juce::ParameterID { id, ParamLayout::parameterVersionHint }, name, range, rawDefault, attributes));

        // From here on, every change of this ID reaches parameterChanged.
        valueTreeState->addParameterListener (id, this);
        parameterIDs.set (i, id);

        // Creating a parameter calls no listener, so hand the default on ourselves.
        parameterChanged (id, rawDefault);
    }
}

// A null tree or ID array, or an index outside 0..numParameters-1, gives nullptr. ids must hold
// numParameters entries, because only the index is checked. The search walks all of the
// processor's parameters, skips those that are not ranged and returns the first whose ID matches.
juce::RangedAudioParameter* KvParamBase::findParameter (juce::AudioProcessorValueTreeState* state,
                                                        const juce::String* ids, int index)
{
    if (state == nullptr || ids == nullptr || ! juce::isPositiveAndBelow (index, ParamLayout::numParameters))
        return nullptr;

    const auto& id = ids[index];
    for (auto* p : state->processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (ranged->paramID == id)
                return ranged;

    return nullptr;
}

// Non-finite values are dropped. setValue tells the host nothing, so no gesture is needed.
void KvParamBase::setParameterValue (juce::AudioProcessorValueTreeState* state, const juce::String* ids,
                                     int index, float normalisedValue)
{
    if (! std::isfinite (normalisedValue))
        return;

    if (auto* p = findParameter (state, ids, index))
        p->setValue (juce::jlimit (0.0f, 1.0f, normalisedValue));
}

namespace
{
    /** A window write: the value limited to 0..1 is set and the host told of it, only where it
        changes the parameter. Gestures: begun before and ended after the value, or, with
        openGestures, begun on a parameter's first write and left open. */
    void writeTellingHost (juce::RangedAudioParameter* p, float normalisedValue,
                           juce::Array<juce::AudioProcessorParameter*>* openGestures)
    {
        // Nothing happens here, and no gesture is begun.
        if (p == nullptr || ! std::isfinite (normalisedValue))
            return;

        // A parameter is added and its gesture begun only once per array, even when the value
        // leaves it unchanged. The gesture stays open for whoever holds the array to end.
        if (openGestures != nullptr && ! openGestures->contains (p))
        {
            openGestures->add (p);
            p->beginChangeGesture();
        }

        const auto value = juce::jlimit (0.0f, 1.0f, normalisedValue);
        // The round trip snaps the value as the parameter's range stores it. Worked: Midi CH Lock
        // has range 0..1 with interval 1, so 0.4 snaps to 0. If the parameter is already 0,
        // nothing is written and no gesture starts.
        if (p->convertTo0to1 (p->convertFrom0to1 (value)) == p->getValue())
            return;

        // Without openGestures, each write is its own gesture, begun and ended around the value.
        if (openGestures == nullptr)
            p->beginChangeGesture();

        p->setValueNotifyingHost (value);

        if (openGestures == nullptr)
            p->endChangeGesture();
    }
}

void KvParamBase::setParameterValueNotifyingHost (juce::AudioProcessorValueTreeState* state, const juce::String* ids,
                                                  int index, float normalisedValue)
{
    // Each call makes one complete gesture, or none when the value is unchanged.
    writeTellingHost (findParameter (state, ids, index), normalisedValue, nullptr);
}

void KvParamBase::setParameterValueInDrag (juce::AudioProcessorValueTreeState* state, const juce::String* ids,
                                           int index, float normalisedValue,
                                           juce::Array<juce::AudioProcessorParameter*>& openGestures)
{
    // The same array must be passed for the whole drag, so that each parameter's gesture is begun
    // only once.
    writeTellingHost (findParameter (state, ids, index), normalisedValue, &openGestures);
}

// The default is returned normalised to 0..1. A missing parameter also gives 0, which cannot be
// told apart from a real default of 0.
float KvParamBase::getParameterDefault (juce::AudioProcessorValueTreeState* state, const juce::String* ids, int index)
{
    if (auto* p = findParameter (state, ids, index))
        return p->getDefaultValue();

    return 0.0f;
}
