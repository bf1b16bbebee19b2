#include "KvzentraAudioProcessor.h"

namespace
{
    const juce::Identifier stateTreeType { "KV-ZENT" };

    int truncated (float v) noexcept { return (int) v; }
}

KvzentraAudioProcessor::KvzentraAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), false))
{
    currentSampleRate = getSampleRate() > 0.0 ? (float) getSampleRate() : fallbackSampleRate;
    currentBpm = initialBpm;

    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, undoManager.get());
    engine = std::make_unique<KvZENT_SeqEngine> (currentSampleRate, currentBpm);

    stopResetDone = true;
    allNotesOffSent = false;
    allNotesOffCountdown = 100;
    sequencerArmed = false;
    transposePending = false;
    pendingTransposeSemitones = 12;

    createParameters();
    valueTreeState->state = juce::ValueTree (stateTreeType);

    // The defaults just applied are not an edit: publish the shared values now and open no undo step.
    mirrorParameterSideEffects();
    undoBoundaryRequested = false;

    loadSettings();

    stopTimer (undoBoundaryTimer);
    startTimer (transposeTimer, transposeIntervalMs);
}

KvzentraAudioProcessor::~KvzentraAudioProcessor()
{
    stopTimer (undoBoundaryTimer);
    stopTimer (transposeTimer);

    for (auto& id : parameterIDs)
        valueTreeState->removeParameterListener (id, this);

    valueTreeState.reset();
    engine.reset();
}

//==============================================================================
const juce::String KvzentraAudioProcessor::getName() const { return "KV-ZENTRA_free"; }

void KvzentraAudioProcessor::prepareToPlay (double sampleRate, int)
{
    const auto rate = (float) sampleRate;
    if (rate != currentSampleRate)
    {
        currentSampleRate = rate;
        engine->setSampleRate (rate);
    }
}

void KvzentraAudioProcessor::releaseResources() {}

void KvzentraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();
}

double KvzentraAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool KvzentraAudioProcessor::acceptsMidi() const { return true; }
bool KvzentraAudioProcessor::producesMidi() const { return true; }
bool KvzentraAudioProcessor::isMidiEffect() const { return true; }

juce::AudioProcessorEditor* KvzentraAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool KvzentraAudioProcessor::hasEditor() const { return true; }

int KvzentraAudioProcessor::getNumPrograms() { return 1; }
int KvzentraAudioProcessor::getCurrentProgram() { return 0; }
void KvzentraAudioProcessor::setCurrentProgram (int) {}
const juce::String KvzentraAudioProcessor::getProgramName (int) { return presetNameValue.toString(); }
void KvzentraAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void KvzentraAudioProcessor::parameterChanged (const juce::String& id, float v)
{
    // May run on any thread, the audio thread included: only plain and atomic writes here.
    if (id == "zentra_row1_knobrange")
        knobRangeSetting = truncated (v) + 1;

    if (id == "zentra_row1_root")
    {
        pendingRootNote = truncated (v);
        sharedValuesDirty = true;
    }
    else if (id == "zentra_midichlock")
    {
        midiChannelLocked = v > 0.0f;
    }

    if (id == "zentra_row1_scale")
    {
        pendingScale = truncated (v);
        sharedValuesDirty = true;
    }

    if (id == "zentra_midimute")
        engine->midiMuted = v > 0.0f;

    if (id == "zentra_midi_midich")
        engine->midiChannel = truncated (v) + 1;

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
        undoManager->beginNewTransaction ({});
        stopTimer (undoBoundaryTimer);
    }
    else if (timerID == transposeTimer)
    {
        serviceTransposeRequest();
        mirrorParameterSideEffects();
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KvzentraAudioProcessor();
}
