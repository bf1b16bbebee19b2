/*
 * Turns clock ticks into MIDI for one block at a time. processSamples takes a waiting retrigger,
 * then goes one of two ways. When stopped, the pending note ends in the first sample and the
 * clocks reset. When running, each sample goes through runSample, or a quiet stretch is run in one
 * step through skip when quietSamples says nothing can happen in it. runSample ends gates,
 * advances the master clock and then the row clocks, moves rows 2 and 3 through their step orders,
 * and lets row 1 start notes. The one note still owed a Note Off is kept in noteOffQueue together
 * with its channel.
 */
#include "KvZENT_SeqEngine.h"

namespace
{
    constexpr juce::uint8 noteOnStatus = 0x90;
    constexpr juce::uint8 noteOffStatus = 0x80;
    constexpr juce::uint8 controllerStatus = 0xb0;
    constexpr juce::uint8 allNotesOffController = 123;
    constexpr int highestNote = 127;
    constexpr int transposeWindow = 12;
    constexpr int noTranspose = 12;
    constexpr int certainProbability = 100;
    constexpr float stepOctaveOffsetSemitones = 24.0f;   // octave value 2 is no octave

    void addMessage (juce::MidiBuffer& buffer, juce::uint8 status, int data1, int data2, int sample) noexcept
    {
        // The casts lose nothing, because callers pass 0..127: notes and velocities are limited
        // before they get here.
        const juce::uint8 bytes[] = { status, (juce::uint8) data1, (juce::uint8) data2 };
        buffer.addEvent (bytes, 3, sample);
    }

    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }
}

KvZENT_SeqEngine::KvZENT_SeqEngine (float sr, float tempo)
{
    // The tempo argument is not used; the fallback tempo holds until setTempo.
    juce::ignoreUnused (tempo);

    masterClock = std::make_unique<MasterClock> (sr);
    for (int row = 0; row < numRows; ++row)
    {
        rowClocks.add (new RowClock (sr));
        // All row clocks share one flag, which applyPendingSettings reads.
        rowClocks.getLast()->setChangeFlag (&clockSettingsChanged);
    }

    stepData = std::make_unique<StepDataBlock>();
    for (int row = 0; row < numRows; ++row)
        stepOrders.add (new StepOrder());

    // The engine's own rate and tempo are the defaults until the host gives others.
    sampleRate = ClockRates::fallbackSampleRate;
    bpm = ClockRates::fallbackBpm;
    midiChannel = 1;
    midiMuted = false;
    awaitingFirstNote = true;
    noteOffQueue.clear();
    gateCountdown = 0;
    tieActive = false;
    panicRequested = false;

    for (auto& state : rowStates)
        state = { 0, 0, -1 };

    // reset puts every row at step -1, so the first tick's increment brings stepCounter to 0.
    reset();
}

KvZENT_SeqEngine::~KvZENT_SeqEngine()
{
    stepData.reset();
    for (int i = stepOrders.size(); --i >= 0;)
        stepOrders.remove (i);
    masterClock.reset();
    rowClocks.clear();
}

void KvZENT_SeqEngine::reset() noexcept
{
    masterClock->reset();

    for (auto* clock : rowClocks)
        clock->reset();

    for (auto& state : rowStates)
    {
        state.currentStep = -1;
        state.stepCounter = -1;
    }

    // With this set, the next runSample ticks every row whatever its clock says, and ends any note
    // still pending.
    awaitingFirstNote = true;
    gateCountdown = 0;
    // The clocks have moved, so the cached quiet length no longer holds.
    quietCacheValid = false;
}

void KvZENT_SeqEngine::setSampleRate (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    masterClock->setSampleRate (newSampleRate);

    for (auto* clock : rowClocks)
        clock->setSampleRate (newSampleRate);

    quietCacheValid = false;
}

void KvZENT_SeqEngine::setTempo (float newBpm) noexcept
{
    bpm = newBpm;
    masterClock->setBpm (newBpm);

    for (auto* clock : rowClocks)
        clock->setBpm (newBpm);

    quietCacheValid = false;
}

void KvZENT_SeqEngine::applyPendingSettings() noexcept
{
    // A relaxed load first keeps the usual block to a plain read. The exchange clears the flag
    // before the clocks take their settings, so a change raised meanwhile sets it again for the
    // next block.
    if (! clockSettingsChanged.load (std::memory_order_relaxed) || ! clockSettingsChanged.exchange (false, std::memory_order_acquire))
        return;

    for (auto* clock : rowClocks)
        if (clock->applyPendingSettings())
            quietCacheValid = false;
}

void KvZENT_SeqEngine::resyncMaster (double beatFraction) noexcept
{
    masterClock->setPhaseFromHost (beatFraction);
    quietCacheValid = false;
}

int KvZENT_SeqEngine::getOutputChannelNibble() const noexcept
{
    // Channels 1..16 become nibbles 0..15, and out-of-range values are clamped: 0 gives 0, 17
    // gives 15.
    return juce::jlimit (0, 15, midiChannel.load (std::memory_order_relaxed) - 1);
}

void KvZENT_SeqEngine::retrigger() noexcept
{
    // Only row 1 restarts. Its next tick raises stepCounter from -1 to 0.
    stepOrders.getUnchecked (0)->position = 0;
    rowStates[0].stepCounter = -1;
}

void KvZENT_SeqEngine::takeRetriggerRequest() noexcept
{
    if (retriggerRequested.load (std::memory_order_relaxed) && retriggerRequested.exchange (false))
        retrigger();
}

bool KvZENT_SeqEngine::servePanic (juce::MidiBuffer& output, int sample) noexcept
{
    if (! (panicRequested.load (std::memory_order_relaxed) && panicRequested.exchange (false)))
        return false;

    // Sent on the current output channel, which can differ from the pending note's channel.
    addMessage (output, (juce::uint8) (controllerStatus + getOutputChannelNibble()), allNotesOffController, 0, sample);
    return true;
}

//==============================================================================
void KvZENT_SeqEngine::processSamples (const juce::MidiBuffer& input, juce::MidiBuffer& output, int numSamples,
                                       bool running, MidiInputControl& control) noexcept
{
    // An empty block does nothing, and a waiting retrigger stays until a block with samples.
    if (numSamples <= 0)
        return;

    takeRetriggerRequest();

    if (running)
        processRunning (input, output, numSamples, control);
    else
        processNotRunning (input, output, numSamples, control);
}

void KvZENT_SeqEngine::handleInputEvent (const juce::MidiMessageMetadata& event, MidiInputControl& control) noexcept
{
    // Only Note Ons with non-zero velocity count, on any channel. A Note On with velocity 0 is
    // taken as a Note Off and ignored.
    if (event.numBytes < 3 || (event.data[0] & 0xf0) != noteOnStatus || event.data[2] == 0)
        return;

    const int note = event.data[1];
    const int centre = control.transposeCentreNote;

    if (control.transposeEnabled && note >= centre - transposeWindow && note <= centre + transposeWindow)
    {
        // Example: with centre 60 the window is 48..72, and note 64 captures 16. Captured values
        // run from 0 to 24, with 12 meaning no transposition.
        control.capturedTransposeSemitones = note + noTranspose - centre;
        control.transposeCaptured = true;
    }

    // A retriggerNote of -1 never matches. The same note can both transpose and retrigger.
    if (note == control.retriggerNote)
        retrigger();
}

void KvZENT_SeqEngine::processNotRunning (const juce::MidiBuffer& input, juce::MidiBuffer& output, int numSamples,
                                          MidiInputControl& control) noexcept
{
    // Everything a stopped or waiting sample does happens in the block's first sample;
    // incoming events keep their order around it.
    auto it = input.begin();
    const auto end = input.end();

    for (; it != end && (*it).samplePosition <= 0; ++it)
        handleInputEvent (*it, control);

    if (! noteOffQueue.isEmpty())
    {
        releasePendingNote (output, 0);
        // The queue is already empty here, so reset only puts the clocks and rows back to the
        // start for the next run.
        reset();
    }

    // Checked in every stopped block, so a panic is not held until the transport runs.
    servePanic (output, 0);

    // Events at or beyond numSamples are not handled.
    for (; it != end && (*it).samplePosition < numSamples; ++it)
        handleInputEvent (*it, control);
}

void KvZENT_SeqEngine::processRunning (const juce::MidiBuffer& input, juce::MidiBuffer& output, int numSamples,
                                       MidiInputControl& control) noexcept
{
    // Most blocks hold no event at all: one step over the whole block.
    if (skipQuietSamples && input.isEmpty() && quietSamples() >= numSamples)
    {
        skip (numSamples);
        return;
    }

    auto it = input.begin();
    const auto end = input.end();
    int i = 0;

    while (i < numSamples)
    {
        // Events at sample i are handled before that sample runs, so a retrigger at i already
        // applies to a tick at i.
        for (; it != end && (*it).samplePosition <= i; ++it)
            handleInputEvent (*it, control);

        if (skipQuietSamples)
        {
            // The skip stops at the next event so that the event is handled at its own sample.
            // Example: at i = 0 with an event at 100 and 500 quiet samples, 100 samples are
            // skipped.
            const int nextInput = it != end ? juce::jmin ((*it).samplePosition, numSamples) : numSamples;
            const auto quiet = juce::jmin (quietSamples(), (std::int64_t) (nextInput - i));

            // A quiet length of 0 means something happens at this sample, so it runs in full.
            if (quiet > 0)
            {
                skip (quiet);
                i += (int) quiet;
                continue;
            }
        }

        runSample (i, output);
        ++i;
    }
}

std::int64_t KvZENT_SeqEngine::quietSamples() noexcept
{
    // Between full samples the cache is reused; skip lowers it by what it skipped, so it stays
    // correct.
    if (! quietCacheValid)
    {
        quietCache = computeQuietSamples();
        quietCacheValid = true;
    }

    return quietCache;
}

std::int64_t KvZENT_SeqEngine::computeQuietSamples() const noexcept
{
    // Every sample ticks while awaiting the first note, so nothing may be skipped.
    if (awaitingFirstNote)
        return 0;

    auto quiet = masterClock->quietSamples();

    for (auto* clock : rowClocks)
        quiet = juce::jmin (quiet, clock->quietSamples());

    if (! noteOffQueue.isEmpty() && ! tieActive)
        quiet = juce::jmin (quiet, (std::int64_t) juce::jmax (0, gateCountdown - 1));

    return quiet;
}

void KvZENT_SeqEngine::skip (std::int64_t numSamples) noexcept
{
    masterClock->skip (numSamples);

    for (auto* clock : rowClocks)
        clock->skip (numSamples);

    // Only "1 or less" matters once the gate has run out; stopping at 0 keeps it from wrapping.
    gateCountdown = (int) juce::jmax ((std::int64_t) 0, (std::int64_t) gateCountdown - numSamples);
    quietCache -= numSamples;
}

void KvZENT_SeqEngine::runSample (int i, juce::MidiBuffer& output) noexcept
{
    // Every clock moves in this sample, so the cache is marked stale.
    quietCacheValid = false;

    // A note still pending from before the reset ends now rather than hanging.
    if (awaitingFirstNote && ! noteOffQueue.isEmpty())
        endPendingNote (i, output);

    const int g = gateCountdown;
    gateCountdown = juce::jmax (0, g - 1);
    // g is the count before the decrement. A tied note is not ended here; it ends at row 1's next
    // tick instead.
    if (g <= 1 && ! tieActive && ! noteOffQueue.isEmpty())
        endPendingNote (i, output);

    // The row clocks learn of a finished master quarter before they advance in the same sample.
    if (masterClock->advance())
        for (auto* clock : rowClocks)
            clock->masterQuarterEnded();

    for (auto* clock : rowClocks)
        clock->advance();

    // Rows 3 and 2 go first because tickRowOne clears awaitingFirstNote. If row 1 went first, the
    // other rows would miss their forced first tick. consumeTick is called before the flag is
    // checked, so a due tick is taken either way.
    for (int row = numRows; --row >= 1;)
        if (rowClocks.getUnchecked (row)->consumeTick() || awaitingFirstNote)
            tickIdleRow (row);

    if (rowClocks.getUnchecked (0)->consumeTick() || awaitingFirstNote)
        tickRowOne (i, output);
}

// Rows 2 and 3 only move through their orders and publish their step; they send no MIDI.
void KvZENT_SeqEngine::tickIdleRow (int row) noexcept
{
    auto& state = rowStates[(size_t) row];
    ++state.stepCounter;
    stepOrders.getUnchecked (row)->nextStep (&state.currentStep, state.stepCounter);
    currentSteps[(size_t) row].store (state.currentStep, std::memory_order_relaxed);
}

void KvZENT_SeqEngine::releasePendingNote (juce::MidiBuffer& output, int sample) noexcept
{
    if (noteOffQueue.isEmpty())
        return;

    endPendingNote (sample, output);
    // endPendingNote leaves soundingNote as it is; only this path clears it.
    rowStates[0].soundingNote = -1;
}

void KvZENT_SeqEngine::endPendingNote (int sample, juce::MidiBuffer& output) noexcept
{
    // Uses the channel the note started on, not the current one.
    addMessage (output, (juce::uint8) (noteOffStatus + noteOffQueue.channel), noteOffQueue.note, 0, sample);
    noteOffQueue.clear();
}

//==============================================================================
bool KvZENT_SeqEngine::drawStepPlays (int step) noexcept
{
    const int m = probabilityPercent (stepData->getStepValue (StepKind::prob, step));

    // A certain step draws no random number. For any other value, including 0, one number is
    // drawn.
    if (m == certainProbability)
        return true;

    const int r = stepData->random.nextInt (certainProbability);
    // r runs from 0 to 99. Example: with m = 30, values 0..29 play, which is 30 in 100.
    return m != 0 && r < m;
}

int KvZENT_SeqEngine::computeGateSamples (int step) const noexcept
{
    const float gt = stepData->getStepValue (StepKind::gate, step);
    // Values below minGate, including NaN (whose comparison fails), become minGate; values above
    // maxGate are capped.
    const float fraction = gt >= minGate ? juce::jmin (gt, maxGate) : minGate;
    // Example: with a step of 1000 samples and a gate of 0.5, the gate is 500 samples, and never
    // less than 20.
    const auto stepLength = (float) (int) rowClocks.getUnchecked (0)->getStepLengthSamples();
    return juce::jmax (minGateSamples, (int) (stepLength * fraction));
}

int KvZENT_SeqEngine::knobPitch (float position, float rangeSemitones, float baseNote, float octaveSemitones) noexcept
{
    // The sum is made in single precision and truncated, as stored presets and projects were
    // made to play: the base note may round a position a hair below a semitone up to it.
    constexpr float limit = 1.0e6f;
    const float pos = juce::jlimit (0.0f, 1.0f, finiteOr (position, 0.0f));
    // Example: position 0.5 with range 24, base 60 and octave 0 gives 72.
    const float pitch = pos * finiteOr (rangeSemitones, 0.0f) + finiteOr (baseNote, 0.0f) + finiteOr (octaveSemitones, 0.0f);
    // Clamping before the cast keeps the float-to-int conversion within int range.
    return (int) juce::jlimit (-limit, limit, finiteOr (pitch, 0.0f));
}

int KvZENT_SeqEngine::probabilityPercent (float probability) noexcept
{
    // 0.999 gives 99.9, which truncates to 99. NaN fails the comparison and gives 0.
    return probability > 0.0f ? (int) (juce::jmin (probability, 1.0f) * (float) certainProbability) : 0;
}

float KvZENT_SeqEngine::stepOctaveSemitones (float octaveValue) noexcept
{
    // Value 2 gives 0 semitones, 0 gives -24 and 4 gives +24.
    return octaveValue * (float) ScaleTables::numPitchClasses - stepOctaveOffsetSemitones;
}

float KvZENT_SeqEngine::usableBaseNote (int baseMidiNote) noexcept
{
    return (float) juce::jlimit (0, highestNote, baseMidiNote);
}

int KvZENT_SeqEngine::computeNote (int step) const noexcept
{
    const auto& settings = stepData->rowSettings;
    // A non-finite stored setting falls back to its default.
    const float range = finiteOr (settings.knobRangeSemitones.load (std::memory_order_relaxed), RowSettings::defaultKnobRange);
    const float base = finiteOr (settings.baseNote.load (std::memory_order_relaxed), RowSettings::defaultBaseNote);

    // The oct value is stored as semitones already, converted by stepOctaveSemitones when the
    // parameter changed.
    const int raw = knobPitch (stepData->getStepValue (StepKind::note, step), range, base,
                               stepData->getStepValue (StepKind::oct, step))
                  + settings.globalOctaveSemitones.load (std::memory_order_relaxed);

    // Negative pitches quantise by their own pitch class (floor modulo), never outside the map.
    const int note = ScaleTables::quantise (raw, stepData->scaleMap.getDegrees())
                   + settings.root.load (std::memory_order_relaxed)
                   + settings.transposeSemitones.load (std::memory_order_relaxed);

    // Root and transposition shift the quantised pitch, and the sum is limited to 0..127.
    return juce::jlimit (0, highestNote, note);
}

int KvZENT_SeqEngine::computeVelocity (int step) const noexcept
{
    const float v = finiteOr (stepData->getStepValue (StepKind::velo, step), 0.0f);
    // A value of 1.0 gives 127, and non-finite values give 0.
    return (int) juce::jlimit (0.0f, (float) highestNote, std::nearbyint (v * (float) highestNote));
}

void KvZENT_SeqEngine::tickRowOne (int i, juce::MidiBuffer& output) noexcept
{
    auto& state = rowStates[0];
    ++state.stepCounter;
    stepOrders.getUnchecked (0)->nextStep (&state.currentStep, state.stepCounter);
    const int s = state.currentStep;

    bool plays = false;
    bool tie = false;

    // A muted step neither plays nor ties, yet still sets the gate and ends the pending note.
    if (stepData->getStepValue (StepKind::mute, s) == 0.0f)
    {
        plays = drawStepPlays (s);
        tie = stepData->getStepValue (StepKind::tie, s) > 0.0f;
    }

    tieActive = tie;
    gateCountdown = computeGateSamples (s);

    // The previous note, tied or not, ends at the same sample, before the new Note On.
    if (! noteOffQueue.isEmpty())
        endPendingNote (i, output);

    if (plays)
    {
        const int note = computeNote (s);
        const int channel = getOutputChannelNibble();

        // With MIDI muted the note is still queued, so its Note Off goes out later.
        if (! midiMuted.load (std::memory_order_relaxed))
            addMessage (output, (juce::uint8) (noteOnStatus + channel), note, computeVelocity (s), i);

        noteOffQueue.add (note, channel);
        state.soundingNote = note;
    }

    // From here on, rows tick only on their clocks.
    awaitingFirstNote = false;
    currentSteps[0].store (s, std::memory_order_relaxed);
}
