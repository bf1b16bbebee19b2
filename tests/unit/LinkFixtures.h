#pragma once

// What the tests of links need around a path: folders and links of given owners and modes, a
// file system mounted with given options that only one child process sees, and another
// process holding a file open.

#include "ChildProcessSupport.h"
#include <juce_core/juce_core.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kvz::test
{
    /** The names in a folder, sorted, links not followed: what a failed test shows of it. */
    inline juce::String listing (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());
        names.sort (false);
        return names.joinIntoString (" ");
    }

    /** A folder of the test's own inside the sandbox, removed afterwards (links are not followed). */
    struct LinkScratch
    {
        LinkScratch()
        {
            const auto base = juce::SystemStats::getEnvironmentVariable ("KVZ_TEST_SANDBOX", juce::SystemStats::getEnvironmentVariable ("TMPDIR", "/tmp"));
            auto pattern = (base + "/kvz-links-XXXXXX").toStdString();
            if (::mkdtemp (pattern.data()) != nullptr)
                root = juce::File (juce::String (pattern));
        }

        ~LinkScratch()
        {
            if (root != juce::File())
                root.deleteRecursively (false);
        }

        /** A folder of that mode and owner, set after it is made so that the umask does not apply. */
        juce::File folder (const juce::String& relative, mode_t mode = 0755, uid_t owner = 0) const
        {
            const auto made = root.getChildFile (relative);
            made.createDirectory();
            ::chmod (made.getFullPathName().toRawUTF8(), mode);
            if (owner != 0)
                ::chown (made.getFullPathName().toRawUTF8(), owner, owner);
            return made;
        }

        juce::File file (const juce::String& relative, const juce::String& content, mode_t mode = 0644) const
        {
            const auto made = root.getChildFile (relative);
            made.replaceWithText (content);
            ::chmod (made.getFullPathName().toRawUTF8(), mode);
            return made;
        }

        /** A symbolic link holding target, owned by owner (as another user would have planted it). */
        juce::File link (const juce::String& relative, const juce::String& target, uid_t owner = 0) const
        {
            const auto made = root.getChildFile (relative);
            ::symlink (target.toRawUTF8(), made.getFullPathName().toRawUTF8());
            if (owner != 0)
                ::lchown (made.getFullPathName().toRawUTF8(), owner, owner);
            return made;
        }

        juce::File root;
    };

    /** In a forked child (runInChild): a tmpfs at the folder that only this process and its
        children see, with the mount flags given (MS_NOSYMFOLLOW, ...). Empty when it is mounted,
        else why not, starting with "cannot mount". */
    inline juce::String mountPrivateTmpfs (const juce::File& at, unsigned long flags)
    {
        if (::unshare (CLONE_NEWNS) != 0)
            return "cannot mount: no mount namespace of its own (" + juce::String (std::strerror (errno)) + ")";
        if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "cannot mount: mounts stay shared (" + juce::String (std::strerror (errno)) + ")";
        if (::mount ("kvz-links", at.getFullPathName().toRawUTF8(), "tmpfs", flags, "size=4m,mode=0755") != 0)
            return "cannot mount a tmpfs (" + juce::String (std::strerror (errno)) + ")";
        return {};
    }

    /** Another process, with the file open for appending as its standard output and the folder
        as its working folder, as "cd folder; sleep > file" leaves it. Its program is a copy of
        sleep in the folder: a writer that followed /proc/<pid>/exe replaces that copy, not the
        system's. Killed when this goes. */
    class ProcessHoldingFile
    {
    public:
        ProcessHoldingFile (const juce::File& file, const juce::File& folder)
            : program (folder.getChildFile ("sleep"))
        {
            const auto filePath = file.getFullPathName().toStdString();
            const auto folderPath = folder.getFullPathName().toStdString();
            const auto programPath = program.getFullPathName().toStdString();
            if (! juce::File ("/bin/sleep").copyFileTo (program) || ::chmod (programPath.c_str(), 0755) != 0)
            {
                problem = "cannot copy /bin/sleep";
                return;
            }

            // Between fork and exec only async-signal-safe calls: the test process has other threads.
            std::optional<SignalsHeldForFork> held (std::in_place);
            pid = ::fork();
            if (pid == 0)
            {
                const int fd = ::open (filePath.c_str(), O_WRONLY | O_APPEND);
                if (fd < 0 || ::dup2 (fd, STDOUT_FILENO) < 0 || ::chdir (folderPath.c_str()) != 0)
                    ::_exit (126);
                restoreDefaultSignals();
                ::execl (programPath.c_str(), "sleep", "120", static_cast<char*> (nullptr));
                ::_exit (127);
            }
            held.reset();

            // Ready once /proc shows it running sleep in the folder.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
            while (pid > 0 && ! (ready = isReady (folderPath, programPath)) && std::chrono::steady_clock::now() < deadline)
            {
                if (int status = 0; ::waitpid (pid, &status, WNOHANG) == pid)
                {
                    problem = "it ended early with status " + juce::String (status);
                    pid = -1;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }

            if (! ready && problem.isEmpty())
                problem = pid > 0 ? "it did not start in time" : "it could not be started";
        }

        ~ProcessHoldingFile()
        {
            if (pid > 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
        }

        juce::String proc (const juce::String& below) const    { return "/proc/" + juce::String (pid) + "/" + below; }

        /** The copy of sleep it runs, in the folder. */
        juce::File program;
        pid_t pid = -1;
        bool ready = false;
        juce::String problem;

    private:
        bool isReady (const std::string& folderPath, const std::string& programPath) const
        {
            char cwd[4096], exe[4096];
            const auto cwdLength = ::readlink (("/proc/" + std::to_string (pid) + "/cwd").c_str(), cwd, sizeof (cwd));
            const auto exeLength = ::readlink (("/proc/" + std::to_string (pid) + "/exe").c_str(), exe, sizeof (exe));
            return cwdLength > 0 && std::string (cwd, (size_t) cwdLength) == folderPath
                && exeLength > 0 && std::string (exe, (size_t) exeLength) == programPath;
        }
    };
}
