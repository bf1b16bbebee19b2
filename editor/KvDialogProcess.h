#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <sys/types.h>

/**
    A desktop program (a zenity or kdialog dialog, xdg-open) started clean and watched without
    blocking.

    The program runs as itself at once: it is started with vfork semantics (clone with CLONE_VM
    and CLONE_VFORK), so no copy of the host ever lives beside it and the host's pages are never
    copied. It gets only descriptors 0 to 2, every signal at its default and none blocked. Its
    status is read through a pidfd. Executing a program sets a process's exit signal back to
    SIGCHLD, so a host that ignores SIGCHLD or reaps every child itself may collect it first:
    Linux 6.15 and later keep the status for the pidfd then; older kernels report it as lost.

    A dialog gets a parent-death signal (SIGKILL), which the kernel sends when the thread that
    made it ends. So it is made by a small thread of its own that lives until the dialog has
    ended: the dialog goes when the host ends (also when killed), never when the thread that
    called start() ends.

    poll() never blocks. Destroying it ends a running dialog.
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
            lost              // collected by the host, on a kernel that kept no status for us
        };

        Kind kind;
        int value = 0;
    };

    enum class Tie
    {
        dialog,    // output kept; ended with the host and with this object
        detached   // output to /dev/null; left running when the host or this object goes (a viewer)
    };

    KvDialogProcess() = default;
    ~KvDialogProcess();

    /** Starts arguments[0] (an absolute path) with the rest as its arguments and the given
        environment ("NAME=value" each), no shell involved. False when no process could be made;
        a program that cannot be executed is reported by poll() as couldNotStart. */
    bool start (const juce::StringArray& arguments, std::vector<std::string> environment, Tie tie = Tie::dialog);

    /** Takes what the dialog has printed so far, without blocking. Returns the outcome once the
        dialog has ended (all it printed before it ended is then read; a grandchild still holding
        its output is not waited for), else nothing. */
    std::optional<Outcome> poll();

    /** Ends a running dialog (SIGKILL) and collects it; a detached program is left running. */
    void end();

    /** The process started, -1 before: the dialog's windows carry its id, or that of a process
        it started, in _NET_WM_PID. */
    pid_t processId() const noexcept    { return pid; }

    /** What the dialog printed on its standard output (at most maxOutputBytes). */
    const juce::MemoryBlock& output() const noexcept    { return standardOutput; }
    /** The start of what it printed on its standard error (at most maxErrorBytes kept). */
    const juce::MemoryBlock& errorOutput() const noexcept    { return standardError; }

    /** The dialog said it could not reach the display: GTK's "cannot open display", Qt's "could
        not connect to display". Both say so first, so the start of standard error holds it. */
    bool saidItHasNoDisplay() const;

    /** A path is at most a few kilobytes: a longer answer is no path, and a dialog printing
        without end must not fill the host's memory. */
    static constexpr size_t maxOutputBytes = 64 * 1024;
    static constexpr size_t maxErrorBytes = 4 * 1024;

private:
    bool drain (int& fd, juce::MemoryBlock& into, size_t bound, bool keepReadingPastBound);
    /** Collects the program if it has ended (or waits for it, when asked to). */
    std::optional<Outcome> collect (bool wait);
    void releaseParent();
    void closeAll();

    Tie tie = Tie::dialog;
    pid_t pid = -1;
    int pidFd = -1, outFd = -1, errFd = -1;
    // The dialog's parent while it runs; told to end through parentRelease.
    std::thread parent;
    juce::WaitableEvent parentStarted, parentRelease;
    juce::MemoryBlock standardOutput, standardError;
    std::optional<Outcome> finished;

    JUCE_DECLARE_NON_COPYABLE (KvDialogProcess)
};
