#pragma once

#include "SeqClocks.h"
#include "StepDataBlock.h"
#include "StepOrder.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <atomic>

/** Progress of one row. */
struct RowState
{
    int currentStep = -1;
    int stepCounter = -1;
    int soundingNote = -1;
};

/** The note whose Note Off is still due, with the channel it was started on, so that a
    change of the output channel meanwhile cannot leave it hanging. Holds at most one note. */
class NoteOffQueue
{
public:
    bool isEmpty() const noexcept    { return ! hasNote; }

    void add (int noteNumber, int channelNibble) noexcept
    {
        note = noteNumber;
        channel = channelNibble;
        hasNote = true;
    }

    void clear() noexcept            { hasNote = false; }

    int note = 0;
    int channel = 0;

private:
    bool hasNote = false;
};

/** What the block processing hands to the engine for the incoming MIDI of one block,
    and what the engine hands back. */
struct MidiInputControl
{
    bool transposeEnabled = false;
    int transposeCentreNote = 60;
    int retriggerNote = -1;

    /** Set when a Note On inside the transpose window arrived; the last one wins. */
    bool transposeCaptured = false;
    int capturedTransposeSemitones = 12;
};

/** The audio-side state of the sequencer: step grid, row settings, scale, step orders,
    clocks, the pending note and the MIDI output settings.

    Parameter routing writes it from any thread through atomics and the thread-safe setters
    of its parts; everything else runs on the audio thread. */
class KvZENT_SeqEngine
{
public:
    static constexpr int numRows = 3;
    static constexpr int minGateSamples = 20;
    static constexpr float minGate = 0.05f;
    static constexpr float maxGate = 0.995f;

    KvZENT_SeqEngine (float sampleRate, float bpm);
    virtual ~KvZENT_SeqEngine();

    /** Clocks back to the start of a group, rows before their first step. A pending note stays. */
    void reset() noexcept;
    void setSampleRate (float newSampleRate) noexcept;
    /** The host's tempo: the master clock falls back to 120 for a tempo not above 0,
        the row clocks take it as it is. */
    void setTempo (float newBpm) noexcept;

    /** Takes speed and swing changes made on other threads; call at the start of a block. */
    void applyPendingSettings() noexcept;

    /** Sets the master clock's phase from the host's fraction of a beat. */
    void resyncMaster (double beatFraction) noexcept;

    /** Runs one block's samples: handles the incoming events at their positions, ends notes,
        advances the clocks and turns row 1's ticks into MIDI. Allocates nothing when output
        has room. */
    void processSamples (const juce::MidiBuffer& input, juce::MidiBuffer& output, int numSamples,
                         bool running, MidiInputControl& control) noexcept;

    /** Ends the pending note, if there is one, with its Note Off at the sample. */
    void releasePendingNote (juce::MidiBuffer& output, int sample) noexcept;

    /** Sends a waiting panic (control change 123) at the sample; true if one was sent. */
    bool servePanic (juce::MidiBuffer& output, int sample) noexcept;

    /** Restarts row 1 at the first step of its order at its next tick; clocks untouched. */
    void retrigger() noexcept;

    int getOutputChannelNibble() const noexcept;

    /** The pitch a step's note knob position plays before the global octave: the position
        (limited to 0..1) times the knob range, plus the base note and the step's octave, summed
        in single precision and truncated toward zero. The row's pitch and every note display
        go through here, so a display names the note the row plays. */
    static int knobPitch (float position, float rangeSemitones, float baseNote, float octaveSemitones) noexcept;

    /** The percentage a step's probability value (0..1) plays with: the whole part of
        value x 100 in single precision, 0 below 0 and 100 from 1 up. 0.999 plays 99 in 100. */
    static int probabilityPercent (float probability) noexcept;

    /** Semitones a step's octave value (0..4, 2 is none) stands for; not truncated. */
    static float stepOctaveSemitones (float octaveValue) noexcept;

    /** The base note the row plays from for the processor's base MIDI note (limited to 0..127). */
    static float usableBaseNote (int baseMidiNote) noexcept;

    //==============================================================================
    float sampleRate = ClockRates::fallbackSampleRate;
    float bpm = ClockRates::fallbackBpm;
    bool awaitingFirstNote = true;

    std::atomic<bool> panicRequested { false };
    /** The window's retrigger: taken by the audio thread at its next sample. */
    std::atomic<bool> retriggerRequested { false };
    std::atomic<bool> midiMuted { false };
    std::atomic<int> midiChannel { 1 };

    int gateCountdown = 0;
    bool tieActive = false;
    NoteOffQueue noteOffQueue;

    /** The step each row is playing; the window polls entry 0. */
    std::array<std::atomic<int>, numRows> currentSteps { { { 0 }, { 0 }, { 0 } } };

    std::unique_ptr<StepDataBlock> stepData;
    juce::OwnedArray<StepOrder> stepOrders;
    std::array<RowState, numRows> rowStates;
    std::unique_ptr<MasterClock> masterClock;
    juce::OwnedArray<RowClock> rowClocks;

    /** Runs the quiet stretches between events in one step. Off, every sample runs on its
        own: the output must be the same (the tests compare both). */
    bool skipQuietSamples = true;

private:
    void processRunning (const juce::MidiBuffer& input, juce::MidiBuffer& output, int numSamples, MidiInputControl& control) noexcept;
    void processNotRunning (const juce::MidiBuffer& input, juce::MidiBuffer& output, int numSamples, MidiInputControl& control) noexcept;
    void handleInputEvent (const juce::MidiMessageMetadata& event, MidiInputControl& control) noexcept;
    void takeRetriggerRequest() noexcept;

    std::int64_t quietSamples() noexcept;
    std::int64_t computeQuietSamples() const noexcept;
    void skip (std::int64_t numSamples) noexcept;
    void runSample (int sample, juce::MidiBuffer& output) noexcept;
    void tickIdleRow (int row) noexcept;
    void tickRowOne (int sample, juce::MidiBuffer& output) noexcept;
    void endPendingNote (int sample, juce::MidiBuffer& output) noexcept;

    int computeNote (int step) const noexcept;
    int computeVelocity (int step) const noexcept;
    int computeGateSamples (int step) const noexcept;
    bool drawStepPlays (int step) noexcept;

    std::atomic<bool> clockSettingsChanged { false };

    // Samples until the next event, valid until something moves a clock other than skip().
    std::int64_t quietCache = 0;
    bool quietCacheValid = false;

    JUCE_DECLARE_NON_COPYABLE (KvZENT_SeqEngine)
};
