/*
 * Implements the fixed-point clocks. The master clock counts quarter notes at the host tempo, and
 * a row clock counts its steps at one of 12 speeds, with swing. Rates become per-sample increments
 * in units of ClockPhase::one. A row's speed and swing, set on any thread, pass through atomics
 * and are applied only by takePendingSettings. Each quarter the master ends should reach
 * masterQuarterEnded, which restarts a row's group once its countdown of quarters runs out.
 */
#include "SeqClocks.h"

namespace ClockPhase
{
    Phase fromDouble (double units) noexcept
    {
        // Rounded to the nearest fraction of a unit; 0.5 gives 2^31.
        return (Phase) std::llround (units * (double) one);
    }

    double toDouble (Phase phase) noexcept
    {
        return (double) phase / (double) one;
    }

    std::int64_t samplesBeforeExceeding (Phase phase, Phase increment, Phase limit) noexcept
    {
        // Even one more increment passes the limit, so no sample is quiet.
        if (phase + increment > limit)
            return 0;

        // A clock that stands still or runs backward never reaches the limit.
        if (increment <= 0)
            return never;

        // Floor division counts the samples whose sum stays at or below the limit. Example: phase
        // 0, increment one/4, limit one gives 4; after skipping them the phase is exactly one, and
        // the fifth sample exceeds it.
        return (limit - phase) / increment;
    }
}

namespace SeqSpeed
{
    namespace
    {
        // Single-precision constants as the original timing has them: the dotted rate is
        // 0.67 (not 2/3) and the triplet length 0.666666.
        constexpr float triplet = 1.5f;
        constexpr float dotted = 0.67f;
        constexpr float tripletLength = 0.666666f;
        constexpr float dottedLength = 1.5f;

        // Columns are base note, rate factor, steps per group, group length and gate length
        // factor. The dotted 1/32 row has 16 steps because three quarters divided by 3/16 of a
        // quarter is 16.
        const std::array<Info, numSpeeds> speeds { {
            { 1.0 / 32, 1.0f,    8,  ResyncGroup::oneQuarter,    0.125f },
            { 1.0 / 16, 1.0f,    4,  ResyncGroup::oneQuarter,    0.25f },
            { 1.0 / 8,  1.0f,    2,  ResyncGroup::oneQuarter,    0.5f },
            { 1.0 / 4,  1.0f,    1,  ResyncGroup::oneQuarter,    1.0f },
            { 1.0 / 32, triplet, 12, ResyncGroup::oneQuarter,    0.125f * tripletLength },
            { 1.0 / 16, triplet, 6,  ResyncGroup::oneQuarter,    0.25f * tripletLength },
            { 1.0 / 8,  triplet, 3,  ResyncGroup::oneQuarter,    0.5f * tripletLength },
            { 1.0 / 4,  triplet, 3,  ResyncGroup::twoQuarters,   tripletLength },
            { 1.0 / 32, dotted,  16, ResyncGroup::threeQuarters, 0.125f * dottedLength },
            { 1.0 / 16, dotted,  8,  ResyncGroup::threeQuarters, 0.25f * dottedLength },
            { 1.0 / 8,  dotted,  4,  ResyncGroup::threeQuarters, 0.5f * dottedLength },
            { 1.0 / 4,  dotted,  2,  ResyncGroup::threeQuarters, dottedLength },
        } };
    }

    const Info& get (int speed) noexcept
    {
        // Out-of-range speeds are clamped, so -3 reads the 1/32 row and 99 the dotted quarter.
        return speeds[(size_t) juce::jlimit (0, numSpeeds - 1, speed)];
    }

    int reloadQuarters (ResyncGroup group) noexcept
    {
        switch (group)
        {
            case ResyncGroup::twoQuarters:   return 2;
            case ResyncGroup::threeQuarters: return 3;
            case ResyncGroup::oneQuarter:
            // One-quarter groups need no countdown: masterQuarterEnded restarts them at every
            // quarter.
            default:                         return 0;
        }
    }
}

namespace ClockRates
{
    float usableSampleRate (float sampleRate) noexcept
    {
        // NaN, infinities, zero and negative rates all fall back to 44100.
        return (std::isfinite (sampleRate) && sampleRate > 0.0f) ? sampleRate : fallbackSampleRate;
    }

    float usableBpm (float bpm) noexcept
    {
        return (std::isfinite (bpm) && bpm > 0.0f) ? bpm : fallbackBpm;
    }
}

namespace
{
    // Beyond one unit per sample a clock could not end one step per sample any more.
    ClockPhase::Phase incrementFor (double unitsPerSample) noexcept
    {
        // The negated test also sends NaN to 0.
        if (! (unitsPerSample > 0.0))
            return 0;

        // Rounded down, so a step never ends before the sample in which exact counting ends it.
        return (ClockPhase::Phase) std::floor (juce::jmin (unitsPerSample, 1.0) * (double) ClockPhase::one);
    }

    // Longest step the gate is measured against; keeps every conversion to int defined.
    constexpr double maxStepLengthSamples = 1.0e9;

    constexpr float wrapLimitQuarters = 1.0005f;
    // With amount 1 and polarity +1, even steps last 1.6 step lengths and odd ones 0.4.
    constexpr float swingFactor = 0.6f;
}

//==============================================================================
MasterClock::MasterClock (float sr)
    : wrapLimit (ClockPhase::fromDouble (wrapLimitQuarters))
{
    sampleRate = ClockRates::usableSampleRate (sr);
    updateRate();
}

void MasterClock::setSampleRate (float newSampleRate) noexcept
{
    sampleRate = ClockRates::usableSampleRate (newSampleRate);
    updateRate();
}

void MasterClock::setBpm (float newBpm) noexcept
{
    bpm = ClockRates::usableBpm (newBpm);
    updateRate();
}

void MasterClock::updateRate() noexcept
{
    // At 120 bpm and 48000 Hz, this is 1/24000 of a quarter per sample.
    increment = incrementFor ((double) bpm / 60.0 / (double) sampleRate);
}

void MasterClock::setPhaseFromHost (double beatFraction) noexcept
{
    // The host's position replaces the counted one and clears the resync that a wrap or reset had
    // requested.
    phase = ClockPhase::fromDouble (beatFraction);
    resyncPending = false;
}

void MasterClock::reset() noexcept
{
    phase = 0;
    resyncPending = true;
}

//==============================================================================
RowClock::RowClock (float sr)
{
    sampleRate = ClockRates::usableSampleRate (sr);
    updateRate();
    quartersToResync = SeqSpeed::reloadQuarters (groupType);
}

void RowClock::setSpeed (int newSpeed) noexcept
{
    // A separate copy is kept for getRequestedSpeed, because takePendingSettings swaps
    // requestedSpeed back to noSpeedRequest.
    lastRequestedSpeed.store (newSpeed, std::memory_order_relaxed);
    requestedSpeed.store (newSpeed, std::memory_order_relaxed);
    markPending();
}

int RowClock::getRequestedSpeed() const noexcept
{
    return lastRequestedSpeed.load (std::memory_order_relaxed);
}

void RowClock::setSwingAmount (float amount) noexcept
{
    swingAmount.store (amount, std::memory_order_relaxed);
    markPending();
}

void RowClock::setSwingPolarity (int polarity) noexcept
{
    // Zero and every positive value count as +1.
    swingPolarity.store (polarity < 0 ? -1 : 1, std::memory_order_relaxed);
    markPending();
}

void RowClock::markPending() noexcept
{
    // The release pairs with the acquire exchange in takePendingSettings, so the values stored
    // above are visible once the flag is seen.
    settingsPending.store (true, std::memory_order_release);
    if (changeFlag != nullptr)
        changeFlag->store (true, std::memory_order_release);
}

bool RowClock::takePendingSettings() noexcept
{
    // The flag is cleared before the values are read, so a setting stored meanwhile raises it
    // again and is taken next time.
    if (! settingsPending.exchange (false, std::memory_order_acquire))
        return false;

    const int s = requestedSpeed.exchange (noSpeedRequest, std::memory_order_relaxed);
    if (s != noSpeedRequest)
        applySpeed (s);

    // Swing is re-read on every take, while a speed is applied only when a new one was requested.
    appliedSwingAmount = swingAmount.load (std::memory_order_relaxed);
    appliedSwingPolarity = swingPolarity.load (std::memory_order_relaxed);
    updateRate();
    return true;
}

void RowClock::setSampleRate (float newSampleRate) noexcept
{
    sampleRate = ClockRates::usableSampleRate (newSampleRate);
    updateRate();
}

void RowClock::setBpm (float newBpm) noexcept
{
    // Stored unfiltered: updateRate counts no steps for an unusable tempo, but measures gates at
    // 120 bpm.
    bpm = newBpm;
    updateRate();
}

void RowClock::updateRate() noexcept
{
    const auto& info = SeqSpeed::get (speed);

    // A tempo of 0 or below (or none at all) counts no steps: the row then ticks
    // only when the master clock restarts its group.
    if (std::isfinite (bpm) && bpm > 0.0f)
    {
        // Example: 120 bpm at 1/16 gives 0.5 * 4 * 0.0625 = 0.125 s, so at 48000 Hz the increment
        // is one/6000.
        const double secondsPerStep = (60.0 / (double) bpm) * 4.0 * info.baseNote;
        increment = incrementFor ((1.0 / secondsPerStep) * (double) info.rateFactor / (double) sampleRate);
    }
    else
    {
        increment = 0;
    }

    // Gates follow the tempo and the sample rate as well as the speed.
    const double samplesPerQuarter = (double) sampleRate * 60.0 / (double) ClockRates::usableBpm (bpm);
    // At 120 bpm and 48 kHz a sixteenth is 24000 * 0.25 = 6000 samples.
    stepLengthSamples = juce::jmin (maxStepLengthSamples, samplesPerQuarter * (double) info.lengthFactor);

    const float amount = std::isfinite (appliedSwingAmount) ? juce::jlimit (0.0f, 1.0f, appliedSwingAmount) : 0.0f;
    // Example: amount 0.5 with polarity -1 gives an offset of -0.3 units, so even steps shorten
    // and odd ones lengthen.
    swingOffset = ClockPhase::fromDouble ((double) ((float) appliedSwingPolarity * (amount * swingFactor)));
}

void RowClock::applySpeed (int newSpeed) noexcept
{
    speed = juce::jlimit (0, SeqSpeed::numSpeeds - 1, newSpeed);
    const auto& info = SeqSpeed::get (speed);
    groupSteps = info.groupSteps;
    // Speeds 7 to 11 are the table's two- and three-quarter groups.
    multiQuarterGroup = speed > 6;
    groupType = info.groupType;
    updateRate();
    quartersToResync = SeqSpeed::reloadQuarters (groupType);
    // The step count restarts here, but the phase runs on until the next group restart.
    stepInGroup = 0;
}

void RowClock::restartGroup() noexcept
{
    stepInGroup = 0;
    phase = 0;
    // The next consumeTick reports this as a tick, so a group's first step sounds at once.
    groupStartTick = true;
    stepTick = false;
    quartersToResync = SeqSpeed::reloadQuarters (groupType);
}

void RowClock::masterQuarterEnded() noexcept
{
    // Example: a three-quarter group reloads 3 and counts down through 3 and 2. It restarts when q
    // is 1, on every third quarter.
    const int q = quartersToResync;
    quartersToResync = q - 1;
    if (! multiQuarterGroup || q <= 1)
        restartGroup();
}
