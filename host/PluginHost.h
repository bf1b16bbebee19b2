#pragma once

#include "ScriptedPlayHead.h"
#include <functional>
#include <vector>

namespace kvz::host
{
    /** One MIDI event with its position in samples from the start of the run. */
    struct TimedMidi
    {
        juce::int64 samplePosition = 0;
        juce::MidiMessage message;
    };

    /** A change of the transport at a sample position from the start of the run. */
    struct TransportChange
    {
        enum class Kind { tempo, stop, start, jump };

        juce::int64 samplePosition = 0;
        Kind kind = Kind::tempo;
        double value = 0.0;     // bpm for tempo, quarter-note position for jump
    };

    /** A small in-process host: creates the plug-in through its own entry point, drives
        processBlock with a scripted transport and timed MIDI, and collects what comes out. */
    class PluginHost
    {
    public:
        struct Settings
        {
            double sampleRate = 48000.0;
            int blockSize = 256;
            double bpm = 120.0;
            bool playing = true;
            double startPpq = 0.0;
            PositionReport positionReport = PositionReport::everyBlock;
            /** Split blocks at transport changes, as hosts do at loop points. */
            bool splitBlocksAtChanges = true;
        };

        PluginHost();
        explicit PluginHost (Settings settings);
        ~PluginHost();

        juce::AudioProcessor& getProcessor() noexcept    { return *processor; }
        const Settings& getSettings() const noexcept     { return settings; }

        /** Changes rate or block size and prepares the plug-in again. */
        void prepare (double sampleRate, int blockSize);
        void setPositionReport (PositionReport report) noexcept    { settings.positionReport = report; }

        void scheduleTempo (juce::int64 samplePosition, double bpm);
        void scheduleStop (juce::int64 samplePosition);
        void scheduleStart (juce::int64 samplePosition);
        void scheduleJump (juce::int64 samplePosition, double ppq);
        void addInputMidi (juce::int64 samplePosition, const juce::MidiMessage& message);

        /** While bypassed, blocks go to processBlockBypassed, as hosts do when the user bypasses the plug-in. */
        void setBypassed (bool shouldBeBypassed) noexcept    { bypassed = shouldBeBypassed; }
        bool isBypassed() const noexcept                     { return bypassed; }

        /** Sets a parameter by ID as host automation does (normalised 0..1). Returns false for an unknown ID. */
        bool setParameter (const juce::String& id, float normalisedValue);
        /** Sets a parameter by ID from a value in the parameter's own range. */
        bool setParameterRaw (const juce::String& id, float rawValue);
        juce::RangedAudioParameter* findParameter (const juce::String& id) const;

        /** Runs numSamples samples in blocks; returns the MIDI produced in that stretch. */
        std::vector<TimedMidi> run (juce::int64 numSamples);
        /** Runs one block of exactly the given length (0 allowed). */
        std::vector<TimedMidi> runBlock (int numSamples);

        /** Every event produced since the host was created. */
        const std::vector<TimedMidi>& getOutput() const noexcept    { return output; }
        void clearOutput()                                          { output.clear(); }

        juce::MemoryBlock saveState();
        void restoreState (const juce::MemoryBlock& block);

        juce::int64 getSamplePosition() const noexcept     { return samplePosition; }
        double getPpqPosition() const noexcept              { return playHead.ppqPosition; }
        double getBpm() const noexcept                      { return playHead.bpm; }
        bool isPlaying() const noexcept                     { return playHead.isPlaying; }

        /** Called right before and right after each processBlock, on the thread that runs it. */
        std::function<void()> onBlockStart, onBlockEnd;

    private:
        void applyChangesAt (juce::int64 position);
        juce::int64 nextChangeAfter (juce::int64 position) const;
        void processOneBlock (int numSamples, std::vector<TimedMidi>& produced);

        Settings settings;
        std::unique_ptr<juce::AudioProcessor> processor;
        ScriptedPlayHead playHead;
        std::vector<TransportChange> changes;   // sorted by position
        std::vector<TimedMidi> input;           // sorted by position
        std::vector<TimedMidi> output;
        juce::AudioBuffer<float> audio;
        juce::MidiBuffer midi;
        juce::int64 samplePosition = 0;
        bool firstBlock = true;
        bool bypassed = false;
    };
}
