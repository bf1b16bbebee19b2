#pragma once

// Running the built kvzentra-host (or a program in front of it, such as setpriv) to its end in a
// folder, as a shell would: its standard output and error in files, its exit code taken within
// a bound that only a stuck run reaches.

#include "ChildProcessSupport.h"
#include <juce_core/juce_core.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kvz::test
{
    /** Exit codes of the child before the program runs: it could not be set up, or not started. */
    constexpr int setUpFailed = 126, notStarted = 127;

    /** The strings as the null-terminated array execve takes; they must outlive it. */
    inline std::vector<char*> execArray (std::vector<std::string>& strings)
    {
        std::vector<char*> array;
        for (auto& s : strings)
            array.push_back (s.data());
        array.push_back (nullptr);
        return array;
    }

    /** The test process's environment; for another user (uid > 0) with HOME and the XDG
        folders in home instead. */
    inline std::vector<std::string> environmentFor (uid_t user = 0, const juce::File& home = {})
    {
        std::vector<std::string> environment;
        for (auto** e = environ; *e != nullptr; ++e)
            if (user == 0 || (std::strncmp (*e, "HOME=", 5) != 0 && std::strncmp (*e, "XDG_", 4) != 0))
                environment.emplace_back (*e);
        if (user != 0)
            for (auto* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
                environment.push_back (std::string (name) + "=" + home.getFullPathName().toStdString());
        return environment;
    }

    /** The built host's path followed by the arguments. */
    inline std::vector<std::string> hostArguments (const juce::StringArray& arguments)
    {
        std::vector<std::string> strings { KVZ_HOST_COMMAND };
        for (const auto& a : arguments)
            strings.push_back (a.toStdString());
        return strings;
    }

    /** How a program is run by runToEnd. */
    struct ProgramStart
    {
        std::vector<std::string> arguments;                     // the program first
        std::vector<std::string> environment = environmentFor();
        std::string folder;                                     // its working folder,
        int folderDescriptor = -1;                              // or this one when given (a path may be too long)
        std::string outputPath;                                 // its standard output; empty: discarded
        std::string errorPath;                                  // its standard error
        std::function<void()> beforeExec;                       // in the child, signals reset: may _exit
    };

    struct ProgramEnd
    {
        int exitCode = -1;      // -1: it did not end normally within the bound
        bool endedInTime = true;
    };

    /** Runs the program and waits for it; killed when it does not end within a generous bound. */
    inline ProgramEnd runToEnd (ProgramStart start)
    {
        auto argv = execArray (start.arguments);
        auto envp = execArray (start.environment);

        // Between fork and exec only async-signal-safe calls: the test process has other threads.
        std::optional<SignalsHeldForFork> held (std::in_place);
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            const int out = start.outputPath.empty() ? ::open ("/dev/null", O_WRONLY)
                                                     : ::open (start.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open (start.errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || ::dup2 (out, 1) < 0 || ::dup2 (err, 2) < 0
                 || (start.folderDescriptor >= 0 ? ::fchdir (start.folderDescriptor) : ::chdir (start.folder.c_str())) != 0)
                ::_exit (setUpFailed);
            restoreDefaultSignals();
            if (start.beforeExec)
                start.beforeExec();
            ::execve (argv[0], argv.data(), envp.data());
            ::_exit (notStarted);
        }
        held.reset();

        ProgramEnd end;
        end.exitCode = exitCodeWithin (pid, std::chrono::seconds (120), &end.endedInTime);
        return end;
    }

    /** kvzentra-host --quiet --bars 1 and the arguments, run in the folder, its standard output
        discarded and its errors in logs/stderr.txt. */
    inline ProgramStart quietHostStart (const juce::File& folder, const juce::File& logs, const juce::StringArray& arguments)
    {
        juce::StringArray all { "--quiet", "--bars", "1" };
        all.addArray (arguments);
        ProgramStart start;
        start.arguments = hostArguments (all);
        start.folder = folder.getFullPathName().toStdString();
        start.errorPath = logs.getChildFile ("stderr.txt").getFullPathName().toStdString();
        return start;
    }

    struct HostRun
    {
        int exitCode = -1;      // -1: it did not end normally within the bound
        juce::String errors;
    };

    /** The run's exit code and what it wrote on standard error. */
    inline HostRun runForErrors (ProgramStart start)
    {
        const juce::File errorsFile (start.errorPath);
        const auto end = runToEnd (std::move (start));
        return { end.exitCode, end.endedInTime ? errorsFile.loadFileAsString() : juce::String ("did not finish in time") };
    }
}
