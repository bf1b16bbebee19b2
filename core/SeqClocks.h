#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <atomic>
#include <cstdint>

/** The clocks count in fixed point: one unit (a quarter note for the master clock, a step
    length for a row clock) is 2^32. Sums of whole numbers are exact, so a stretch of samples
    in which nothing happens can be skipped in one addition and still end exactly where
    counting sample by sample would. */
namespace ClockPhase
{
    using Phase = std::int64_t;
    constexpr Phase one = (Phase) 1 << 32;
    constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max() / 4;

    Phase fromDouble (double units) noexcept;
    double toDouble (Phase phase) noexcept;

    /** How many of the coming samples can pass before phase + k * increment first exceeds
        the limit (0: it happens in the next sample). */
    std::int64_t samplesBeforeExceeding (Phase phase, Phase increment, Phase limit) noexcept;
}

/** The length of a group of steps that the master clock restarts. */
enum class ResyncGroup
{
    oneQuarter = 0,
    twoQuarters,
    threeQuarters
};

/** What each value of "zentra_row1_seqspd" (0..11) means for a row clock. */
namespace SeqSpeed
{
    constexpr int numSpeeds = 12;
    constexpr int sixteenth = 1;

    struct Info
    {
        double baseNote;        // 1/32 .. 1/4, of a whole note
        float rateFactor;       // multiplies the step rate
        int groupSteps;
        ResyncGroup groupType;
        float lengthFactor;     // multiplies the samples per quarter note for the gate's step length
    };

    const Info& get (int speed) noexcept;

    /** Quarters reloaded into a row's countdown at a group restart. */
    int reloadQuarters (ResyncGroup group) noexcept;
}

/** Rates, tempo and sample rate as the clocks use them: unusable host values fall back
    to safe ones so no clock length can be infinite or undefined. */
namespace ClockRates
{
    constexpr float fallbackSampleRate = 44100.0f;
    constexpr float fallbackBpm = 120.0f;

    float usableSampleRate (float sampleRate) noexcept;
    /** The master clock's tempo: the host's when above 0, else 120. */
    float usableBpm (float bpm) noexcept;
}

//==============================================================================
class RowClock;

/** Counts quarter notes at the host's tempo. A quarter ends at 1.0005, so the phase taken
    from the host at the start of the next block in the first half of a beat pulls it back
    onto the host's beat. */
class MasterClock
{
public:
    explicit MasterClock (float sampleRate);

    void setSampleRate (float newSampleRate) noexcept;
    void setBpm (float newBpm) noexcept;

    /** One sample; returns true when a master quarter ended in it. */
    bool advance() noexcept
    {
        phase += increment;
        if (phase <= wrapLimit)
            return false;

        phase -= wrapLimit;
        resyncPending = true;
        return true;
    }

    std::int64_t quietSamples() const noexcept    { return ClockPhase::samplesBeforeExceeding (phase, increment, wrapLimit); }
    void skip (std::int64_t numSamples) noexcept  { phase += increment * numSamples; }

    /** Takes the host's fraction of a beat (0..1) as the phase. */
    void setPhaseFromHost (double beatFraction) noexcept;
    void reset() noexcept;

    float sampleRate = ClockRates::fallbackSampleRate;
    float bpm = ClockRates::fallbackBpm;
    ClockPhase::Phase phase = 0;
    ClockPhase::Phase increment = 0;
    ClockPhase::Phase wrapLimit;
    bool resyncPending = true;

private:
    void updateRate() noexcept;
};

//==============================================================================
/** Counts the steps of one row at its speed, with swing, in groups that the master clock
    restarts. Raises a tick flag when a step begins.

    Speed and swing may be set on any thread: they are requests the audio thread takes
    with applyPendingSettings() before it runs the clock. */
class RowClock
{
public:
    explicit RowClock (float sampleRate);

    //==============================================================================
    // Any thread.
    /** Sets the speed (0..11) and everything that follows from it, at the next block. */
    void setSpeed (int newSpeed) noexcept;
    void setSwingAmount (float amount) noexcept;
    /** +1 lengthens the even steps, -1 the odd ones. */
    void setSwingPolarity (int polarity) noexcept;

    int getRequestedSpeed() const noexcept;

    /** A flag this clock also raises when a setting changes, so its owner can check
        several clocks with one load. */
    void setChangeFlag (std::atomic<bool>* flag) noexcept    { changeFlag = flag; }
    float getSwingAmount() const noexcept      { return swingAmount.load (std::memory_order_relaxed); }
    int getSwingPolarity() const noexcept      { return swingPolarity.load (std::memory_order_relaxed); }

    //==============================================================================
    // Audio thread (and the thread that prepares the processor).
    /** Returns true when something changed. */
    bool applyPendingSettings() noexcept
    {
        return settingsPending.load (std::memory_order_relaxed) && takePendingSettings();
    }

    void setSampleRate (float newSampleRate) noexcept;
    void setBpm (float newBpm) noexcept;
    void updateRate() noexcept;
    void restartGroup() noexcept;
    /** The master clock ended a quarter: restarts the group when its quarters are used up. */
    void masterQuarterEnded() noexcept;
    void reset() noexcept    { restartGroup(); }

    /** One sample; at most one step ends in it. */
    void advance() noexcept
    {
        phase += increment;
        const auto limit = currentStepLimit();
        if (phase <= limit)
            return;

        phase -= limit;
        if ((stepInGroup & 1) == 0)
            latchedSwingOffset = swingOffset;
        ++stepInGroup;
        stepTick = stepInGroup < groupSteps;
    }

    std::int64_t quietSamples() const noexcept    { return ClockPhase::samplesBeforeExceeding (phase, increment, currentStepLimit()); }
    void skip (std::int64_t numSamples) noexcept  { phase += increment * numSamples; }

    /** True when a step begins in this sample; clears both flags. */
    bool consumeTick() noexcept
    {
        if (! (stepTick || groupStartTick))
            return false;

        stepTick = groupStartTick = false;
        return true;
    }

    /** Unswung step length in samples, the length gates are measured against. */
    double getStepLengthSamples() const noexcept    { return stepLengthSamples; }

    float sampleRate = ClockRates::fallbackSampleRate;
    float bpm = ClockRates::fallbackBpm;
    int stepInGroup = 0;
    int groupSteps = 4;
    int speed = SeqSpeed::sixteenth;
    ClockPhase::Phase phase = 0;
    ClockPhase::Phase increment = 0;
    ClockPhase::Phase swingOffset = 0;
    ClockPhase::Phase latchedSwingOffset = 0;
    int quartersToResync = 0;
    ResyncGroup groupType = ResyncGroup::oneQuarter;
    bool multiQuarterGroup = false;
    bool groupStartTick = true;
    bool stepTick = false;
    double stepLengthSamples = 1000.0;

private:
    ClockPhase::Phase currentStepLimit() const noexcept
    {
        return (stepInGroup & 1) == 0 ? ClockPhase::one + swingOffset : ClockPhase::one - latchedSwingOffset;
    }

    void applySpeed (int newSpeed) noexcept;
    bool takePendingSettings() noexcept;
    void markPending() noexcept;

    static constexpr int noSpeedRequest = -1;
    std::atomic<int> requestedSpeed { noSpeedRequest };
    std::atomic<int> lastRequestedSpeed { SeqSpeed::sixteenth };
    std::atomic<float> swingAmount { 0.0f };
    std::atomic<int> swingPolarity { 1 };
    std::atomic<bool> settingsPending { false };
    std::atomic<bool>* changeFlag = nullptr;
    float appliedSwingAmount = 0.0f;
    int appliedSwingPolarity = 1;
};
