#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <string>
#include <vector>
#include <sys/types.h>

/**
    A desktop dialog program (zenity, kdialog) started clean and watched without blocking.

    The program is started by a small supervisor process forked from here, which owns nothing of
    the host: it holds only /dev/null, the dialog's output pipes and a status pipe, has every
    signal at its default and none blocked, and is killed with the thread that started it
    (PR_SET_PDEATHSIG). It starts the dialog the same way (killed with the supervisor), waits for
    it and writes its wait status into the status pipe: the status is known also in a host that
    ignores SIGCHLD or reaps every child itself, which posix_spawn could not give, nor a
    parent-death signal.

    Message thread only; poll() never blocks. Destroying it ends a running dialog.
*/
class KvDialogProcess
{
public:
    struct Outcome
    {
        enum class Kind
        {
            exited,           // value: the exit code
            killedBySignal,   // value: the signal
            couldNotStart,    // value: errno of the failed start
            outputTooLong,    // value: the bound; the dialog was ended
            lost              // the supervisor was killed from outside
        };

        Kind kind;
        int value = 0;
    };

    KvDialogProcess() = default;
    ~KvDialogProcess();

    /** Starts arguments[0] (an absolute path) with the rest as its arguments and the given
        environment ("NAME=value" each), no shell involved. False when no process could be made;
        a program that cannot be executed is reported by poll() as couldNotStart. */
    bool start (const juce::StringArray& arguments, std::vector<std::string> environment);

    /** Takes what the dialog has printed so far, without blocking. Returns the outcome once the
        dialog has ended (all it printed before it ended is then read; a grandchild still holding
        its output is not waited for), else nothing. */
    std::optional<Outcome> poll();

    /** Ends a running dialog and its supervisor (SIGKILL), and collects the supervisor. */
    void end();

    /** The process started, -1 before: the dialog's windows carry its id, or that of a process
        it started, in _NET_WM_PID. */
    pid_t processId() const noexcept    { return supervisor; }

    /** What the dialog printed on its standard output (at most maxOutputBytes). */
    const juce::MemoryBlock& output() const noexcept    { return standardOutput; }
    /** The start of what it printed on its standard error (at most maxErrorBytes kept). */
    const juce::MemoryBlock& errorOutput() const noexcept    { return standardError; }
    /** Milliseconds from the start until the end was seen. */
    double runTimeMs() const noexcept    { return endedAtMs - startedAtMs; }

    /** A path is at most a few kilobytes: a longer answer is no path, and a dialog printing
        without end must not fill the host's memory. */
    static constexpr size_t maxOutputBytes = 64 * 1024;
    static constexpr size_t maxErrorBytes = 4 * 1024;

private:
    bool drain (int& fd, juce::MemoryBlock& into, size_t bound, bool keepReadingPastBound);
    void closeAll();

    pid_t supervisor = -1;
    int pidFd = -1, outFd = -1, errFd = -1, statusFd = -1;
    juce::MemoryBlock standardOutput, standardError, statusBytes;
    double startedAtMs = 0, endedAtMs = 0;
    std::optional<Outcome> finished;

    JUCE_DECLARE_NON_COPYABLE (KvDialogProcess)
};
