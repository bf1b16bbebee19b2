#include "KvDialogProcess.h"
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

// glibc 2.36 declares these without C linkage for C++.
extern "C"
{
#include <sys/pidfd.h>
}

namespace
{
    // Where the pipes go in the parent before the start: above the descriptors 0 to 2 that the
    // child fills, so that no dup2 there overwrites one it still needs.
    constexpr int firstHighDescriptor = 10;
    // How long a killed dialog is waited for: it dies at once, so this only guards a hang.
    constexpr int killedDialogWaitMs = 2000;
    // The child runs on this stack until it executes the program: a few system calls deep.
    constexpr size_t childStackBytes = 64 * 1024;
    // What the toolkits print, and nothing else, when the display cannot be reached (GTK:
    // "Gtk-WARNING **: cannot open display: :99"; Qt: "qt.qpa.xcb: could not connect to display").
    constexpr std::string_view noDisplayMessages[] = { "cannot open display", "could not connect to display" };

    /** What Linux 6.15 keeps for a pidfd once its process has been collected, by whoever
        (PIDFD_GET_INFO, its first version; not in Debian 12's headers). */
    struct PidFdInfo
    {
        juce::uint64 mask, cgroupId;
        juce::uint32 pid, tgid, ppid, ruid, rgid, euid, egid, suid, sgid, fsuid, fsgid;
        juce::int32 exitStatus;
    };
    static_assert (sizeof (PidFdInfo) == 64);
    constexpr unsigned long pidFdGetInfo = _IOWR (0xFF, 11, PidFdInfo);
    constexpr juce::uint64 pidFdInfoExit = 1u << 3;

    KvDialogProcess::Outcome outcomeOf (int waitStatus)
    {
        using Kind = KvDialogProcess::Outcome::Kind;
        return WIFEXITED (waitStatus) ? KvDialogProcess::Outcome { Kind::exited, WEXITSTATUS (waitStatus) }
                                      : KvDialogProcess::Outcome { Kind::killedBySignal, WTERMSIG (waitStatus) };
    }

    void closeFd (int& fd) noexcept
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

    int movedHigh (int fd) noexcept
    {
        if (fd < 0 || fd >= firstHighDescriptor)
            return fd;

        const int high = ::fcntl (fd, F_DUPFD_CLOEXEC, firstHighDescriptor);
        ::close (fd);
        return high;
    }

    /** Everything the child needs, made before the start: it shares the host's memory until it
        executes the program, so it calls only async-signal-safe functions and allocates nothing. */
    struct ChildPlan
    {
        pid_t host;
        bool endsWithHost;
        int devNull, outWrite, errWrite;
        char* const* argv;
        char* const* envp;
        // Written by the child when the program could not be executed.
        int startError = 0;
    };

    // Not instrumented: it runs on a borrowed stack and never returns to unpoison its frame.
    __attribute__ ((no_sanitize_address)) int runChild (void* p) noexcept
    {
        auto& plan = *static_cast<ChildPlan*> (p);

        if (plan.endsWithHost)
        {
            // Sent when the thread that made this process ends, which lives as long as it runs
            // unless the host ends; a host that died before this line is caught by the parent check.
            if (::prctl (PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != plan.host)
            {
                plan.startError = ESRCH;
                ::_exit (127);
            }
        }

        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        sigemptyset (&defaults.sa_mask);
        for (int s = 1; s < NSIG; ++s)
            if (s != SIGKILL && s != SIGSTOP)
                ::sigaction (s, &defaults, nullptr);

        if (::dup2 (plan.devNull, 0) < 0 || ::dup2 (plan.outWrite, 1) < 0 || ::dup2 (plan.errWrite, 2) < 0)
        {
            plan.startError = errno;
            ::_exit (127);
        }

        // The host's sockets, pipes and files stay with the host.
        if (::close_range (3, ~0U, 0) != 0)
            for (int fd = 3; fd < 65536; ++fd)
                ::close (fd);

        // Blocked since before the start, so that no handler of the host ran here.
        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);

        ::execve (plan.argv[0], plan.argv, plan.envp);
        plan.startError = errno;
        ::_exit (127);
    }

    struct Started
    {
        pid_t pid = -1;
        int pidFd = -1;
        int error = 0;
    };

    /** Returns once the child has executed the program or given up: with CLONE_VM and
        CLONE_VFORK it shares the host's memory until then, the calling thread waiting, and no
        page of the host is copied. Exit signal 0 until it executes the program (which sets it back
        to SIGCHLD): a start that failed is never seen by the host's waitpid(-1) or SIGCHLD. */
    Started startChild (ChildPlan& plan)
    {
        const auto stack = std::make_unique<char[]> (childStackBytes);

        // No handler of the host may run in the child, on the host's memory.
        sigset_t all, previous;
        sigfillset (&all);
        ::pthread_sigmask (SIG_SETMASK, &all, &previous);
        int pidFd = -1;
        const pid_t pid = ::clone (runChild, stack.get() + childStackBytes, CLONE_VM | CLONE_VFORK | CLONE_PIDFD,
                                   &plan, &pidFd);
        const int error = errno;
        ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);

        if (pid < 0)
            return { -1, -1, error };

        return { pid, pidFd, plan.startError };
    }

    std::vector<char*> pointersTo (std::vector<std::string>& strings)
    {
        std::vector<char*> pointers;
        for (auto& s : strings)
            pointers.push_back (s.data());
        pointers.push_back (nullptr);
        return pointers;
    }

    std::vector<std::string> copiesOf (const juce::StringArray& strings)
    {
        std::vector<std::string> copies;
        for (const auto& s : strings)
            copies.emplace_back (s.toStdString());
        return copies;
    }
}

KvDialogProcess::~KvDialogProcess()
{
    end();
}

bool KvDialogProcess::start (const juce::StringArray& arguments, std::vector<std::string> environment, Tie newTie)
{
    jassert (pid < 0 && ! parent.joinable() && arguments.size() > 0);
    tie = newTie;

    auto argStrings = copiesOf (arguments);
    const auto argv = pointersTo (argStrings);
    const auto envp = pointersTo (environment);

    int out[2] = { -1, -1 }, err[2] = { -1, -1 };
    int devNull = movedHigh (::open ("/dev/null", O_RDWR | O_CLOEXEC));
    bool made = devNull >= 0;

    if (tie == Tie::dialog)
    {
        for (auto* pipeEnds : { out, err })
        {
            made = made && ::pipe2 (pipeEnds, O_CLOEXEC) == 0;
            if (made)
            {
                pipeEnds[0] = movedHigh (pipeEnds[0]);
                pipeEnds[1] = movedHigh (pipeEnds[1]);
                made = pipeEnds[0] >= 0 && pipeEnds[1] >= 0;
            }
        }
    }

    ChildPlan plan { ::getpid(), tie == Tie::dialog, devNull, tie == Tie::dialog ? out[1] : devNull,
                     tie == Tie::dialog ? err[1] : devNull, argv.data(), envp.data() };
    Started started;

    if (made && tie == Tie::detached)
    {
        started = startChild (plan);
    }
    else if (made)
    {
        // The dialog's parent-death signal follows the thread that makes it: that is this one,
        // which waits until the dialog has been collected. It takes none of the host's signals.
        parentStarted.reset();
        parentRelease.reset();
        sigset_t all, previous;
        sigfillset (&all);
        ::pthread_sigmask (SIG_SETMASK, &all, &previous);
        try
        {
            parent = std::thread ([this, &plan, &started]
            {
                started = startChild (plan);
                parentStarted.signal();
                parentRelease.wait (-1);
            });
        }
        catch (const std::system_error&) {}
        ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);

        if (parent.joinable())
            parentStarted.wait (-1);
    }

    for (int* fd : { &devNull, &out[1], &err[1] })
        closeFd (*fd);

    pid = started.pid;
    pidFd = started.pidFd;
    outFd = out[0];
    errFd = err[0];
    standardOutput.reset();
    standardError.reset();
    finished.reset();

    if (pid < 0)
    {
        releaseParent();
        closeAll();
        return false;
    }

    for (int fd : { outFd, errFd })
        if (fd >= 0)
            ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);

    if (started.error != 0)
    {
        // It has ended already: collected here, said by poll().
        collect (true);
        pid = -1;
        releaseParent();
        closeAll();
        finished = Outcome { Outcome::Kind::couldNotStart, started.error };
    }

    return true;
}

bool KvDialogProcess::drain (int& fd, juce::MemoryBlock& into, size_t bound, bool keepReadingPastBound)
{
    char buffer[16384];
    while (fd >= 0)
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
        {
            closeFd (fd);
            break;
        }
        if (n < 0)
            break;

        const auto room = bound - juce::jmin (bound, into.getSize());
        into.append (buffer, juce::jmin (room, (size_t) n));

        if ((size_t) n > room && ! keepReadingPastBound)
            return false;
    }

    return true;
}

std::optional<KvDialogProcess::Outcome> KvDialogProcess::collect (bool wait)
{
    siginfo_t info {};
    // __WALL: a child whose exit signal is not SIGCHLD is waited for only with it.
    const int options = WEXITED | __WALL | (wait ? 0 : WNOHANG);
    int result;
    while ((result = ::waitid (P_PIDFD, (id_t) pidFd, &info, options)) < 0 && errno == EINTR) {}

    if (result < 0)
    {
        // Collected by the host (SIGCHLD ignored, or a waitpid(-1)): executing a program sets a
        // process's exit signal back to SIGCHLD, so the host sees it. Newer kernels keep its status.
        PidFdInfo kept {};
        kept.mask = pidFdInfoExit;
        if (errno == ECHILD && ::ioctl (pidFd, pidFdGetInfo, &kept) == 0 && (kept.mask & pidFdInfoExit) != 0)
            return outcomeOf (kept.exitStatus);

        return Outcome { Outcome::Kind::lost, 0 };
    }

    if (info.si_pid == 0)
        return {};

    return info.si_code == CLD_EXITED ? Outcome { Outcome::Kind::exited, info.si_status }
                                      : Outcome { Outcome::Kind::killedBySignal, info.si_status };
}

std::optional<KvDialogProcess::Outcome> KvDialogProcess::poll()
{
    if (finished.has_value() || pid < 0)
        return finished;

    // Its end first: whatever it printed before it ended is in the pipes by then.
    const auto ended = collect (false);
    if (ended.has_value())
        pid = -1;

    drain (errFd, standardError, maxErrorBytes, true);
    if (! drain (outFd, standardOutput, maxOutputBytes, false))
    {
        end();
        finished = Outcome { Outcome::Kind::outputTooLong, (int) maxOutputBytes };
        return finished;
    }

    if (! ended.has_value())
        return {};

    end();
    finished = ended;
    return finished;
}

void KvDialogProcess::end()
{
    if (pid >= 0 && tie == Tie::dialog)
    {
        // Signals go to this process only, even once another has taken over its number.
        ::pidfd_send_signal (pidFd, SIGKILL, nullptr, 0);

        // Its pidfd turns readable once it has ended.
        pollfd p { pidFd, POLLIN, 0 };
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) killedDialogWaitMs;
        while (::poll (&p, 1, 50) <= 0 && juce::Time::getMillisecondCounter() < deadline) {}
    }

    // Collected where it has ended; a viewer still running is left to itself.
    if (pid >= 0)
        collect (false);

    pid = -1;
    releaseParent();
    closeAll();
}

void KvDialogProcess::releaseParent()
{
    if (parent.joinable())
    {
        parentRelease.signal();
        parent.join();
    }
}

bool KvDialogProcess::saidItHasNoDisplay() const
{
    const std::string_view said (static_cast<const char*> (standardError.getData()), standardError.getSize());
    for (auto message : noDisplayMessages)
        if (said.find (message) != std::string_view::npos)
            return true;

    return false;
}

void KvDialogProcess::closeAll()
{
    for (int* fd : { &pidFd, &outFd, &errFd })
        closeFd (*fd);
}
