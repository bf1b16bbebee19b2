#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace kvz::test
{
    /** Ends the test program, naming the input, when one input takes longer than the bound: a
        reader that loops for ever fails the run instead of hanging it. The bound is in seconds,
        far beyond what any input takes on a loaded machine, and is checked once a second. */
    class HangWatchdog
    {
    public:
        explicit HangWatchdog (std::chrono::seconds perInputBound = std::chrono::seconds (60))
            : bound (perInputBound), thread ([this] { watch(); })
        {
        }

        ~HangWatchdog()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                stopping = true;
            }
            wake.notify_all();
            thread.join();
        }

        /** Call before each input; the input must stay alive until the next call. */
        void begin (const std::string& input, const char* what)
        {
            current.store (&input);
            currentWhat.store (what);
            progress.fetch_add (1);
        }

        /** Call when the inputs are done (before they go). */
        void end()
        {
            current.store (nullptr);
            progress.fetch_add (1);
        }

    private:
        void watch()
        {
            std::unique_lock<std::mutex> lock (mutex);
            auto seen = progress.load();
            auto since = std::chrono::steady_clock::now();

            while (! wake.wait_for (lock, std::chrono::seconds (1), [this] { return stopping; }))
            {
                const auto now = std::chrono::steady_clock::now();
                if (progress.load() != seen)
                {
                    seen = progress.load();
                    since = now;
                    continue;
                }

                if (current.load() == nullptr || now - since < bound)
                    continue;

                // The reader is stuck inside this input, which therefore stays where it is.
                const auto& input = *current.load();
                std::fprintf (stderr, "\nHANG: %s did not finish within %d s; the input (%zu bytes, escaped):\n",
                              currentWhat.load(), (int) bound.count(), input.size());
                for (size_t i = 0; i < input.size() && i < 400; ++i)
                {
                    const auto c = (unsigned char) input[i];
                    if (c >= 32 && c < 127 && c != '\\') std::fputc (c, stderr);
                    else std::fprintf (stderr, "\\x%02x", c);
                }
                std::fputs ("\n", stderr);
                std::fflush (stderr);
                std::_Exit (EXIT_FAILURE);
            }
        }

        const std::chrono::seconds bound;
        std::atomic<const std::string*> current { nullptr };
        std::atomic<const char*> currentWhat { "" };
        std::atomic<unsigned long> progress { 0 };
        std::mutex mutex;
        std::condition_variable wake;
        bool stopping = false;
        std::thread thread;
    };
}
