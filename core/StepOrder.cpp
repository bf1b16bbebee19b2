/*
 * Turns a row's tick counter into the step it plays. The setters may run on any thread: each packs
 * mode, length and start step into one atomic word, mode in bits 0 to 7, length in 8 to 15 and
 * start in 16 to 23. nextStep on the audio thread first calls syncSettings, which unpacks a
 * changed word and rebuilds only the tables and ring it affects. Steps are offsets added to the
 * start step, then wrapped into 0..15.
 */
#include "StepOrder.h"

namespace
{
    constexpr int lastDirection = (int) SeqDirection::firstStepOnly;

    // One subtraction is enough because an offset and a start step are each below 16, so their sum
    // is below 32.
    int wrapStep (int step) noexcept   { return step >= StepOrder::maxSteps ? step - StepOrder::maxSteps : step; }
    int modeOf (std::uint32_t word) noexcept    { return (int) (word & 0xffu); }
    int lengthOf (std::uint32_t word) noexcept  { return (int) ((word >> 8) & 0xffu); }
    int startOf (std::uint32_t word) noexcept   { return (int) ((word >> 16) & 0xffu); }
}

StepRing::StepRing()
{
    rebuild();
}

void StepRing::rebuild() noexcept
{
    // Example: start 14 and length 4 give 14, 15, 0, 1. Entries past the length keep their older
    // values.
    for (int i = 0; i < length; ++i)
        entries[(size_t) i] = (start + i) % maxSteps;
}

//==============================================================================
StepOrder::StepOrder()
    : stepRing (std::make_unique<StepRing>())
{
    // Both tables start out built for all 16 steps.
    rebuildPingPongTable();
    rebuildPendulumTable();
}

StepOrder::~StepOrder()
{
    stepRing.reset();
}

template <typename Change>
void StepOrder::publish (Change&& change) noexcept
{
    auto word = requestedSettings.load (std::memory_order_relaxed);
    // On failure word is reloaded and change is applied again to it, so setters of different
    // fields do not overwrite one another.
    while (! requestedSettings.compare_exchange_weak (word, change (word), std::memory_order_release, std::memory_order_relaxed))
    {}
}

void StepOrder::setMode (int newMode) noexcept
{
    // Every value beyond the last direction plays like it: step 0 for ever.
    const int m = (newMode >= 0 && newMode <= lastDirection) ? newMode : lastDirection;
    publish ([m] (std::uint32_t w) { return pack (m, lengthOf (w), startOf (w)); });
}

void StepOrder::setLength (int newLength) noexcept
{
    // A length of at least 2 keeps the ping-pong period 2n - 2 above zero for the modulo in
    // nextStep.
    const int n = juce::jlimit (minLength, maxSteps, newLength);
    publish ([n] (std::uint32_t w) { return pack (modeOf (w), n, startOf (w)); });
}

void StepOrder::setStartStep (int newStartStep) noexcept
{
    const int s = juce::jlimit (0, maxSteps - 1, newStartStep);
    publish ([s] (std::uint32_t w) { return pack (modeOf (w), lengthOf (w), s); });
}

int StepOrder::getRequestedMode() const noexcept       { return modeOf (requestedSettings.load (std::memory_order_relaxed)); }
int StepOrder::getRequestedLength() const noexcept     { return lengthOf (requestedSettings.load (std::memory_order_relaxed)); }
int StepOrder::getRequestedStartStep() const noexcept  { return startOf (requestedSettings.load (std::memory_order_relaxed)); }

//==============================================================================
void StepOrder::syncSettings() noexcept
{
    // The acquire pairs with the release in publish.
    const auto word = requestedSettings.load (std::memory_order_acquire);
    if (word == appliedSettings)
        return;

    const bool modeChanged = modeOf (word) != mode;
    const bool lengthChanged = lengthOf (word) != length;
    const bool startChanged = startOf (word) != startStep;

    mode = modeOf (word);
    length = lengthOf (word);
    startStep = startOf (word);
    appliedSettings = word;

    // A table is rebuilt only while its direction is chosen; switching to it later
    // rebuilds it for the length of that moment.
    if (modeChanged || lengthChanged)
    {
        if (mode == (int) SeqDirection::pingPong)
            rebuildPingPongTable();
        else if (mode == (int) SeqDirection::pendulum)
            rebuildPendulumTable();
    }

    if (lengthChanged || startChanged)
    {
        stepRing->start = startStep;
        stepRing->length = length;
        stepRing->rebuild();
    }
}

void StepOrder::rebuildPingPongTable() noexcept
{
    const int n = length;
    // For n = 4 this gives 0, 1, 2, 3, 2, 1: the ends are not repeated.
    for (int i = 0; i < 2 * n - 2; ++i)
        pingPongTable[(size_t) i] = (std::uint8_t) (i < n ? i : 2 * n - 2 - i);
}

void StepOrder::rebuildPendulumTable() noexcept
{
    const int n = length;
    // For n = 4 this gives 0, 1, 2, 3, 3, 2, 1, 0: each end plays twice.
    for (int i = 0; i < 2 * n; ++i)
        pendulumTable[(size_t) i] = (std::uint8_t) (i < n ? i : 2 * n - 1 - i);
}

int StepOrder::randomWalkStep() noexcept
{
    auto& ring = *stepRing;

    // Turns the last played step into an offset within the ring. Example: start 14 and position 15
    // give offset 1.
    int i = position - ring.start;
    if (i < 0)
        i += maxSteps;

    // A coin flip picks one step up or one down.
    int j = ring.random.nextInt (2) == 1 ? i + 1 : i - 1;

    // Reflect at both ends of the ring; from outside it, land on its upper end.
    if (j < 0)
        j = 1;
    if (j >= ring.length)
        j = ring.length - 2;

    return ring.entries[(size_t) juce::jlimit (0, maxSteps - 1, j)];
}

void StepOrder::nextStep (int* stepOut, int counter) noexcept
{
    syncSettings();

    const int n = length;
    const int s0 = startStep;
    // Negative counters play as 0.
    const int c = juce::jmax (0, counter);
    int step = 0;

    switch ((SeqDirection) mode)
    {
        // Example: n = 4, start 14, counter 5 gives 1 + 14 = 15. Reverse gives 2 + 14 = 16, which
        // wraps to 0.
        case SeqDirection::forward:     step = wrapStep (c % n + s0); break;
        case SeqDirection::reverse:     step = wrapStep (n - 1 - c % n + s0); break;
        case SeqDirection::pingPong:    step = wrapStep (pingPongTable[(size_t) (c % (2 * n - 2))] + s0); break;
        case SeqDirection::pendulum:    step = wrapStep (pendulumTable[(size_t) (c % (2 * n))] + s0); break;
        // This uses StepOrder's own generator; the random walk draws from the ring's.
        case SeqDirection::random:      step = wrapStep (random.nextInt (n) + s0); break;
        case SeqDirection::randomWalk:  step = randomWalkStep(); break;
        case SeqDirection::firstStepOnly:
        default:                        step = 0; break;
    }

    // Remembered so that the random walk moves on from the step last played, whatever direction
    // chose it.
    position = step;
    *stepOut = step;
}
