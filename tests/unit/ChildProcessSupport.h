#pragma once

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>
#include <chrono>
#include <fcntl.h>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kvz::test
{
    /** Held by the thread that forks a program under test, from before fork() until it returns:
        every signal is blocked meanwhile, so that one sent to the child at once waits for
        restoreDefaultSignals() there instead of meeting what the test process does with it. */
    class SignalsHeldForFork
    {
    public:
        SignalsHeldForFork() noexcept
        {
            sigset_t all;
            sigfillset (&all);
            ::pthread_sigmask (SIG_SETMASK, &all, &previous);
        }

        ~SignalsHeldForFork()    { ::pthread_sigmask (SIG_SETMASK, &previous, nullptr); }

    private:
        sigset_t previous;
    };

    /** In a child about to exec a program under test: the signal dispositions and mask a program
        started from a terminal gets. Tests run in the background of a non-interactive shell
        inherit SIGINT and SIGQUIT ignored, and an ignored signal stays ignored across exec. A
        signal that came while SignalsHeldForFork held it is handled here, as the program's
        default says. Async-signal-safe, as a forked child of a process with threads needs. */
    inline void restoreDefaultSignals() noexcept
    {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset (&action.sa_mask);
        for (int s = 1; s < NSIG; ++s)
            if (s != SIGKILL && s != SIGSTOP)
                ::sigaction (s, &action, nullptr);

        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
    }

    /** Waits for a child to end, at most the bound (only a stuck program reaches it: the child
        is then killed and reaped). Its exit code; -1 when it did not exit, or did not end in time. */
    inline int exitCodeWithin (pid_t pid, std::chrono::seconds bound, bool* endedInTime = nullptr)
    {
        int status = 0;
        bool inTime = true;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (pid > 0 && ::waitpid (pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                inTime = false;
                break;
            }
            ::usleep (10000);
        }

        if (endedInTime != nullptr)
            *endedInTime = inTime;
        return inTime && pid > 0 && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    /** A forked copy of this process that runs a function and reports the text it returns. The
        child uses no test macros: it only computes and reports. Files it writes may grow to at
        most fileSizeLimit bytes (0: no limit); SIGXFSZ is ignored there, so a write past the
        limit fails with EFBIG, as on a full disk, instead of killing the child. Fork before
        taking any lock: the child would hold a copy of it. */
    class ForkedChild
    {
    public:
        ForkedChild (std::function<juce::String()> body, rlim_t fileSizeLimit = 0)
        {
            int channel[2];
            if (::pipe (channel) != 0)
                return;

            pid = ::fork();
            if (pid < 0)
            {
                ::close (channel[0]);
                ::close (channel[1]);
                return;
            }

            if (pid == 0)
            {
                ::close (channel[0]);
                if (fileSizeLimit > 0)
                {
                    std::signal (SIGXFSZ, SIG_IGN);
                    const rlimit limit { fileSizeLimit, fileSizeLimit };
                    if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
                        ::_exit (3);
                }

                const auto text = body();
                const auto* bytes = text.toRawUTF8();
                size_t left = text.getNumBytesAsUTF8();
                while (left > 0)
                {
                    const auto n = ::write (channel[1], bytes, left);
                    if (n <= 0)
                        ::_exit (4);
                    bytes += n;
                    left -= (size_t) n;
                }

                // No destructors or exit handlers of the copied test process run here.
                ::_exit (0);
            }

            ::close (channel[1]);
            readEnd = channel[0];
        }

        ~ForkedChild()    { finish(); }

        /** For signals to the child (stop, continue); -1 when it could not be started. */
        pid_t processId() const noexcept    { return pid; }

        /** What the function returned, or "child failed: ..." when the child did not end
            normally within a generous bound. */
        juce::String finish()
        {
            if (pid <= 0 || readEnd < 0)
                return outcome.isNotEmpty() ? outcome : juce::String ("child failed: not started");

            juce::MemoryOutputStream received;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
            bool timedOut = false;

            for (;;)
            {
                pollfd p { readEnd, POLLIN, 0 };
                if (::poll (&p, 1, 100) > 0)
                {
                    char buffer[4096];
                    const auto n = ::read (readEnd, buffer, sizeof (buffer));
                    if (n <= 0)
                        break;
                    received.write (buffer, (size_t) n);
                }
                else if (std::chrono::steady_clock::now() > deadline)
                {
                    timedOut = true;
                    ::kill (pid, SIGKILL);
                    break;
                }
            }

            ::close (readEnd);
            readEnd = -1;
            int status = 0;
            ::waitpid (pid, &status, 0);

            if (timedOut)
                outcome = "child failed: did not finish in time";
            else if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
                outcome = "child failed: status " + juce::String (status);
            else
                outcome = received.toString();

            return outcome;
        }

    private:
        pid_t pid = -1;
        int readEnd = -1;
        juce::String outcome;
    };

    /** The files a folder holds (hidden ones too), by device and inode. */
    using FileIds = std::set<std::pair<dev_t, ino_t>>;

    inline FileIds filesIn (const juce::File& folder)
    {
        FileIds ids;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        {
            struct stat info {};
            if (::lstat (f.getFullPathName().toRawUTF8(), &info) == 0)
                ids.insert ({ info.st_dev, info.st_ino });
        }
        return ids;
    }

    /** A descriptor a process holds on a regular file in a folder (named there, or unnamed). */
    struct DescriptorInFolder
    {
        int fd = -1;
        juce::String target;        // as /proc shows it: "(deleted)" or "#inode" for an unnamed file
        juce::int64 size = 0;
        bool old = false;           // one of the files the folder held before
        bool writable = false;
    };

    /** The descriptors that a process holds on regular files in the folder, but for those on
        the files of its standard descriptors (a copy left by the one that started it, say).
        Empty when it holds none or is gone. */
    inline std::vector<DescriptorInFolder> descriptorsInFolder (pid_t pid, const juce::File& folder, const FileIds& oldFiles)
    {
        std::vector<DescriptorInFolder> found;
        const juce::String proc ("/proc/" + juce::String (pid));
        FileIds standardFiles;
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
            if (struct stat info {}; ::stat ((proc + "/fd/" + juce::String (fd)).toRawUTF8(), &info) == 0)
                standardFiles.insert ({ info.st_dev, info.st_ino });

        for (const auto& entry : juce::File (proc + "/fd").findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        {
            DescriptorInFolder d;
            d.fd = entry.getFileName().getIntValue();
            if (d.fd <= STDERR_FILENO)
                continue;

            char target[4096];
            const auto length = ::readlink (entry.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
            struct stat info {};
            if (length <= 0 || ::stat (entry.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode)
                 || standardFiles.count ({ info.st_dev, info.st_ino }) != 0)
                continue;
            d.target = juce::String::fromUTF8 (target, (int) length);
            if (! d.target.startsWith (folder.getFullPathName() + "/"))
                continue;

            d.size = (juce::int64) info.st_size;
            d.old = oldFiles.count ({ info.st_dev, info.st_ino }) != 0;
            // "flags:\t0100001": the open flags, in octal.
            const auto flags = juce::File (proc + "/fdinfo/" + juce::String (d.fd)).loadFileAsString()
                                   .fromFirstOccurrenceOf ("flags:", false, false).trim().upToFirstOccurrenceOf ("\n", false, false);
            const auto accessMode = flags.isNotEmpty() ? (int) (std::strtol (flags.toRawUTF8(), nullptr, 8) & O_ACCMODE) : -1;
            d.writable = accessMode == O_WRONLY || accessMode == O_RDWR;
            found.push_back (d);
        }
        return found;
    }

    /** True once the process writes a file of its own in the folder: one open for writing that
        none of the folder's old files is (its temporary, named or not). A descriptor on an old
        file is not one: a process may hold those from before it writes anything. */
    inline bool writesOwnFileInFolder (pid_t pid, const juce::File& folder, const FileIds& oldFiles)
    {
        for (const auto& d : descriptorsInFolder (pid, folder, oldFiles))
            if (d.writable && ! d.old)
                return true;
        return false;
    }

    /** The process's descriptors in the folder, for a message when a wait for them runs out. */
    inline juce::String describeDescriptorsInFolder (pid_t pid, const juce::File& folder, const FileIds& oldFiles)
    {
        if (! juce::File ("/proc/" + juce::String (pid)).isDirectory())
            return "process " + juce::String (pid) + " is gone";

        juce::StringArray lines;
        for (const auto& d : descriptorsInFolder (pid, folder, oldFiles))
            lines.add ("fd " + juce::String (d.fd) + " -> " + d.target + " (" + juce::String (d.size) + " bytes"
                       + (d.old ? ", an old file" : "") + (d.writable ? ", open for writing" : "") + ")");
        return "process " + juce::String (pid) + " holds in the folder: " + (lines.isEmpty() ? juce::String ("nothing") : lines.joinIntoString ("; "));
    }

    /** Runs the function in a forked child (see ForkedChild) and waits for its report. */
    inline juce::String runInChild (std::function<juce::String()> body, rlim_t fileSizeLimit = 0)
    {
        return ForkedChild (std::move (body), fileSizeLimit).finish();
    }
}
