#include "KvzentraAudioProcessor.h"
#include "KvWholeValue.h"

namespace
{
    const juce::Identifier stateTreeType { "KV-ZENT" };

    // Knob range index 1..4; index 0 and anything else give one octave.
    constexpr std::array<float, 4> knobRangeTable { 24.0f, 36.0f, 48.0f, 60.0f };
    constexpr float defaultKnobRangeSemitones = 12.0f;

    constexpr int octaveSemitones = 12;
    constexpr int globalOctaveOffset = 24;
    constexpr int transposeOffset = 12;
    constexpr int stepSizeOffset = 2;
    constexpr int highestMidiNote = 127;

    constexpr const char* stepIdPrefix = "zentra_row1_step";

    // A generous bound on what one sample can generate (a Note Off and a Note On, and an
    // early Note Off), plus the stop sweep and a panic.
    constexpr int eventsPerSample = 3;
    constexpr int bytesPerEvent = 3 + (int) sizeof (juce::int32) + (int) sizeof (juce::uint16);
    constexpr int defaultReservedBlockSize = 4096;

    /** Parses "zentra_row1_step<k><suffix>" without allocating; false for any other ID. */
    bool parseStepParameterID (const juce::String& id, int& step, int& kind) noexcept
    {
        auto p = id.getCharPointer();
        for (auto* c = stepIdPrefix; *c != 0; ++c, ++p)
            if (*p != (juce::juce_wchar) *c)
                return false;

        if (*p < '1' || *p > '9')
            return false;

        int k = 0;
        while (*p >= '0' && *p <= '9' && k <= ParamLayout::numSteps)
        {
            k = k * 10 + (int) (*p - '0');
            ++p;
        }

        if (k < 1 || k > ParamLayout::numSteps)
            return false;

        for (int j = 0; j < numStepKinds; ++j)
        {
            if (p.compare (juce::CharPointer_ASCII (ParameterTable::stepKindSuffix (j))) == 0)
            {
                step = k - 1;
                kind = j;
                return true;
            }
        }

        return false;
    }
}

juce::AudioProcessor::BusesProperties KvzentraAudioProcessor::makeBusesProperties()
{
    // In a host the stereo buses are on from the start, so hosts connect them (LV2 ports are
    // required, VST3 buses active by default) and their audio runs through. The Standalone has
    // no host audio to hand on: there they stay off, and no audio input is opened.
    const bool enabled = juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_Standalone;
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), enabled)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), enabled);
}

KvzentraAudioProcessor::KvzentraAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties())
{
    currentSampleRate = getSampleRate() > 0.0 ? (float) getSampleRate() : fallbackSampleRate;
    currentBpm = initialBpm;

    // The tree gets no undo manager: it would record every change, the host's automation too.
    // The window's own edits are recorded by undoSteps.
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr);
    // Its first tick would walk the parameter list while it is being filled; started again below.
    stopTreeTimer();
    engine = std::make_unique<KvZENT_SeqEngine> (currentSampleRate, currentBpm);

    stopResetDone = true;
    allNotesOffSent = false;
    allNotesOffCountdown = stoppedBlocksBeforeFirstSweep;
    sequencerArmed = false;
    transposePending = false;
    pendingTransposeSemitones = 12;

    createParameters();
    undoSteps = std::make_unique<KvUndoSteps> (*this, *undoManager);
    valueTreeState->state = juce::ValueTree (stateTreeType);
    midiTransposeParameter = valueTreeState->getRawParameterValue (parameterIDs[ParamLayout::midiTranspose]);
    reserveMidiOutput (defaultReservedBlockSize);

    // The defaults just applied are not an edit: publish the shared values now and open no undo step.
    mirrorParameterSideEffects();
    undoBoundaryRequested = false;

    // All that the message thread's callbacks reach is complete: the settings file is read
    // without holding that thread up.
    startTreeTimer();
    MessageThreadHold::release();

    loadSettings();

    stopTimer (undoBoundaryTimer);
    startTimer (transposeTimer, transposeIntervalMs);
}

KvzentraAudioProcessor::~KvzentraAudioProcessor()
{
    // Stopped before the wait, so that once it is over no callback of ours is due, held or not;
    // the hold then covers one already running. Released by the base's own destructor, once the
    // bases below it are gone too.
    stopTimer (undoBoundaryTimer);
    stopTimer (transposeTimer);
    stopTreeTimer();

    MessageThreadHold::hold();

    // A callback that was running re-arms its timer as it ends.
    stopTimer (undoBoundaryTimer);
    stopTimer (transposeTimer);
    stopTreeTimer();

    for (auto& id : parameterIDs)
        valueTreeState->removeParameterListener (id, this);

    undoSteps.reset();
    valueTreeState.reset();
    engine.reset();
}

//==============================================================================
const juce::String KvzentraAudioProcessor::getName() const { return "KV-ZENTRA_free"; }

void KvzentraAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    if (sampleRate != (double) currentSampleRate)
    {
        currentSampleRate = (float) sampleRate;
        engine->setSampleRate (currentSampleRate);
    }

    reserveMidiOutput (maximumExpectedSamplesPerBlock);
}

void KvzentraAudioProcessor::reserveMidiOutput (int maximumBlockSize)
{
    if (maximumBlockSize <= reservedBlockSize)
        return;

    reservedBlockSize = maximumBlockSize;
    const auto events = (size_t) maximumBlockSize * eventsPerSample + sweepNotes + 16;
    generatedMidi.ensureSize (events * bytesPerEvent);
}

void KvzentraAudioProcessor::releaseResources() {}

//==============================================================================
void KvzentraAudioProcessor::takeStoppedRoad()
{
    if (stopResetDone)
        return;

    engine->reset();

    if (getSampleRate() != (double) currentSampleRate)
    {
        currentSampleRate = (float) getSampleRate();
        engine->setSampleRate (currentSampleRate);
    }

    stopResetDone = true;
    sequencerArmed = false;
}

void KvzentraAudioProcessor::takePlayingRoad (const BlockPosition& position)
{
    midiTransposeEnabled = midiTransposeParameter != nullptr && KvWholeValue::isOn (midiTransposeParameter->load (std::memory_order_relaxed));

    // Compared as the float it is kept in, so a tempo like 120.3 is not taken anew every block.
    if ((float) position.bpm != currentBpm)
    {
        currentBpm = (float) position.bpm;
        engine->setTempo (currentBpm);
    }

    auto& master = *engine->masterClock;

    if (position.hasPpq && position.ppq >= 0.0 && (master.resyncPending || ! sequencerArmed))
    {
        // In double: a float position would put the phase off by samples after an hour.
        const double fraction = position.ppq - std::floor (position.ppq);

        if (fraction < 0.5 && master.resyncPending)
            engine->resyncMaster (fraction);

        // The block that arms also sets the phase: a start well inside a beat would otherwise
        // restart the groups late, with a doubled tick and a doubled step.
        if (! sequencerArmed && fraction < 0.1)
        {
            sequencerArmed = true;
            engine->resyncMaster (fraction);
        }
    }

    stopResetDone = false;
    allNotesOffSent = false;
    allNotesOffCountdown = stoppedBlocksBeforeSweep;
}

void KvzentraAudioProcessor::sendStopSweep (int numSamples)
{
    const int c = allNotesOffCountdown;
    allNotesOffCountdown = juce::jmax (0, c - 1);

    // A block without samples cannot carry the sweep: it goes out in the next one.
    if (c > 1 || numSamples <= 0)
        return;

    for (int k = 0; k < sweepNotes; ++k)
    {
        const juce::uint8 noteOff[] = { 0x80, (juce::uint8) k, 0 };
        generatedMidi.addEvent (noteOff, 3, juce::jmin (k, numSamples - 1));
    }

    allNotesOffSent = true;
}

void KvzentraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // The host's audio passes through untouched: each input channel already is its output
    // channel. Only an output without an input would carry whatever the buffer held.
    for (int channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    const int numSamples = buffer.getNumSamples();

    generatedMidi.clear();
    const auto position = hostPosition.read (getPlayHead(), numSamples, (double) ClockRates::usableSampleRate (currentSampleRate));
    engine->applyPendingSettings();

    if (position.isPlaying)
        takePlayingRoad (position);
    else
        takeStoppedRoad();

    if (! allNotesOffSent)
    {
        engine->stepData->rowSettings.baseNote.store (KvZENT_SeqEngine::usableBaseNote (baseMidiNote.load (std::memory_order_relaxed)),
                                                      std::memory_order_relaxed);

        MidiInputControl control;
        control.transposeEnabled = midiTransposeEnabled.load (std::memory_order_relaxed);
        control.transposeCentreNote = midiTransposeCentreNote.load (std::memory_order_relaxed);
        control.retriggerNote = retriggerNotes[0].load (std::memory_order_relaxed);

        engine->processSamples (midiMessages, generatedMidi, numSamples, position.isPlaying && sequencerArmed, control);

        if (control.transposeCaptured)
        {
            pendingTransposeSemitones.store (control.capturedTransposeSemitones);
            transposePending.store (true);
        }
    }
    else if (numSamples > 0)
    {
        // The user's panic does not wait for the transport to run again.
        engine->servePanic (generatedMidi, 0);
    }

    if (! position.isPlaying && ! allNotesOffSent)
        sendStopSweep (numSamples);

    midiMessages.clear();
    if (! generatedMidi.isEmpty())
        midiMessages.addEvents (generatedMidi, 0, -1, 0);
}

void KvzentraAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Like a stop: the row starts again from its first step on the first beat after the bypass.
    // The position is read afresh then, as the blocks in between were not seen.
    engine->reset();
    sequencerArmed = false;
    hostPosition.forget();

    // A block without samples cannot carry the Note Off: the next one does.
    if (buffer.getNumSamples() <= 0 || engine->noteOffQueue.isEmpty())
        return;

    // The Note Off goes first, ahead of what the host sends at the same sample.
    generatedMidi.clear();
    engine->releasePendingNote (generatedMidi, 0);
    generatedMidi.addEvents (midiMessages, 0, -1, 0);
    midiMessages.clear();
    midiMessages.addEvents (generatedMidi, 0, -1, 0);
}

double KvzentraAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool KvzentraAudioProcessor::acceptsMidi() const { return true; }
bool KvzentraAudioProcessor::producesMidi() const { return true; }
bool KvzentraAudioProcessor::isMidiEffect() const { return true; }

bool KvzentraAudioProcessor::hasEditor() const { return true; }

int KvzentraAudioProcessor::getNumPrograms() { return 1; }
int KvzentraAudioProcessor::getCurrentProgram() { return 0; }
void KvzentraAudioProcessor::setCurrentProgram (int) {}
const juce::String KvzentraAudioProcessor::getProgramName (int) { return getPresetName(); }
void KvzentraAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void KvzentraAudioProcessor::parameterChanged (const juce::String& id, float v)
{
    // May run on any thread, the audio thread included: only plain and atomic writes here,
    // no allocation; the timer mirrors the rest onto the message thread.
    auto& seq = *engine;
    auto& settings = seq.stepData->rowSettings;
    auto& order = *seq.stepOrders.getUnchecked (0);
    int step = 0, kind = 0;

    if (parseStepParameterID (id, step, kind))
    {
        // An octave between two whole ones moves the step by semitones (a randomised row spreads
        // over the whole range); tie and mute are kept raw and read as on above 0 when played.
        seq.stepData->setStepValue (kind, step, kind == StepKind::oct ? KvZENT_SeqEngine::stepOctaveSemitones (v) : v);
    }
    else if (id == "zentra_row1_knobrange")
    {
        const int index = KvWholeValue::of (v);
        knobRangeSetting = index + 1;
        settings.knobRangeSemitones = (index >= 1 && index <= (int) knobRangeTable.size()) ? knobRangeTable[(size_t) index - 1]
                                                                                          : defaultKnobRangeSemitones;
    }
    else if (id == "zentra_row1_root")
    {
        pendingRootNote = KvWholeValue::of (v);
        sharedValuesDirty = true;
        settings.root = KvWholeValue::of (v);
    }
    else if (id == "zentra_midichlock")
    {
        midiChannelLocked = KvWholeValue::isOn (v);
    }
    else if (id == "zentra_row1_scale")
    {
        pendingScale = KvWholeValue::of (v);
        sharedValuesDirty = true;
        seq.stepData->scaleMap.select (KvWholeValue::of (v));
    }
    else if (id == "zentra_midimute")
    {
        seq.midiMuted = KvWholeValue::isOnFromHalf (v);
    }
    else if (id == "zentra_row1_seqdir")
    {
        order.setMode (KvWholeValue::of (v));
    }
    else if (id == "zentra_row1_seqspd")
    {
        seq.rowClocks.getUnchecked (0)->setSpeed (KvWholeValue::of (v));
    }
    else if (id == "zentra_row1_seqstepsize")
    {
        order.setLength (KvWholeValue::of (v) + stepSizeOffset);
    }
    else if (id == "zentra_row1_seqstartstep")
    {
        order.setStartStep (KvWholeValue::of (v));
    }
    else if (id == "zentra_row1_goct")
    {
        settings.globalOctaveSemitones = KvWholeValue::of (v) * octaveSemitones - globalOctaveOffset;
    }
    else if (id == "zentra_row1_tp")
    {
        settings.transposeSemitones = KvWholeValue::of (v) - transposeOffset;
    }
    else if (id == "zentra_swing_polarity")
    {
        for (auto* clock : seq.rowClocks)
            clock->setSwingPolarity (KvWholeValue::isOn (v) ? -1 : 1);
    }
    else if (id == "zentra_swing_amount")
    {
        for (auto* clock : seq.rowClocks)
            clock->setSwingAmount (v);
    }
    else if (id == "zentra_midi_midich")
    {
        seq.midiChannel = KvWholeValue::of (v) + 1;
    }

    undoBoundaryRequested = true;
}

void KvzentraAudioProcessor::mirrorParameterSideEffects()
{
    if (sharedValuesDirty.exchange (false))
    {
        rootNoteValue = pendingRootNote.load();
        scaleValue = pendingScale.load();
    }

    if (undoBoundaryRequested.exchange (false))
        startTimer (undoBoundaryTimer, undoBoundaryIntervalMs);
}

void KvzentraAudioProcessor::serviceTransposeRequest()
{
    if (! transposePending.exchange (false))
        return;

    const auto index = juce::jlimit (0, numTransposeSteps - 1, pendingTransposeSemitones.load());
    setParameterValue (valueTreeState.get(), parameterIDs.begin(), ParamLayout::transpose,
                       transposeValueTable[(size_t) index]);
}

void KvzentraAudioProcessor::timerCallback (int timerID)
{
    if (timerID == undoBoundaryTimer)
    {
        // Asks again while a gesture lasts or changes went on after the timer was started.
        if (const int waitMs = undoSteps->closeStepWhenDue(); waitMs > 0)
            startTimer (undoBoundaryTimer, waitMs);
        else
            stopTimer (undoBoundaryTimer);
    }
    else if (timerID == transposeTimer)
    {
        serviceTransposeRequest();
        mirrorParameterSideEffects();
        publishPendingPresetName();
        undoSteps->handlePendingRestart();
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KvzentraAudioProcessor();
}
