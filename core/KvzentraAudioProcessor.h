#pragma once

#include "KvParamBase.h"
#include "KvPluginStateHandler.h"
#include "KvZENT_SeqEngine.h"
#include "HostPositionAdapter.h"
#include "MessageThreadHold.h"

/** The plug-in's processor: owns the parameters, the engine and everything that outlives the window.

    Hosts may build and destroy it on a thread of their own while the message thread runs its
    timers and those of its parameter tree. No callback of these timers starts while parts are
    made or destroyed: the tree's timer is stopped from its making until every part is made, and
    all of them before the destructor waits for the message thread. The first base holds that
    thread off while the parts are made, and from the start of the destructor until every other
    part is gone, for any callback of theirs already running there. */
class KvzentraAudioProcessor : private MessageThreadHold,
                               public juce::AudioProcessor,
                               public KvParamBase,
                               public juce::MultiTimer,
                               public KvPluginStateHandler
{
public:
    static constexpr int undoBoundaryTimer = 0;
    static constexpr int undoBoundaryIntervalMs = 50;
    static constexpr int transposeTimer = 2;
    static constexpr int transposeIntervalMs = 10;
    static constexpr float fallbackSampleRate = 44100.0f;
    static constexpr float initialBpm = 120.0f;

    KvzentraAudioProcessor();
    ~KvzentraAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    /** While the host bypasses the plug-in: audio and MIDI pass untouched, the sounding note
        ends at once, and the sequencer starts again on a beat when the bypass ends. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    /** Our window; defined with the editor, so that nothing here depends on the window's layers. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The state element "KVZENTRAFREE" that the host block and preset files hold. */
    void writeStateToXml (juce::XmlElement* element);
    juce::XmlElement createStateXml();
    /** The same element under another preset name and path, for a preset about to be written:
        the name and path in memory change only once the file is safely written. */
    juce::XmlElement createStateXml (const juce::String& presetName, const juce::String& presetPath);
    /** Applies a state element; null or another tag changes nothing. With tellHost each changed
        value reaches the host in a change gesture of its own (a preset the user loads); a host's
        own restore is told nothing. */
    void loadStateFromXml (const juce::XmlElement* element, bool tellHost = false);
    /** True for an element that loadStateFromXml applies (its tag, whatever the letter case). */
    static bool isStateElement (const juce::XmlElement* element);
    /** Applies the element of a preset file the user chose, as the preset menu does: its values
        (the output channel unless it is locked, never the lock: both are the user's from now on),
        its name as loadStateFromXml takes it, and the file's path as the current preset; the host
        is told each value that changes. False,
        changing nothing, for an element that is no state of this plug-in. */
    bool loadPreset (const juce::XmlElement& element, const juce::File& file);

    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback (int timerID) override;

    //==============================================================================
    const juce::String pluginVersion { "1.5.0" };
    float currentSampleRate = fallbackSampleRate;
    float currentBpm = initialBpm;
    int selectedTabIndex = 0;
    std::atomic<int> knobRangeSetting { 1 };
    int setAllTarget = 0;

    // Block processing, audio thread only.
    static constexpr int stoppedBlocksBeforeSweep = 50;
    static constexpr int stoppedBlocksBeforeFirstSweep = 100;
    static constexpr int sweepNotes = 128;

    bool stopResetDone = true;
    bool allNotesOffSent = false;
    int allNotesOffCountdown = stoppedBlocksBeforeFirstSweep;
    bool sequencerArmed = false;

    // A MIDI transposition handed from the audio thread to the transpose timer.
    std::atomic<bool> transposePending { false };
    std::atomic<int> pendingTransposeSemitones { 12 };

    std::unique_ptr<KvZENT_SeqEngine> engine;

private:
    static BusesProperties makeBusesProperties();
    void writeStateToXml (juce::XmlElement* element, const juce::String& presetName, const juce::String& presetPath);

    void takeStoppedRoad();
    void takePlayingRoad (const BlockPosition& position);
    void sendStopSweep (int numSamples);
    /** Room for the stop sweep and for what a block of the given length can generate. */
    void reserveMidiOutput (int maximumBlockSize);

    HostPositionAdapter hostPosition;
    juce::MidiBuffer generatedMidi;
    int reservedBlockSize = 0;
    std::atomic<float>* midiTransposeParameter = nullptr;

    /** Copies what parameterChanged left in atomics into the message-thread objects
        (shared values, undo timer); parameter changes may arrive on any thread. */
    void mirrorParameterSideEffects();
    void serviceTransposeRequest();

    std::atomic<int> pendingRootNote { 0 };
    std::atomic<int> pendingScale { 0 };
    std::atomic<bool> sharedValuesDirty { false };
    std::atomic<bool> undoBoundaryRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvzentraAudioProcessor)
};
