#pragma once

#include <chrono>
#include <cstdio>

namespace kvz::test
{
    /** A clock for timing work on the calling thread as an idle machine would see it: the wall
        clock less the time the thread stood ready to run but waited for a CPU (the kernel's
        schedstat). Waits of the thread's own (a sleep, a lock, the disk, a pipe) still count;
        other programs' load does not. Read it on one thread only: the time is that thread's. */
    struct UnqueuedClock
    {
        static double nowMs()
        {
            const auto wall = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
            return wall - queuedMs();
        }

        /** How long the calling thread has waited for a CPU since it started; 0 where the kernel
            does not say (the clock is then the wall clock). */
        static double queuedMs()
        {
            unsigned long long running = 0, waiting = 0;
            if (auto* f = std::fopen ("/proc/thread-self/schedstat", "r"))
            {
                const int read = std::fscanf (f, "%llu %llu", &running, &waiting);
                std::fclose (f);
                if (read == 2)
                    return (double) waiting / 1.0e6;
            }
            return 0.0;
        }
    };
}
