#pragma once

#include <juce_events/juce_events.h>
#include <sys/types.h>

/**
    Keeps a desktop dialog program's window (zenity, kdialog) above the host's window it was
    opened from, on X11.

    The dialog is given the host's top-level window (--attach, WINDOWID), but zenity's file
    selection ignores both, and a window manager honours a transient hint only where it names a
    top-level window, never the plug-in's embedded one. So the dialog's window is found by its
    process (_NET_WM_PID among the window manager's clients) once it maps, and marked transient
    for the host's window here, polled on a message-thread timer for a bounded time.

    Every X call goes through a connection of its own (JUCE's and the host's stay untouched),
    with X errors caught for that connection only: a window that goes away costs nothing. No
    display, no window manager or a dialog that never maps leave everything as it was.
    Message thread only.
*/
class KvDialogWindowKeeper : private juce::Timer
{
public:
    KvDialogWindowKeeper() = default;
    ~KvDialogWindowKeeper() override;

    /** The host's top-level window holding a native window: the highest window above it that
        the window manager manages (WM_STATE), else the child of the root; 0 when there is none
        or no display. */
    static juce::uint64 topLevelWindowOf (juce::uint64 window);

    /** Looks for the window of the process (or of a process it started) and makes it transient
        for the parent once it maps, for at most maxWaitMs; nothing without a parent (0). */
    void watch (pid_t process, juce::uint64 parent);

    /** Brings the watched dialog's window forward (raised, activated, shown if minimised). */
    void bringForward();

    /** Stops looking; the hint already set stays. */
    void stop();

    /** The dialog's window once found (0 before). */
    juce::uint64 dialogWindow() const noexcept    { return found; }

    static constexpr int pollIntervalMs = 100;
    static constexpr int maxWaitMs = 60000;

private:
    void timerCallback() override;

    pid_t process = -1;
    juce::uint64 parent = 0, found = 0;
    juce::uint32 deadline = 0;

    JUCE_DECLARE_NON_COPYABLE (KvDialogWindowKeeper)
};
