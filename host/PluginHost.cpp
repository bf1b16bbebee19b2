/*
 * Drives the plug-in offline. The constructor creates and prepares it, the schedule calls and
 * addInputMidi queue transport changes and input events by absolute sample position, and run or
 * runBlock advance a running sample position one block at a time. Each block applies the changes
 * that are due and loads the input events that fall inside it. It then sets what the play head
 * reports and calls processBlock, or processBlockBypassed, under the callback lock. Whatever MIDI
 * the plug-in leaves in the buffer is copied, at absolute positions, both to the returned vector
 * and to the accumulated output.
 */
#include "PluginHost.h"

// The plug-in's own entry point, as every wrapper calls it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace kvz::host
{
    PluginHost::PluginHost() : PluginHost (Settings {}) {}

    PluginHost::PluginHost (Settings s) : settings (s)
    {
        // The processor must exist before prepare, which reads its channel counts.
        processor.reset (createPluginFilter());
        playHead.bpm = settings.bpm;
        playHead.isPlaying = settings.playing;
        playHead.ppqPosition = settings.startPpq;
        prepare (settings.sampleRate, settings.blockSize);
    }

    PluginHost::~PluginHost()
    {
        if (processor != nullptr)
            processor->releaseResources();
    }

    void PluginHost::prepare (double sampleRate, int blockSize)
    {
        settings.sampleRate = sampleRate;
        // Clamped to at least 1 so that run always advances; with a zero block size its loop would
        // make no progress.
        settings.blockSize = juce::jmax (1, blockSize);

        // One buffer serves as both input and output, so it gets the larger of the two channel
        // counts.
        const int channels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        audio.setSize (channels, settings.blockSize);
        // Preallocates MIDI bytes for each block, for example 256 * 8 + 4096 = 6144 bytes at the
        // default block size.
        midi.ensureSize ((size_t) settings.blockSize * 8 + 4096);

        processor->setRateAndBufferSizeDetails (sampleRate, settings.blockSize);
        processor->prepareToPlay (sampleRate, settings.blockSize);
    }

    // stable_sort keeps changes at one position in the order they were scheduled, and
    // applyChangesAt applies them in that order, so of two tempo changes at one sample, the one
    // scheduled later wins.
    void PluginHost::scheduleTempo (juce::int64 pos, double bpm)   { changes.push_back ({ pos, TransportChange::Kind::tempo, bpm }); std::stable_sort (changes.begin(), changes.end(), [] (auto& a, auto& b) { return a.samplePosition < b.samplePosition; }); }
    void PluginHost::scheduleStop (juce::int64 pos)                { changes.push_back ({ pos, TransportChange::Kind::stop, 0.0 }); std::stable_sort (changes.begin(), changes.end(), [] (auto& a, auto& b) { return a.samplePosition < b.samplePosition; }); }
    void PluginHost::scheduleStart (juce::int64 pos)               { changes.push_back ({ pos, TransportChange::Kind::start, 0.0 }); std::stable_sort (changes.begin(), changes.end(), [] (auto& a, auto& b) { return a.samplePosition < b.samplePosition; }); }
    void PluginHost::scheduleJump (juce::int64 pos, double ppq)    { changes.push_back ({ pos, TransportChange::Kind::jump, ppq }); std::stable_sort (changes.begin(), changes.end(), [] (auto& a, auto& b) { return a.samplePosition < b.samplePosition; }); }

    void PluginHost::addInputMidi (juce::int64 pos, const juce::MidiMessage& message)
    {
        // Stable sorting keeps events at one sample in the order they were added, which is the
        // order in which they enter the block's buffer.
        input.push_back ({ pos, message });
        std::stable_sort (input.begin(), input.end(), [] (auto& a, auto& b) { return a.samplePosition < b.samplePosition; });
    }

    juce::RangedAudioParameter* PluginHost::findParameter (const juce::String& id) const
    {
        // Only ranged parameters are searched, and the first one whose paramID matches is
        // returned.
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (ranged->paramID == id)
                    return ranged;

        return nullptr;
    }

    bool PluginHost::setParameter (const juce::String& id, float normalisedValue)
    {
        if (auto* p = findParameter (id))
        {
            p->setValueNotifyingHost (normalisedValue);
            return true;
        }

        return false;
    }

    bool PluginHost::setParameterRaw (const juce::String& id, float rawValue)
    {
        if (auto* p = findParameter (id))
        {
            // The raw value is mapped through the parameter's own range before it is sent as
            // normalised automation.
            p->setValueNotifyingHost (p->convertTo0to1 (rawValue));
            return true;
        }

        return false;
    }

    // Applies only the changes at exactly this position, in vector order; changes at any other
    // position are untouched.
    void PluginHost::applyChangesAt (juce::int64 position)
    {
        for (auto& c : changes)
        {
            if (c.samplePosition != position)
                continue;

            switch (c.kind)
            {
                case TransportChange::Kind::tempo: playHead.bpm = c.value; break;
                case TransportChange::Kind::stop:  playHead.isPlaying = false; break;
                case TransportChange::Kind::start: playHead.isPlaying = true; break;
                case TransportChange::Kind::jump:  playHead.ppqPosition = c.value; break;
            }
        }
    }

    // Because changes are sorted, the first one past the position is the nearest. The maximum
    // returned when there is none means run never cuts a block.
    juce::int64 PluginHost::nextChangeAfter (juce::int64 position) const
    {
        for (auto& c : changes)
            if (c.samplePosition > position)
                return c.samplePosition;

        return std::numeric_limits<juce::int64>::max();
    }

    std::vector<TimedMidi> PluginHost::run (juce::int64 numSamples)
    {
        std::vector<TimedMidi> produced;
        const auto end = samplePosition + numSamples;

        while (samplePosition < end)
        {
            // Example: block size 256, position 0, a change at 100. nextChangeAfter gives 100,
            // which is below 256, so the block is cut to 100 samples, and the next block starts at
            // 100, where the change is applied.
            auto length = juce::jmin ((juce::int64) settings.blockSize, end - samplePosition);

            // Changes due inside a block either cut it there or wait for the next block.
            const auto next = nextChangeAfter (samplePosition);
            if (settings.splitBlocksAtChanges && next < samplePosition + length)
                length = next - samplePosition;

            processOneBlock ((int) length, produced);
        }

        return produced;
    }

    std::vector<TimedMidi> PluginHost::runBlock (int numSamples)
    {
        std::vector<TimedMidi> produced;
        // A negative length becomes 0. A zero-length block still applies changes and calls
        // processBlock, but leaves the position where it was.
        processOneBlock (juce::jmax (0, numSamples), produced);
        return produced;
    }

    void PluginHost::processOneBlock (int numSamples, std::vector<TimedMidi>& produced)
    {
        // Changes at exactly the block's start take effect before the plug-in sees this block.
        applyChangesAt (samplePosition);

        // Without splitting, changes that fell in the numSamples samples before this block start
        // are applied now, after the on-time ones. Example: 256-sample blocks and a change at 100;
        // the block at 0 misses it, and the block at 256 applies it.
        if (! settings.splitBlocksAtChanges)
            for (auto& c : changes)
                if (c.samplePosition > samplePosition - numSamples && c.samplePosition < samplePosition)
                    applyChangesAt (c.samplePosition);

        // The buffer only grows, so it can hold a runBlock longer than the block size; with
        // avoidReallocating set, it never shrinks.
        if (numSamples > audio.getNumSamples())
            audio.setSize (audio.getNumChannels(), numSamples, false, false, true);

        // A view over the shared channels with exactly numSamples samples, so the plug-in sees
        // this block's length rather than the buffer's capacity; clearing it removes the previous
        // block's audio.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), numSamples);
        block.clear();

        midi.clear();
        // Events stay in the list and are rescanned for every block. An event added at a position
        // the host has already passed is never delivered.
        for (auto& e : input)
            if (e.samplePosition >= samplePosition && e.samplePosition < samplePosition + numSamples)
                midi.addEvent (e.message, (int) (e.samplePosition - samplePosition));

        playHead.timeInSamples = samplePosition;
        const auto report = settings.positionReport;
        // withoutPpq still reports a position every block, but without quarter-note fields.
        // firstBlockOnly reports only while firstBlock is set. none gives the plug-in no play head
        // at all.
        playHead.reportPosition = report == PositionReport::everyBlock || report == PositionReport::withoutPpq
                               || (report == PositionReport::firstBlockOnly && firstBlock);
        playHead.reportPpq = report != PositionReport::withoutPpq;
        processor->setPlayHead (report == PositionReport::none ? nullptr : &playHead);

        // The hooks run outside the callback lock.
        if (onBlockStart) onBlockStart();
        {
            // Holding the processor's callback lock makes anything else that takes it wait until
            // the block is done.
            const juce::ScopedLock lock (processor->getCallbackLock());
            if (bypassed)
                processor->processBlockBypassed (block, midi);
            else
                processor->processBlock (block, midi);
        }
        if (onBlockEnd) onBlockEnd();

        // After processBlock the buffer holds the plug-in's output; block-relative times become
        // absolute by adding the block's start.
        for (const auto metadata : midi)
        {
            TimedMidi e { samplePosition + metadata.samplePosition, metadata.getMessage() };
            produced.push_back (e);
            output.push_back (e);
        }

        firstBlock = false;
        samplePosition += numSamples;
        // The quarter-note position advances only while playing, at the tempo in effect after this
        // block's changes. Example: 256 samples at 120 bpm and 48 kHz give 256 * 120 / 2,880,000 ≈
        // 0.0107 quarters.
        if (playHead.isPlaying)
            playHead.ppqPosition += (double) numSamples * playHead.bpm / (60.0 * settings.sampleRate);
    }

    juce::MemoryBlock PluginHost::saveState()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    void PluginHost::restoreState (const juce::MemoryBlock& block)
    {
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }
}
