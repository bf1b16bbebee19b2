#include "KvDialogProcess.h"
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36 declares these without C linkage for C++.
extern "C"
{
#include <sys/pidfd.h>
}

namespace
{
    // Where the pipes go in the parent before the fork: above the descriptors 0 to 3 that the
    // supervisor fills, so that no dup2 there overwrites one it still needs.
    constexpr int firstHighDescriptor = 10;
    // How long a killed supervisor is waited for: it dies at once, so this only guards a hang.
    constexpr int killedSupervisorWaitMs = 2000;

    enum : int { dialogEnded = 1, dialogNotStarted = 2 };
    struct StatusMessage { int kind; int value; };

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

    void writeStatus (int kind, int value) noexcept
    {
        const StatusMessage message { kind, value };
        // One write below PIPE_BUF: whole or not at all.
        [[maybe_unused]] const auto written = ::write (3, &message, sizeof (message));
    }

    /** Everything the supervisor needs, made before the fork: it may call only async-signal-safe
        functions, so it allocates nothing. */
    struct SupervisorPlan
    {
        pid_t parent;
        int devNull, outWrite, errWrite, statusWrite;
        char* const* argv;
        char* const* envp;
    };

    [[noreturn]] void runSupervisor (const SupervisorPlan& plan) noexcept
    {
        // Dies with the thread that started it, also when the host is killed; a host that died
        // before this line is caught by the parent check.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != plan.parent)
            ::_exit (1);

        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        sigemptyset (&defaults.sa_mask);
        for (int s = 1; s < NSIG; ++s)
            if (s != SIGKILL && s != SIGSTOP)
                ::sigaction (s, &defaults, nullptr);

        if (::dup2 (plan.devNull, 0) < 0 || ::dup2 (plan.outWrite, 1) < 0 || ::dup2 (plan.errWrite, 2) < 0
             || ::dup2 (plan.statusWrite, 3) < 0 || ::fcntl (3, F_SETFD, FD_CLOEXEC) < 0)
            ::_exit (1);

        // The host's sockets, pipes and files stay with the host.
        if (::close_range (4, ~0U, 0) != 0)
            for (int fd = 4; fd < 65536; ++fd)
                ::close (fd);

        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);

        const pid_t self = ::getpid();
        const pid_t dialog = ::_Fork();

        if (dialog == 0)
        {
            ::prctl (PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != self)
                ::_exit (127);

            ::execve (plan.argv[0], plan.argv, plan.envp);
            writeStatus (dialogNotStarted, errno);
            ::_exit (127);
        }

        if (dialog < 0)
        {
            writeStatus (dialogNotStarted, errno);
            ::_exit (1);
        }

        // The end of the output is the dialog's own, not held open by this process.
        ::dup2 (0, 1);
        ::dup2 (0, 2);

        int status = 0;
        while (::waitpid (dialog, &status, 0) < 0)
            if (errno != EINTR)
                ::_exit (1);

        writeStatus (dialogEnded, status);
        ::_exit (0);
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

bool KvDialogProcess::start (const juce::StringArray& arguments, std::vector<std::string> environment)
{
    jassert (supervisor < 0 && arguments.size() > 0);

    auto argStrings = copiesOf (arguments);
    const auto argv = pointersTo (argStrings);
    const auto envp = pointersTo (environment);

    int out[2] = { -1, -1 }, err[2] = { -1, -1 }, status[2] = { -1, -1 };
    int devNull = movedHigh (::open ("/dev/null", O_RDWR | O_CLOEXEC));
    bool made = devNull >= 0;

    for (auto* pipeEnds : { out, err, status })
    {
        made = made && ::pipe2 (pipeEnds, O_CLOEXEC) == 0;
        if (made)
        {
            pipeEnds[0] = movedHigh (pipeEnds[0]);
            pipeEnds[1] = movedHigh (pipeEnds[1]);
            made = pipeEnds[0] >= 0 && pipeEnds[1] >= 0;
        }
    }

    pid_t pid = -1;
    if (made)
    {
        const SupervisorPlan plan { ::getpid(), devNull, out[1], err[1], status[1], argv.data(), envp.data() };

        // No handler of the host runs in the child before it has set every signal to its default.
        sigset_t all, previous;
        sigfillset (&all);
        ::pthread_sigmask (SIG_SETMASK, &all, &previous);
        pid = ::_Fork();
        if (pid == 0)
            runSupervisor (plan);
        ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    }

    for (int* fd : { &devNull, &out[1], &err[1], &status[1] })
        closeFd (*fd);

    if (pid < 0)
    {
        for (int* fd : { &out[0], &err[0], &status[0] })
            closeFd (*fd);
        return false;
    }

    supervisor = pid;
    // Signals go to this process only, even once another has taken over its number.
    pidFd = ::pidfd_open (pid, 0);
    outFd = out[0];
    errFd = err[0];
    statusFd = status[0];
    for (int fd : { outFd, errFd, statusFd })
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);

    standardOutput.reset();
    standardError.reset();
    statusBytes.reset();
    finished.reset();
    startedAtMs = juce::Time::getMillisecondCounterHiRes();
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

std::optional<KvDialogProcess::Outcome> KvDialogProcess::poll()
{
    if (finished.has_value() || supervisor < 0)
        return finished;

    // The status first: whatever the dialog printed before it ended is in the pipes by then.
    drain (statusFd, statusBytes, 64, true);
    const bool supervisorGone = statusFd < 0;

    drain (errFd, standardError, maxErrorBytes, true);
    if (! drain (outFd, standardOutput, maxOutputBytes, false))
    {
        end();
        finished = Outcome { Outcome::Kind::outputTooLong, (int) maxOutputBytes };
        return finished;
    }

    if (! supervisorGone)
        return {};

    endedAtMs = juce::Time::getMillisecondCounterHiRes();
    end();

    Outcome outcome { Outcome::Kind::lost, 0 };
    const auto* messages = static_cast<const StatusMessage*> (statusBytes.getData());
    for (size_t i = 0; i < statusBytes.getSize() / sizeof (StatusMessage); ++i)
    {
        if (messages[i].kind == dialogNotStarted)
        {
            outcome = { Outcome::Kind::couldNotStart, messages[i].value };
            break;
        }

        if (messages[i].kind == dialogEnded)
        {
            const int status = messages[i].value;
            outcome = WIFEXITED (status) ? Outcome { Outcome::Kind::exited, WEXITSTATUS (status) }
                                         : Outcome { Outcome::Kind::killedBySignal, WTERMSIG (status) };
        }
    }

    finished = outcome;
    return finished;
}

void KvDialogProcess::end()
{
    if (supervisor < 0)
        return;

    bool ended = statusFd < 0;
    if (! ended)
    {
        // Still running: killing the supervisor kills the dialog with it (its parent-death signal).
        if (pidFd >= 0)
            ::pidfd_send_signal (pidFd, SIGKILL, nullptr, 0);
        else
            ::kill (supervisor, SIGKILL);

        pollfd p { statusFd, POLLIN, 0 };
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) killedSupervisorWaitMs;
        while (! ended && juce::Time::getMillisecondCounter() < deadline)
        {
            char discard[64];
            ended = ::poll (&p, 1, 50) > 0 && ::read (statusFd, discard, sizeof (discard)) == 0;
        }
    }

    // Its status pipe is closed, so it is ending: collected here, or already collected where the
    // host ignores SIGCHLD or reaps its children itself. Through its pidfd, no other child that
    // took over its number is ever waited for.
    const int options = WEXITED | (ended ? 0 : WNOHANG);
    siginfo_t info {};
    if (pidFd >= 0)
        while (::waitid (P_PIDFD, (id_t) pidFd, &info, options) < 0 && errno == EINTR) {}
    else
        while (::waitid (P_PID, (id_t) supervisor, &info, options) < 0 && errno == EINTR) {}

    supervisor = -1;
    closeAll();
}

void KvDialogProcess::closeAll()
{
    for (int* fd : { &pidFd, &outFd, &errFd, &statusFd })
        closeFd (*fd);
}
