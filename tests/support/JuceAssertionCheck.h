#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace kvz::test
{
    /** Installs a juce::Logger that records what JUCE logs (and still prints it to stderr), and a
        GoogleTest listener that fails each test during which a "JUCE Assertion failure" was
        logged, with the lines logged around it. JUCE logs its assertions only where
        JUCE_LOG_ASSERTIONS is set (the sanitizer builds) or in a debug build; elsewhere jassert
        compiles to nothing and this finds nothing. Call once, after InitGoogleTest. */
    void installJuceAssertionCheck();

    /** What was logged during the current test so far (assertions and their detail lines). */
    juce::StringArray juceLogOfThisTest();

    /** Removes the logger and returns the assertions logged outside every test (environment
        set-up and tear-down, between tests); empty when none. Call after RUN_ALL_TESTS. */
    juce::StringArray finishJuceAssertionCheck();
}
