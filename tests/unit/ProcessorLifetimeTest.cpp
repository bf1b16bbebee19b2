// Hosts may build, run and destroy the processor on a thread of their own (JUCE's LV2 client does
// both on the host's thread, and JUCE's LV2 host rebuilds the instance on every prepareToPlay)
// while the message thread runs the processor's timers and those of its parameter tree.

#include "GuiTestSupport.h"
#include <gtest/gtest.h>
#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace
{
    constexpr int sampleRate = 48000;
    constexpr int blockSize = 256;
    constexpr int eventTimeoutMs = 60000;   // only a broken timer ever waits this long

    /** Runs the message loop on this (the message) thread until the work on a worker thread ends. */
    template <typename Work>
    void runOnWorkerWhileMessageLoopRuns (Work&& work)
    {
        std::atomic<bool> finished { false };
        std::thread worker ([&]
        {
            work();
            finished = true;
        });

        while (! finished)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);

        worker.join();
        kvz::guitest::pumpMessages();
    }

    /** Listens to the parameter tree's ValueTree, which the tree's own timer writes on the message
        thread: holds that callback until the processor is gone, or until it is clear that the
        processor's destruction waits for the callback. */
    struct FlushHold : juce::ValueTree::Listener
    {
        static constexpr int holdMs = 50;

        juce::WaitableEvent entered, destroyed;
        std::atomic<bool> armed { true };
        std::atomic<bool> destroyedDuringCallback { false };

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread() || ! armed.exchange (false))
                return;

            entered.signal();
            destroyedDuringCallback = destroyed.wait (holdMs);
        }
    };

    /** Points standard error at a pipe while it lives. fill() leaves no room in the pipe, so that
        the next write to standard error waits until drain() reads: the writer stops right there. */
    class StderrPipe
    {
    public:
        StderrPipe()
        {
            int ends[2];
            if (::pipe (ends) != 0)
                return;

            saved = ::dup (STDERR_FILENO);
            ::dup2 (ends[1], STDERR_FILENO);
            ::close (ends[1]);
            readEnd = ends[0];
            ::fcntl (readEnd, F_SETFL, ::fcntl (readEnd, F_GETFL) | O_NONBLOCK);
        }

        ~StderrPipe()
        {
            if (saved >= 0)
            {
                ::dup2 (saved, STDERR_FILENO);
                ::close (saved);
            }

            if (readEnd >= 0)
                ::close (readEnd);
        }

        bool isOpen() const noexcept { return readEnd >= 0 && saved >= 0; }

        void fill()
        {
            const auto flags = ::fcntl (STDERR_FILENO, F_GETFL);
            ::fcntl (STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
            const char zero = 0;
            while (::write (STDERR_FILENO, &zero, 1) == 1 || errno == EINTR) {}
            ::fcntl (STDERR_FILENO, F_SETFL, flags);
        }

        /** What was written so far, without the filling. */
        juce::String drain()
        {
            juce::MemoryOutputStream text;
            char buffer[4096];
            for (ssize_t n; (n = ::read (readEnd, buffer, sizeof (buffer))) > 0;)
                for (ssize_t i = 0; i < n; ++i)
                    if (buffer[i] != 0)
                        text.writeByte (buffer[i]);

            return text.toString();
        }

    private:
        int saved = -1, readEnd = -1;
    };

    /** Counts the changes the parameter tree's timer writes into its ValueTree (on the message
        thread) once its processor's destruction has begun. */
    struct LateFlushCounter : juce::ValueTree::Listener
    {
        std::atomic<bool> destroying { false };
        std::atomic<int> late { 0 };

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            if (destroying)
                ++late;
        }
    };

    /** What a thread of this process is waiting in, from the kernel: the system call's number
        and arguments, "running" when it is in none. */
    juce::String syscallOf (pid_t tid)
    {
        return juce::File ("/proc/self/task/" + juce::String (tid) + "/syscall").loadFileAsString().trim();
    }

    /** True while the thread is inside a write to standard error (write or writev on fd 2). */
    bool isWritingToStderr (pid_t tid)
    {
        const auto fields = juce::StringArray::fromTokens (syscallOf (tid), false);
        return fields.size() >= 2 && (fields[0] == "1" || fields[0] == "20") && fields[1].getHexValue64() == STDERR_FILENO;
    }

    int countGivingUpReports (const juce::String& text)
    {
        int n = 0;
        for (auto& line : juce::StringArray::fromLines (text))
            n += line.contains ("message thread did not answer") ? 1 : 0;
        return n;
    }

    void playBlocks (KvzentraAudioProcessor& p, int numBlocks, juce::Random& random)
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        auto& parameters = p.getParameters();

        for (int b = 0; b < numBlocks; ++b)
        {
            // Automation from the host's thread between blocks, as a validator does.
            for (int k = 0; k < 4; ++k)
                parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

            audio.clear();
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + random.nextInt (24), (juce::uint8) 100), random.nextInt (blockSize));
            p.processBlock (audio, midi);
        }
    }
}

TEST (ProcessorLifetime, DestructionOnAnotherThreadWaitsForTheParameterTreeTimer)
{
    constexpr int rounds = 3;

    for (int round = 0; round < rounds; ++round)
    {
        FlushHold hold;
        bool timerRan = false;

        runOnWorkerWhileMessageLoopRuns ([&]
        {
            auto p = std::make_unique<KvzentraAudioProcessor>();
            p->setRateAndBufferSizeDetails (sampleRate, blockSize);
            p->prepareToPlay (sampleRate, blockSize);

            // A host's automation: the tree copies the value into its ValueTree on its timer.
            p->valueTreeState->state.addListener (&hold);
            p->getParameters()[10]->setValueNotifyingHost (0.1f + 0.05f * (float) round);

            timerRan = hold.entered.wait (eventTimeoutMs);
            p.reset();
            hold.destroyed.signal();
        });

        ASSERT_TRUE (timerRan) << "round " << round;
        EXPECT_FALSE (hold.destroyedDuringCallback.load()) << "round " << round << ": the processor was destroyed under a running timer";
    }
}

// What a validator does through JUCE's LV2 host: on its test thread a new instance for every
// prepareToPlay (built before the old one goes), state carried over, automated blocks, while the
// message thread runs timers. Bounded by a count of cycles; the long runs are done by hand
// with --gtest_repeat and the sanitizer builds.
TEST (ProcessorLifetime, InstancesRebuiltOnAWorkerWhileTimersRun)
{
    constexpr int cycles = 200;
    constexpr int blocksPerCycle = 6;
    int completed = 0;
    bool stateCarried = true;

    runOnWorkerWhileMessageLoopRuns ([&]
    {
        juce::Random random (1234);
        auto current = std::make_unique<KvzentraAudioProcessor>();

        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            juce::MemoryBlock state;
            current->getStateInformation (state);
            const auto carried = current->getParameters()[10]->getValue();

            auto next = std::make_unique<KvzentraAudioProcessor>();
            current.reset();
            current = std::move (next);
            current->setStateInformation (state.getData(), (int) state.getSize());
            stateCarried = stateCarried && std::abs (current->getParameters()[10]->getValue() - carried) < 1.0e-5f;

            const double rate = (cycle % 2 == 0) ? sampleRate : 44100;
            current->setRateAndBufferSizeDetails (rate, blockSize);
            current->prepareToPlay (rate, blockSize);
            current->pendingTransposeSemitones = random.nextInt (25);
            current->transposePending = true;
            playBlocks (*current, blocksPerCycle, random);

            // Every fourth instance lives long enough for the parameter tree's timer to come due
            // (its first tick is 100 ms after construction), and is automated again just before it goes.
            if (cycle % 4 == 0)
            {
                juce::Thread::sleep (60 + (cycle % 7) * 15);
                playBlocks (*current, 2, random);
            }

            ++completed;
        }

        current.reset();
    });

    EXPECT_EQ (completed, cycles);
    EXPECT_TRUE (stateCarried);
}

// The message thread busy for longer than the hold's bound while another thread destroys a
// processor: the hold gives up (and says so, once per process), and the destruction goes on
// without it. No timer of the processor may run from then on. The destruction is stopped where
// it reports giving up (standard error is a full pipe) while the message thread runs again.
TEST (ProcessorLifetime, NoTimerRunsInADestructionThatGaveUpTheHold)
{
    StderrPipe errors;
    ASSERT_TRUE (errors.isOpen());
    LateFlushCounter counter;
    std::unique_ptr<KvzentraAudioProcessor> p;

    // Built while the message thread answers: held, and nothing said.
    runOnWorkerWhileMessageLoopRuns ([&] { p = std::make_unique<KvzentraAudioProcessor>(); });
    p->valueTreeState->state.addListener (&counter);
    kvz::guitest::runMessageLoopFor (150);

    errors.fill();
    juce::WaitableEvent destroying;
    std::atomic<bool> destroyed { false };
    std::atomic<pid_t> workerId { 0 };
    std::thread worker ([&]
    {
        workerId = ::gettid();
        // An edit that the tree copies into its ValueTree on its next tick.
        p->getParameters()[10]->setValueNotifyingHost (0.37f);
        counter.destroying = true;
        destroying.signal();
        p.reset();
        destroyed = true;
    });

    // This (the message) thread is busy until the hold has given up: the destruction then goes
    // on while no message runs, and stops at its report (once per process: in a later run of the
    // test in the same process it finishes instead). Either proves the hold gave up: a hold
    // is granted only by a message this thread runs.
    const bool started = destroying.wait (eventTimeoutMs);
    EXPECT_TRUE (started) << "the destruction never began";
    const auto gaveUp = [&] { return destroyed || isWritingToStderr (workerId); };
    for (const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) eventTimeoutMs;
         started && ! gaveUp() && juce::Time::getMillisecondCounter() < giveUp;)
        juce::Thread::sleep (1);
    EXPECT_TRUE (gaveUp()) << "the destruction neither reported nor finished with the message thread busy: its thread is in "
                           << syscallOf (workerId);

    // Free again while the destruction waits to report: the tree's timer ticks at least every
    // 500 ms while it runs.
    kvz::guitest::runMessageLoopFor (800);
    EXPECT_EQ (counter.late.load(), 0) << "the tree's timer ran in a destruction";

    juce::String said;
    while (! destroyed)
    {
        said += errors.drain();
        kvz::guitest::pumpMessages();
        juce::Thread::sleep (1);
    }
    worker.join();

    // A second destruction that gives up says nothing more.
    runOnWorkerWhileMessageLoopRuns ([&] { p = std::make_unique<KvzentraAudioProcessor>(); });
    // Drained meanwhile: where the first gave no report, this one gives it.
    std::atomic<bool> secondDestroyed { false };
    std::thread second ([&] { p.reset(); secondDestroyed = true; });
    while (! secondDestroyed)
    {
        said += errors.drain();
        juce::Thread::sleep (1);
    }
    second.join();
    said += errors.drain();

    // One report; none if this process had one before this test (ctest runs each test alone).
    EXPECT_LE (countGivingUpReports (said), 1) << said;
}
