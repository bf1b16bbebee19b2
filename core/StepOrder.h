#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <atomic>
#include <cstdint>

/** The direction a row walks its steps in: the values of "zentra_row1_seqdir". */
enum class SeqDirection
{
    forward = 0,
    reverse,
    pingPong,
    pendulum,
    random,
    randomWalk,
    firstStepOnly   // no button for it; automation and stored states can set it
};

/** The played steps of a row in order, first to last, for the random walk. */
class StepRing
{
public:
    static constexpr int maxSteps = 16;

    StepRing();

    /** Entry i = (start + i) mod 16 for the ring's length. */
    void rebuild() noexcept;

    int start = 0;
    int length = maxSteps;
    juce::Random random;
    std::array<int, maxSteps> entries {};
};

/** Turns a row's tick counter into the step 0..15 it plays, from the row's direction,
    length and start step.

    The three setters may run on any thread: they publish the settings as one atomic word.
    The tables are rebuilt by the audio thread itself when it sees new settings, so a tick
    never reads a table that is half rewritten. */
class StepOrder
{
public:
    static constexpr int maxSteps = StepRing::maxSteps;
    static constexpr int minLength = 2;

    StepOrder();
    ~StepOrder();

    //==============================================================================
    // Any thread.
    void setMode (int newMode) noexcept;
    void setLength (int newLength) noexcept;
    void setStartStep (int newStartStep) noexcept;

    int getRequestedMode() const noexcept;
    int getRequestedLength() const noexcept;
    int getRequestedStartStep() const noexcept;

    //==============================================================================
    // Audio thread.
    /** Stores the step for the counter (0 or more) in position and in *stepOut. */
    void nextStep (int* stepOut, int counter) noexcept;

    /** Takes settings published since the last tick and rebuilds what they change. */
    void syncSettings() noexcept;

    void rebuildPingPongTable() noexcept;
    void rebuildPendulumTable() noexcept;

    int position = 0;
    int mode = 0;
    int length = maxSteps;
    int startStep = 0;
    juce::Random random;
    std::array<std::uint8_t, 2 * maxSteps - 2> pingPongTable {};
    std::array<std::uint8_t, 2 * maxSteps> pendulumTable {};
    std::unique_ptr<StepRing> stepRing;

private:
    static constexpr std::uint32_t pack (int m, int n, int s) noexcept
    {
        return (std::uint32_t) m | ((std::uint32_t) n << 8) | ((std::uint32_t) s << 16);
    }

    template <typename Change>
    void publish (Change&& change) noexcept;

    int randomWalkStep() noexcept;

    std::atomic<std::uint32_t> requestedSettings { pack (0, maxSteps, 0) };
    std::uint32_t appliedSettings = pack (0, maxSteps, 0);

    JUCE_DECLARE_NON_COPYABLE (StepOrder)
};
