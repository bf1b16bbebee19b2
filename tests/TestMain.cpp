/*
 * Runs the Google Test suite with its home, config and data folders redirected into a fresh
 * temporary folder, which is deleted afterwards. JuceEnvironment brings JUCE up before the first
 * test and down after the last. A JUCE assertion check is installed before the run, and the run
 * fails if any assertion was logged outside a test.
 */
#include "support/JuceAssertionCheck.h"
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
    /** Keeps JUCE's message manager alive for the whole run and points the home, settings
        and preset folders at a private temporary folder, so tests never touch the user's. */
    class JuceEnvironment : public ::testing::Environment
    {
    public:
        // Runs once before the first test, so JUCE stays initialised across all tests.
        void SetUp() override
        {
            juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        }

        void TearDown() override
        {
            // Runs once after the last test, shutting JUCE down before main checks the assertion
            // log.
            juceInit.reset();
        }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    };
}

int main (int argc, char** argv)
{
    // The time and process id in the folder name keep simultaneous runs from sharing a folder.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("kvzentra-tests-" + juce::String (juce::Time::currentTimeMillis()) + "-" + juce::String ((int) getpid()));
    home.getChildFile ("config").createDirectory();
    home.getChildFile ("data").createDirectory();
    home.getChildFile ("home").createDirectory();
    // The variables are set before Google Test or JUCE starts, with overwrite on, so anything that
    // reads them sees the temporary folders.
    setenv ("HOME", home.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", home.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    // The check is installed before RUN_ALL_TESTS, so JUCE's start-up in the environment set-up is
    // covered too.
    kvz::test::installJuceAssertionCheck();
    int result = RUN_ALL_TESTS();

    if (const auto outside = kvz::test::finishJuceAssertionCheck(); ! outside.isEmpty())
    {
        std::fprintf (stderr, "JUCE logged an assertion outside the tests (set-up or tear-down):\n%s\n",
                      outside.joinIntoString ("\n").toRawUTF8());
        // Any assertion logged outside a test turns an otherwise passing run into a failure.
        result = 1;
    }

    home.deleteRecursively();
    return result;
}
