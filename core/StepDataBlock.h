#pragma once

#include "ParameterTable.h"
#include "ScaleTables.h"
#include <array>
#include <atomic>

/** Row 1's pitch settings. Written by the parameter routing on any thread, read at ticks. */
struct RowSettings
{
    static constexpr float defaultBaseNote = 36.0f;
    static constexpr float defaultKnobRange = 12.0f;

    std::atomic<int> root { 0 };
    /** Copied from the processor's base MIDI note at the start of every block. */
    std::atomic<float> baseNote { defaultBaseNote };
    std::atomic<float> knobRangeSemitones { defaultKnobRange };
    std::atomic<int> globalOctaveSemitones { 0 };
    std::atomic<int> transposeSemitones { 0 };
};

/** The scale the row is quantised to. Selecting a scale publishes one index into the
    constant table, so a reader always sees one whole map, never a half-copied one. */
class ScaleMap
{
public:
    void select (int index) noexcept    { scaleIndex.store (index, std::memory_order_relaxed); }
    int getScaleIndex() const noexcept  { return scaleIndex.load (std::memory_order_relaxed); }

    const ScaleTables::ScaleMapEntries& getDegrees() const noexcept
    {
        return scaleDegreeTables[(size_t) ScaleTables::clampScaleIndex (getScaleIndex())];
    }

private:
    std::atomic<int> scaleIndex { 0 };
};

/** The values of row 1's 16 steps, the row's pitch settings, the current scale and the
    random generator that draws each step's probability. */
class StepDataBlock
{
public:
    static constexpr int numSteps = ParamLayout::numSteps;

    StepDataBlock();

    float getStepValue (int kind, int step) const noexcept
    {
        return stepValues[(size_t) kind][(size_t) step].load (std::memory_order_relaxed);
    }

    void setStepValue (int kind, int step, float value) noexcept
    {
        stepValues[(size_t) kind][(size_t) step].store (value, std::memory_order_relaxed);
    }

    std::array<std::array<std::atomic<float>, numSteps>, numStepKinds> stepValues;
    RowSettings rowSettings;
    /** Draws the probability of each step; audio thread only (tests may seed it). */
    juce::Random random;
    ScaleMap scaleMap;

private:
    JUCE_DECLARE_NON_COPYABLE (StepDataBlock)
};
