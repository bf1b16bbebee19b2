/*
 * Routes JUCE's log to a recorder that echoes each line to stderr and keeps it, and adds a
 * GoogleTest listener that drains the kept lines when each test starts and ends. Lines drained at
 * a test's end fail that test if any of them starts with the JUCE assertion marker. Lines drained
 * at a test's start were logged between tests and go to outsideTests only when they hold an
 * assertion. finishJuceAssertionCheck detaches the logger and adds what is left.
 */
#include "JuceAssertionCheck.h"

#include <cstdio>
#include <mutex>

namespace kvz::test
{
    namespace
    {
        // False for an empty array; only a line that begins with the marker counts.
        bool holdsAssertion (const juce::StringArray& lines)
        {
            for (const auto& line : lines)
                if (line.startsWith ("JUCE Assertion failure"))
                    return true;
            return false;
        }

        /** JUCE logs from any thread, so the lines are kept under a lock. */
        class JuceLogRecorder : public juce::Logger
        {
        public:
            // Printed before taking the lock, so a slow stderr never holds up take or peek.
            void logMessage (const juce::String& message) override
            {
                // Printed as JUCE would without a logger, so the run's output still shows it.
                std::fprintf (stderr, "%s\n", message.toRawUTF8());
                std::fflush (stderr);
                const std::lock_guard<std::mutex> lock (mutex);
                lines.add (message);
            }

            // Swapping under the lock empties the recorder in one step; peek copies the lines and
            // leaves them in place.
            juce::StringArray take()
            {
                const std::lock_guard<std::mutex> lock (mutex);
                juce::StringArray result;
                result.swapWith (lines);
                return result;
            }

            juce::StringArray peek()
            {
                const std::lock_guard<std::mutex> lock (mutex);
                return lines;
            }

        private:
            std::mutex mutex;
            juce::StringArray lines;
        };

        JuceLogRecorder recorder;
        juce::StringArray outsideTests;

        class AssertionListener : public ::testing::EmptyTestEventListener
        {
            void OnTestStart (const ::testing::TestInfo&) override
            {
                // Lines logged since the last test ended belong to no test.
                keepIfAssertion (recorder.take());
            }

            // Runs before the result printer's OnTestEnd (GoogleTest calls the listeners in
            // reverse there), so the failure belongs to this test and is printed with it.
            void OnTestEnd (const ::testing::TestInfo&) override
            {
                const auto logged = recorder.take();
                if (holdsAssertion (logged))
                    ADD_FAILURE() << "JUCE logged an assertion during this test:\n" << logged.joinIntoString ("\n");
            }

            static void keepIfAssertion (const juce::StringArray& logged)
            {
                if (holdsAssertion (logged))
                    outsideTests.addArray (logged);
            }
        };
    }

    void installJuceAssertionCheck()
    {
        // The logger points at the static recorder, and GoogleTest owns the listener once it is
        // appended.
        juce::Logger::setCurrentLogger (&recorder);
        ::testing::UnitTest::GetInstance()->listeners().Append (new AssertionListener());
    }

    juce::StringArray juceLogOfThisTest()
    {
        return recorder.peek();
    }

    juce::StringArray finishJuceAssertionCheck()
    {
        // The logger is detached first, so no line can arrive after the final take.
        juce::Logger::setCurrentLogger (nullptr);
        auto result = outsideTests;
        const auto rest = recorder.take();
        if (holdsAssertion (rest))
            result.addArray (rest);
        return result;
    }
}
