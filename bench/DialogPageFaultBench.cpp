// The host's memory while a file dialog is open: one byte written in each page of N MiB, with no
// dialog, with a dialog open (a program that sleeps, started as the plug-in starts zenity), and,
// for reference, with a forked copy of the host alive beside it (what a start that forks and
// does not execute at once leaves). Reports the minor page faults of each pass (getrusage): each
// one is a page copied on the writing thread, the audio thread included.

#include "editor/KvDialogProcess.h"
#include <benchmark/benchmark.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    enum class Beside { nothing, dialog, forkedCopy };

    long minorFaults()
    {
        rusage usage {};
        ::getrusage (RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    }

    void writeWhileOpen (benchmark::State& state, Beside beside)
    {
        const auto bytes = (size_t) state.range (0) << 20;
        const auto page = (size_t) ::sysconf (_SC_PAGESIZE);
        // Every page is there before the first pass.
        std::vector<char> memory (bytes, 1);
        double faults = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            KvDialogProcess dialog;
            pid_t copy = -1;
            if (beside == Beside::dialog && ! dialog.start ({ "/bin/sleep", "60" }, {}))
                state.SkipWithError ("no dialog started");
            if (beside == Beside::forkedCopy && (copy = ::fork()) == 0)
            {
                ::pause();
                ::_exit (0);
            }

            const auto before = minorFaults();
            state.ResumeTiming();

            for (size_t i = 0; i < bytes; i += page)
                memory[i] = (char) (memory[i] + 1);
            benchmark::ClobberMemory();

            state.PauseTiming();
            faults += (double) (minorFaults() - before);
            dialog.end();
            if (copy > 0)
            {
                ::kill (copy, SIGKILL);
                ::waitpid (copy, nullptr, 0);
            }
            state.ResumeTiming();
        }

        state.counters["minorFaultsPerPass"] = benchmark::Counter (faults, benchmark::Counter::kAvgIterations);
        state.counters["pagesPerPass"] = (double) (bytes / page);
    }
}

BENCHMARK_CAPTURE (writeWhileOpen, noDialog, Beside::nothing)->Arg (64)->Arg (256)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (writeWhileOpen, dialogOpen, Beside::dialog)->Arg (64)->Arg (256)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (writeWhileOpen, forkedCopyAlive, Beside::forkedCopy)->Arg (64)->Arg (256)->Unit (benchmark::kMillisecond);
