#pragma once

#include <juce_core/juce_core.h>

/** Holds the window's source of random values, seeded from the clock; tests pin it with a seed. */
class RandomizeHandler
{
public:
    RandomizeHandler() : random (std::make_unique<juce::Random>()) {}

    /** Restarts the random sequence from a known seed. */
    void setRandomSeed (juce::int64 seed)   { random->setSeed (seed); }

protected:
    std::unique_ptr<juce::Random> random;
};
