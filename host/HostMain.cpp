// kvzentra-host: plays the plug-in headless through the in-process host and writes what it sent
// as a Standard MIDI File and a readable event list.

#include "MidiExport.h"
#include "OutputFiles.h"
#include "KvRegularFile.h"
#include "KvStateCodec.h"
#include "KvXmlFile.h"
#include "KvUtf8Name.h"
#include "KvShownName.h"
#include "KvNumberText.h"
#include "KvzentraAudioProcessor.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace
{
    /** A name from outside, or a message of the file layer that holds one, as a message shows it:
        no control character reaches the terminal (docs/host.md, "Names in messages"). */
    juce::String shown (const juce::String& name)    { return KvShownName::of (name); }
    juce::String shown (const juce::File& file)      { return KvShownName::of (file.getFullPathName()); }

    juce::String shownList (const juce::StringArray& names)
    {
        juce::StringArray shownNames;
        for (const auto& name : names)
            shownNames.add (shown (name));
        return shownNames.joinIntoString (", ");
    }

    /** Bytes that may be no UTF-8, in quotes. */
    juce::String shownBytes (const char* bytes)
    {
        return "\"" + KvShownName::of (bytes) + "\"";
    }

    void printUsage()
    {
        std::cout <<
            "usage: kvzentra-host [options] [parameter_id=value ...]\n"
            "Plays KV-ZENTRA_free headless, as a host would, and writes what it sends as a Standard\n"
            "MIDI File and an event list.\n"
            "\n"
            "options:\n"
            "  --tempo BPM        host tempo, above 0 and at most 999 (default 120)\n"
            "  --bars N           length in 4/4 bars, a whole number from 1 (default 4)\n"
            "  --seconds S        length in seconds, 0 or more (instead of --bars)\n"
            "  --rate HZ          sample rate, 8000 to 384000 (default 48000)\n"
            "  --block N          block size in samples, a whole number from 1 to 65536 (default 256)\n"
            "  --state FILE       restore a saved host state block first\n"
            "  --preset FILE      load a .kvpreset file first, as the preset menu does\n"
            "  --save-state FILE  write the host state block after the run\n"
            "  --out FILE         MIDI file to write (default kvzentra-out.mid)\n"
            "  --events FILE      event list to write (default: the MIDI file's name with .txt;\n"
            "                     - for standard output, written as the run plays)\n"
            "  --quiet            print nothing but errors and warnings\n"
            "  -h, --help         print this and exit\n"
            "  parameter_id=value set a parameter to a value in its own range (not 0-1), e.g.\n"
            "                     zentra_row1_seqspd=2 (1/8 notes); every id, range and value:\n"
            "                     docs/parameters.md in the source\n"
            "A run lasts at most 24 hours of audio. Outputs are written all or none (standard output\n"
            "included) and only as regular files; two outputs that name one file, or an output that\n"
            "names an input, are refused. A symbolic link is written through only where the kernel\n"
            "follows it, never a link of /proc to what a process holds open. Names are valid UTF-8\n"
            "(no overlong forms), walked as the kernel walks them: \"~\" is a plain name.\n"
            "\n"
            "exit codes:\n"
            "  0                  the run played and every output is in place\n"
            "  1                  the run failed (an input, a parameter, an output); no file was changed,\n"
            "                     but where an output was found lost once all were put in place\n"
            "  2                  the command line was refused; nothing was read or written\n"
            "  signal             ended by the signal that stopped it (the shell shows 128 + its\n"
            "                     number); no file was changed\n"
            "\n"
            "The rules in full (names, outputs, signals, exit codes): docs/host.md in the source.\n";
    }

    struct Options
    {
        double bpm = 120.0, rate = 48000.0, seconds = 0.0;
        int bars = 4, block = 256;
        bool secondsGiven = false;
        // Paths as given (made absolute, nothing folded): the kernel walks them.
        juce::File stateFile, presetFile, saveStateFile, midiFile, eventsFile;
        bool eventsGiven = false, eventsToStandardOutput = false;
        bool quiet = false;
        /** In the order given; ids are matched exactly, as the plug-in names its parameters. */
        std::vector<std::pair<juce::String, juce::String>> parameters;
    };

    /** The run is written as it plays (memory stays flat), but its length is bounded all the same. */
    constexpr double maxRunSeconds = 24.0 * 60.0 * 60.0;
    /** Samples played between two writes of what came out. */
    constexpr juce::int64 samplesPerChunk = 1 << 16;

    constexpr double minTempo = 0.0, maxTempo = 999.0;
    constexpr double minRate = 8000.0, maxRate = 384000.0;
    constexpr int minBlock = 1, maxBlock = 65536;

    double lengthInSeconds (const Options& o)
    {
        return o.secondsGiven ? o.seconds : o.bars * 4.0 * 60.0 / o.bpm;
    }

    bool isDigit (juce::juce_wchar c)   { return c >= '0' && c <= '9'; }

    /** The whole text is one decimal number: a sign, digits, a point and an exponent, nothing
        before or after it ("1e9x", " 5", "0x10" and "nan" are not). */
    bool isNumberText (const juce::String& text, bool wholeOnly)
    {
        auto p = text.getCharPointer();
        if (*p == '+' || *p == '-')
            ++p;

        int digits = 0;
        while (isDigit (*p)) { ++p; ++digits; }

        if (! wholeOnly)
        {
            if (*p == '.')
                for (++p; isDigit (*p); ++p)
                    ++digits;

            if (digits > 0 && (*p == 'e' || *p == 'E'))
            {
                ++p;
                if (*p == '+' || *p == '-')
                    ++p;
                if (! isDigit (*p))
                    return false;
                while (isDigit (*p))
                    ++p;
            }
        }

        return digits > 0 && p.isEmpty();
    }

    /** An option's value: a number, or a whole number where the option holds an int. */
    template <typename Number>
    bool readNumber (const juce::String& option, const juce::String& text, Number& value, juce::String& error)
    {
        constexpr bool whole = std::is_integral_v<Number>;
        if (! isNumberText (text, whole))
        {
            error = option + (whole ? " takes a whole number" : " takes a number") + ", not \"" + shown (text) + "\"";
            return false;
        }

        if constexpr (whole)
            value = KvNumberText::readInt (text);
        else
            value = KvNumberText::readDouble (text);
        return true;
    }

    /** Names from outside are UTF-8 as XML decodes it: JUCE would read an overlong form as the
        character it spells, and its paths fold the ".", ".." and "/" spelled so. */
    bool isValidName (const char* bytes)
    {
        return KvUtf8Name::isValid (bytes);
    }

    /** The working folder as the kernel names it, or empty with the reason in error. */
    juce::String workingFolder (juce::String& error)
    {
        const std::unique_ptr<char, decltype (&std::free)> cwd (::getcwd (nullptr, 0), &std::free);
        if (cwd == nullptr)
            error = "the working folder cannot be found: " + juce::String (std::strerror (errno));
        else if (! isValidName (cwd.get()))
            error = "the working folder's name is not valid UTF-8: " + shownBytes (cwd.get());
        else
            return juce::String::fromUTF8 (cwd.get());

        return {};
    }

    /** The MIDI file's name with .txt for its extension, beside it, as File::withFileExtension
        names it but with the path left as given. */
    juce::File withTextExtension (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        auto name = path.fromLastOccurrenceOf ("/", false, false);
        if (name.containsChar ('.'))
            name = name.upToLastOccurrenceOf (".", false, false);

        const auto folder = path.containsChar ('/') ? path.upToLastOccurrenceOf ("/", true, false) : juce::String();
        return juce::File::createFileWithoutCheckingPath (folder + name + ".txt");
    }

    bool parse (int argc, char** argv, Options& o, juce::String& error)
    {
        // A name given empty is still given: it names the working folder, and is refused as one.
        std::optional<juce::String> stateName, presetName, saveStateName, eventsName;
        juce::String midiName { "kvzentra-out.mid" };

        for (int i = 1; i < argc; ++i)
        {
            // File names and values are UTF-8 on this system; other bytes would name another file.
            auto readArgument = [&] (int index, juce::String& text, const juce::String& valueOf)
            {
                if (! isValidName (argv[index]))
                {
                    error = "argument " + juce::String (index) + " is not valid UTF-8"
                          + (valueOf.isNotEmpty() ? " (the value of " + valueOf + ")" : juce::String())
                          + ": " + shownBytes (argv[index]);
                    return false;
                }
                text = juce::String::fromUTF8 (argv[index]);
                return true;
            };

            juce::String arg;
            if (! readArgument (i, arg, {}))
                return false;

            auto next = [&] () -> juce::String
            {
                juce::String value;
                if (i + 1 >= argc)
                    error = "missing value after " + shown (arg);
                else
                    readArgument (++i, value, arg);
                return value;
            };

            auto number = [&] (auto& value)   { const auto text = next(); return error.isEmpty() && readNumber (arg, text, value, error); };

            if (arg == "--help" || arg == "-h")      { printUsage(); std::exit (0); }
            else if (arg == "--tempo")               number (o.bpm);
            else if (arg == "--bars")                number (o.bars);
            else if (arg == "--seconds")             o.secondsGiven = number (o.seconds);
            else if (arg == "--rate")                number (o.rate);
            else if (arg == "--block")               number (o.block);
            else if (arg == "--state")               stateName = next();
            else if (arg == "--preset")              presetName = next();
            else if (arg == "--save-state")          saveStateName = next();
            else if (arg == "--out")                 midiName = next();
            else if (arg == "--events")              eventsName = next();
            else if (arg == "--quiet")               o.quiet = true;
            else if (arg.containsChar ('=') && ! arg.startsWith ("-"))
                o.parameters.emplace_back (arg.upToFirstOccurrenceOf ("=", false, false), arg.fromFirstOccurrenceOf ("=", false, false));
            else
                error = "unknown argument: " + shown (arg);

            if (error.isNotEmpty())
                return false;
        }

        // Kept as given, or made absolute as text only: JUCE's File folds "a/.." whatever "a" is
        // and reads "~" as the home folder, where the kernel walks "a" (a link, maybe) and "~" is
        // a plain name. A relative name is walked from the working folder, as the kernel walks
        // it; only the preset's is made absolute, as the plug-in keeps it as the current preset.
        juce::String cwd, cwdError;
        bool cwdRead = false;
        auto fileNamed = [&] (const char* option, const juce::String& name, juce::File& file)
        {
            if (std::strcmp (option, "--preset") != 0)
            {
                // An empty name names the working folder, and is refused as one.
                file = juce::File::createFileWithoutCheckingPath (name.isEmpty() ? juce::String ("./") : name);
                return true;
            }

            if (! name.startsWithChar ('/'))
            {
                if (! std::exchange (cwdRead, true))
                    cwd = workingFolder (cwdError);

                if (cwd.isEmpty())
                {
                    error = juce::String (option) + " " + shown (name) + " names a file in the working folder, but " + cwdError;
                    return false;
                }
            }

            file = juce::File::createFileWithoutCheckingPath (name.startsWithChar ('/') ? name : cwd.trimCharactersAtEnd ("/") + "/" + name);
            return true;
        };

        o.eventsGiven = eventsName.has_value();
        o.eventsToStandardOutput = eventsName == juce::String ("-");
        if (! fileNamed ("--out", midiName, o.midiFile)
             || (stateName && ! fileNamed ("--state", *stateName, o.stateFile))
             || (presetName && ! fileNamed ("--preset", *presetName, o.presetFile))
             || (saveStateName && ! fileNamed ("--save-state", *saveStateName, o.saveStateFile))
             || (o.eventsGiven && ! o.eventsToStandardOutput && ! fileNamed ("--events", *eventsName, o.eventsFile)))
            return false;

        if (! o.eventsGiven)
            o.eventsFile = withTextExtension (o.midiFile);

        if (! (o.bpm > minTempo && o.bpm <= maxTempo)) error = "tempo must lie between 0 and 999 bpm";
        else if (! (o.rate >= minRate && o.rate <= maxRate)) error = "sample rate must lie between 8000 and 384000";
        else if (o.block < minBlock || o.block > maxBlock) error = "block size must lie between 1 and 65536";
        else if (! o.secondsGiven && o.bars < 1) error = "bars must be at least 1";
        else if (! std::isfinite (o.seconds)) error = "seconds must be a finite number";
        else if (o.seconds < 0.0) error = "seconds must not be negative";
        else if (lengthInSeconds (o) > maxRunSeconds) error = "a run may last at most 24 hours of audio";

        return error.isEmpty();
    }

    bool fail (const juce::String& message)
    {
        std::cerr << "kvzentra-host: " << message << std::endl;
        return false;
    }

    /** The host state block in a file: a regular file of sane size holding a block of ours. */
    bool readStateBlock (const juce::File& file, juce::MemoryBlock& block)
    {
        if (const auto read = KvRegularFile::read (file, KvXmlFile::maxDocumentBytes + KvStateCodec::minBlockBytes, block); read.failed())
            return fail ("cannot read " + shown (file) + ": " + shown (read.getErrorMessage()));

        const auto element = KvStateCodec::readBlock (block.getData(), (int) block.getSize());
        if (! KvzentraAudioProcessor::isStateElement (element.get()))
            return fail ("not a state block of this plug-in: " + shown (file));

        return true;
    }

    /** A preset document of this plug-in, as the window's preset menu takes it. */
    std::unique_ptr<juce::XmlElement> readPreset (const juce::File& file)
    {
        juce::MemoryBlock text;
        if (const auto read = KvRegularFile::read (file, KvXmlFile::maxDocumentBytes, text); read.failed())
        {
            fail ("cannot read " + shown (file) + ": " + shown (read.getErrorMessage()));
            return {};
        }

        auto element = KvXmlFile::parseBytes (text.getData(), text.getSize());
        if (element == nullptr)
        {
            fail ("not an XML preset: " + shown (file));
            return {};
        }

        if (! KvzentraAudioProcessor::isStateElement (element.get()))
        {
            fail ("not a preset of this plug-in (its root element is " + shown (element->getTagName()) + "): " + shown (file));
            return {};
        }

        return element;
    }

    /** A value in the parameter's own range, written as a number and nothing else. */
    bool setParameter (kvz::host::PluginHost& host, const juce::String& id, const juce::String& text)
    {
        auto* p = host.findParameter (id);
        if (p == nullptr)
            return fail ("no parameter with the ID " + shown (id));

        const auto value = isNumberText (text, false) ? KvNumberText::readDouble (text) : std::nan ("");
        if (! std::isfinite (value))
            return fail ("the value of " + shown (id) + " is not a finite number: " + shown (text));

        // Beyond the range it goes to the nearer end, as it always did.
        host.setParameterRaw (id, (float) juce::jlimit (-1.0e30, 1.0e30, value));
        return true;
    }

    bool write (const juce::File& file, const juce::Result& written)
    {
        return written.wasOk() || fail ("cannot write " + shown (file) + ": " + shown (written.getErrorMessage()));
    }

    // Set by the first signal that would end the process: the run stops between two chunks (or
    // two writes to standard output), removes what it began to write, then ends by that signal.
    std::atomic<int> stopSignal { 0 };
    // Until the first temporary file exists there is nothing to remove: a signal ends the process
    // at once, whatever it is doing (starting JUCE, reading a state, a preset or the settings).
    std::atomic<bool> outputsBegun { false };

    /** How long a write to standard output waits before it looks at the stop request again. */
    constexpr int stopCheckMilliseconds = 100;
    /** How long the message that a signal stopped the run may wait for standard error. */
    constexpr int stopMessageMilliseconds = 500;

    /** Ends the process by the signal itself, as the signal's default does: a shell then stops its
        loop, and a parent sees a run ended by the signal (the shell shows 128 + its number).
        Never while a commit of this process stands between two of its steps. Async-signal-safe. */
    [[noreturn]] void endBySignal (int signalNumber) noexcept
    {
        KvRegularFile::waitForCommits();

        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset (&byDefault.sa_mask);
        ::sigaction (signalNumber, &byDefault, nullptr);

        // In its own handler the signal is blocked: raised, it waits until unblocked.
        ::raise (signalNumber);
        sigset_t only;
        sigemptyset (&only);
        sigaddset (&only, signalNumber);
        ::sigprocmask (SIG_UNBLOCK, &only, nullptr);

        ::_exit (128 + signalNumber);   // not reached: every signal handled here ends a process by default
    }

    void stopRun (int signalNumber)
    {
        if (! outputsBegun.load())
            endBySignal (signalNumber);

        int none = 0;
        stopSignal.compare_exchange_strong (none, signalNumber);
    }

    void handleSignals()
    {
        // Without this a file-size limit kills the process before a write can fail, leaving its
        // temporary file; a closed standard output likewise.
        std::signal (SIGXFSZ, SIG_IGN);
        std::signal (SIGPIPE, SIG_IGN);

        // Every signal whose default ends the process, but those of faults in the process itself
        // (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT): after one the run cannot go on.
        struct sigaction action {};
        action.sa_handler = stopRun;
        sigemptyset (&action.sa_mask);

        // One ignored when the host started stays so: nohup's SIGHUP, the SIGINT and SIGQUIT of a
        // script's background job.
        auto handle = [&] (int s)
        {
            struct sigaction found {};
            if (::sigaction (s, nullptr, &found) == 0 && ! (found.sa_flags & SA_SIGINFO) && found.sa_handler == SIG_IGN)
                return;

            ::sigaction (s, &action, nullptr);
        };

        for (int s : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                       SIGIO, SIGPWR, SIGSTKFLT })
            handle (s);

        for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
            handle (s);
    }

    /** The message on standard error, left out when standard error takes nothing for a while (a
        pipe it shares with a stalled event list): it must not keep a stopped run from ending. */
    void tellStopped (const juce::String& message)
    {
        const auto line = "kvzentra-host: " + message + "\n";
        const auto* bytes = line.toRawUTF8();
        auto left = line.getNumBytesAsUTF8();

        // A writable pipe takes PIPE_BUF bytes without blocking.
        for (pollfd ready { STDERR_FILENO, POLLOUT, 0 }; left > 0 && ::poll (&ready, 1, stopMessageMilliseconds) > 0;)
        {
            const auto n = ::write (STDERR_FILENO, bytes, juce::jmin (left, (size_t) PIPE_BUF));
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                break;

            if (n > 0)
            {
                bytes += n;
                left -= (size_t) n;
            }
        }
    }

    /** The standard descriptors as the process found them. */
    struct StandardDescriptors
    {
        bool outputWasOpen = true;
        bool allOpen = true;
    };

    StandardDescriptors standardDescriptors;

    /** JUCE opens a socket and files as it starts: one given descriptor 1 would receive what is
        printed, the event list included. A closed standard descriptor gets /dev/null instead,
        before the program's other static constructors run. */
    __attribute__ ((constructor (101))) void openStandardDescriptors()
    {
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        {
            if (::fcntl (fd, F_GETFD) != -1 || errno != EBADF)
                continue;

            if (fd == STDOUT_FILENO)
                standardDescriptors.outputWasOpen = false;

            // The lowest free descriptor: this one, as those below it are open by now.
            const int opened = ::open ("/dev/null", (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY);
            if (opened != fd)
            {
                standardDescriptors.allOpen = false;
                if (opened >= 0)
                    ::close (opened);
            }
        }
    }

    juce::Result systemError (int error)
    {
        return juce::Result::fail (juce::String (std::strerror (error)));
    }

    /** The event list on standard output, written as the run plays. Every write is checked (a
        closed pipe is an error here, as SIGPIPE is ignored), so that it fails the run before any
        file is replaced; the first failure is kept. */
    class StandardOutputList
    {
    public:
        StandardOutputList()
        {
            struct stat info {};
            stalls = ::fstat (STDOUT_FILENO, &info) != 0 || ! S_ISREG (info.st_mode);
        }

        bool write (const void* data, size_t numBytes)
        {
            auto* bytes = static_cast<const char*> (data);

            // A reader that stops reading (a pager at a full screen) must not keep a signal from
            // ending the run: the stop request is looked at before every write, short ones
            // included, and no wait lasts longer than stopCheckMilliseconds. A write to a pipe
            // the poll found writable, of at most PIPE_BUF bytes, does not block.
            while (status.wasOk() && numBytes > 0)
            {
                if (stopSignal.load() != 0)
                {
                    status = juce::Result::fail ("stopped by a signal");
                    break;
                }

                // Descriptors shared with another program may have been made non-blocking: the
                // same wait serves them.
                pollfd ready { STDOUT_FILENO, POLLOUT, 0 };
                if (const int polled = ::poll (&ready, 1, stopCheckMilliseconds); polled <= 0)
                {
                    if (polled < 0 && errno != EINTR)
                        status = systemError (errno);
                    continue;
                }

                const auto n = ::write (STDOUT_FILENO, bytes, stalls ? juce::jmin (numBytes, (size_t) PIPE_BUF) : numBytes);
                if (n > 0)
                {
                    lines += (juce::uint64) std::count (bytes, bytes + n, '\n');
                    bytes += n;
                    numBytes -= (size_t) n;
                    written += (juce::uint64) n;
                }
                else if (n < 0 && (errno == EINTR || errno == EAGAIN))
                {
                    continue;
                }
                else
                {
                    status = systemError (n == 0 ? ENOSPC : errno);
                }
            }

            return status.wasOk();
        }

        bool write (const juce::MemoryOutputStream& text)    { return write (text.getData(), text.getDataSize()); }

        /** A regular file behind it is synced: a full disk may only say so then. */
        juce::Result finish()
        {
            struct stat info {};
            if (status.wasOk() && ::fstat (STDOUT_FILENO, &info) == 0 && S_ISREG (info.st_mode) && ::fsync (STDOUT_FILENO) != 0)
                status = systemError (errno);

            return status;
        }

        juce::Result getStatus() const    { return status; }
        juce::uint64 getBytesWritten() const    { return written; }
        /** Whole lines: a signal may cut a write short within one. */
        juce::uint64 getLinesWritten() const    { return lines; }

    private:
        juce::Result status { juce::Result::ok() };
        juce::uint64 written = 0, lines = 0;
        bool stalls = true;     // anything but a regular file: a pipe, a FIFO, a socket, a terminal
    };

    /** Standard output as the event list: open for writing, and not one of the output files,
        which the run replaces (the list written into it would go with the old file), nor an
        input (the list would be added to it). The exit code when it is refused, else 0. */
    int checkStandardOutputForEvents (const juce::Array<KvRegularFile::Destination>& destinations,
                                      const juce::StringArray& names)
    {
        if (! standardDescriptors.outputWasOpen)
        {
            fail ("--events -: the standard output is closed; nothing was written");
            return 1;
        }

        const int flags = ::fcntl (STDOUT_FILENO, F_GETFL);
        if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY)
        {
            fail ("--events -: the standard output is not open for writing; nothing was written");
            return 1;
        }

        struct stat info {};
        if (::fstat (STDOUT_FILENO, &info) == 0 && S_ISREG (info.st_mode))
            for (int i = 0; i < destinations.size(); ++i)
                if (destinations[i].exists && destinations[i].device == (juce::uint64) info.st_dev
                     && destinations[i].inode == (juce::uint64) info.st_ino)
                {
                    fail ("--events - and " + names[i] + " name one file: " + shown (destinations[i].path) + "; nothing was written");
                    return 2;
                }

        return 0;
    }

    /** Exit code: 0 when the run played and every output was written, 2 when two outputs, or an
        output and an input, name one file, or an output names one of the process's own
        descriptors, 128 + the signal that stopped the run, 1 otherwise. */
    int runHost (const Options& o)
    {
        const bool eventsToStandardOutput = o.eventsToStandardOutput;
        const auto& eventsFile = o.eventsFile;

        // Refused before the run, so that nothing is written when one output cannot be. Each path
        // is walked once, here: every check below looks at what the write goes through.
        kvz::host::OutputFiles outputs;
        outputs.push_back (std::make_unique<kvz::host::OutputFile> (o.midiFile, "--out"));
        if (! eventsToStandardOutput)
            outputs.push_back (std::make_unique<kvz::host::OutputFile> (eventsFile, o.eventsGiven ? "--events" : "the event list (--out's name with .txt)"));
        if (o.saveStateFile != juce::File())
            outputs.push_back (std::make_unique<kvz::host::OutputFile> (o.saveStateFile, "--save-state"));

        if (const auto clash = kvz::host::findOutputClash (outputs); clash.isNotEmpty())
        {
            fail (clash);
            return 2;
        }

        juce::Array<KvRegularFile::Destination> destinations;
        juce::StringArray outputNames;
        for (auto& output : outputs)
        {
            destinations.add (output->staged.getDestination());
            outputNames.add (output->name);
        }

        // An input named as an output would be replaced by what was made of it.
        juce::Array<KvRegularFile::Destination> sources;
        juce::StringArray sourceNames;
        const std::pair<const juce::File*, const char*> inputs[] { { &o.stateFile, "--state" }, { &o.presetFile, "--preset" } };
        for (const auto& [input, inputName] : inputs)
        {
            if (*input == juce::File())
                continue;

            KvRegularFile::Destination source;
            if (KvRegularFile::findDestination (*input, source).failed())
            {
                // A link this check does not follow (its target no valid UTF-8, or planted in a
                // sticky folder where fs.protected_symlinks is 0) the kernel may still follow to
                // read it: the file it reads is the one to compare.
                struct stat info {};
                if (::stat (input->getFullPathName().toRawUTF8(), &info) != 0)
                    continue;   // an input that cannot be found cannot be read either, and says so

                source = {};
                source.exists = true;
                source.device = (juce::uint64) info.st_dev;
                source.inode = (juce::uint64) info.st_ino;
            }

            for (int i = 0; i < destinations.size(); ++i)
                if (destinations[i].path.isNotEmpty() && source.isSameFileAs (destinations[i]))
                {
                    fail (juce::String (inputName) + " and " + outputNames[i] + " name one file: " + shown (destinations[i].path) + "; nothing was written");
                    return 2;
                }

            if (source.path.isEmpty())
                source.path = input->getFullPathName();   // named in a message only
            sources.add (source);
            sourceNames.add (inputName);
        }

        // The event list written into an input would be appended to it.
        if (eventsToStandardOutput)
        {
            auto named = destinations;
            auto names = outputNames;
            named.addArray (sources);
            names.addArray (sourceNames);
            if (const int refused = checkStandardOutputForEvents (named, names); refused != 0)
                return refused;
        }

        for (auto& output : outputs)
            if (! write (output->file, output->staged.getStatus()))
                return 1;

        // Hidden files of the writer's temporary form beside them: left by a writer that was killed,
        // or the temporary of one still writing. Said, and kept, as this run cannot tell what they
        // hold for whom.
        const auto leftovers = kvz::host::findLeftovers (outputs);

        if (! leftovers.isEmpty())
            fail ("files that have the form of a temporary file left by a killed or still running writer: "
                  + shownList (leftovers) + " (not removed)");

        kvz::host::PluginHost::Settings settings;
        settings.sampleRate = o.rate;
        settings.blockSize = o.block;
        settings.bpm = o.bpm;
        kvz::host::PluginHost host (settings);

        if (o.stateFile != juce::File())
        {
            juce::MemoryBlock block;
            if (! readStateBlock (o.stateFile, block))
                return 1;
            host.restoreState (block);
        }

        if (o.presetFile != juce::File())
        {
            // Presets come from anywhere: the plug-in's own guarded reader, never the bare parser.
            // Applied as the preset menu applies them, not wrapped in a state block: written
            // again, a name of quotes (six bytes each as "&quot;") could pass what a block may hold.
            const auto xml = readPreset (o.presetFile);
            if (xml == nullptr)
                return 1;

            auto* plugIn = dynamic_cast<KvzentraAudioProcessor*> (&host.getProcessor());
            if (plugIn == nullptr || ! plugIn->loadPreset (*xml, o.presetFile))
            {
                fail ("cannot apply the preset " + shown (o.presetFile));
                return 1;
            }
        }

        for (auto& [id, value] : o.parameters)
        {
            if (! setParameter (host, id, value))
                return 1;
        }

        // Every output goes into a temporary file as the run plays (the event list on standard
        // output is written and checked as it plays); no file is replaced until all are complete.
        outputsBegun = true;
        for (auto& output : outputs)
            output->staged.begin();

        StandardOutputList standardOutput;
        auto& midiOutput = outputs[0]->staged;
        auto* eventsOutput = eventsToStandardOutput ? nullptr : &outputs[1]->staged;

        auto firstFailure = [&] () -> const kvz::host::OutputFile*
        {
            for (auto& output : outputs)
                if (output->staged.getStatus().failed())
                    return output.get();
            return nullptr;
        };

        auto failed = [&]    { return firstFailure() != nullptr || standardOutput.getStatus().failed(); };

        auto reportFailure = [&]
        {
            if (auto* failedOutput = firstFailure())
                write (failedOutput->file, failedOutput->staged.getStatus());
            else
                fail ("cannot write the standard output: " + shown (standardOutput.getStatus().getErrorMessage()) + "; no file was changed");
            return 1;
        };

        if (failed())
            return reportFailure();

        kvz::host::MidiFileStream midi (midiOutput, o.rate, { { 0, o.bpm } });
        const auto header = kvz::host::eventListHeader();
        if (eventsToStandardOutput)
            standardOutput.write (header.toRawUTF8(), header.getNumBytesAsUTF8());
        else
            *eventsOutput << header;

        const double seconds = lengthInSeconds (o);
        const auto samples = (juce::int64) std::llround (seconds * o.rate);
        // Whole blocks per chunk: the plug-in sees the same blocks as in one long run.
        const auto chunk = juce::jmax ((juce::int64) o.block, samplesPerChunk / o.block * o.block);
        juce::int64 numEvents = 0, notes = 0;

        // What reached standard output stays there: the message says how much of the list it is.
        auto stopped = [&] (bool wholeList)
        {
            const int s = stopSignal.load();
            if (s != 0 && eventsToStandardOutput)
                tellStopped ("stopped by signal " + juce::String (s) + "; no file was written; standard output received "
                      + (wholeList ? juce::String ("the whole event list")
                                   : "the event list cut short after " + juce::String ((juce::int64) juce::jmax ((juce::uint64) 1, standardOutput.getLinesWritten()) - 1) + " whole events")
                      + " (" + juce::String (standardOutput.getBytesWritten()) + " bytes)");
            else if (s != 0)
                tellStopped ("stopped by signal " + juce::String (s) + "; nothing was written");
            return s;
        };

        for (juce::int64 played = 0; played < samples;)
        {
            const auto length = juce::jmin (chunk, samples - played);
            const auto events = host.run (length);
            host.clearOutput();
            played += length;

            for (auto& e : events)
            {
                midi.add (e);
                notes += e.message.isNoteOn() ? 1 : 0;
            }
            numEvents += (juce::int64) events.size();

            if (eventsToStandardOutput)
            {
                juce::MemoryOutputStream lines;
                kvz::host::writeEventLines (lines, events, o.rate);
                standardOutput.write (lines);
            }
            else
            {
                kvz::host::writeEventLines (*eventsOutput, events, o.rate);
            }

            if (const int s = stopped (false); s != 0)
                return 128 + s;

            if (failed())
                return reportFailure();
        }

        if (! midi.finish() && firstFailure() == nullptr)
        {
            fail ("cannot write " + shown (o.midiFile) + ": the note track is too long for a MIDI file");
            return 1;
        }

        if (o.saveStateFile != juce::File())
        {
            const auto state = host.saveState();
            outputs.back()->staged.write (state.getData(), state.getSize());
        }

        std::vector<KvRegularFile::Staged*> staged;
        for (auto& output : outputs)
        {
            output->staged.finish();
            staged.push_back (&output->staged);
        }

        if (eventsToStandardOutput)
            standardOutput.finish();

        if (const int s = stopped (standardOutput.getStatus().wasOk()); s != 0)
            return 128 + s;

        if (failed() || KvRegularFile::commitTogether (staged).failed())
            return reportFailure();

        // Written, but without all the old file had: said even when quiet.
        for (auto& output : outputs)
            if (const auto note = output->staged.getNote(); note.isNotEmpty())
                fail ("wrote " + shown (output->file) + ", but " + shown (note));

        // Each output looked at again where it was put: two names that are one file by a way no
        // check before the run could see (a bind mount, a FUSE view, a case-folding folder) each
        // took the file in turn, and only the one put in place last is there.
        bool lost = false;
        for (auto& output : outputs)
            if (const auto there = output->staged.checkInPlace(); there.failed())
            {
                lost = true;
                fail ("lost " + output->name + " " + shown (output->file) + ": " + shown (there.getErrorMessage())
                      + "; another output was written into the same file after it, reached another way than its name "
                        "(a bind mount, a FUSE view such as bindfs, a case-folding folder), and holds it now");
            }

        if (lost)
            return 1;

        // Only a report: the files are in place, and a reader that has gone changes nothing.
        // Standard output carries the event list alone when it is one.
        if (! o.quiet)
        {
            auto& report = eventsToStandardOutput ? std::cerr : std::cout;
            report << "Played " << juce::String (seconds, 2) << " s at " << o.bpm << " bpm, "
                   << o.rate << " Hz, blocks of " << o.block << ": "
                   << numEvents << " MIDI events, " << notes << " notes.\n";
            if (notes == 0)
                report << "Nothing played.\n";
            report << "Wrote " << shown (o.midiFile) << "\n";
            report.flush();
        }

        return 0;
    }
}

int main (int argc, char** argv)
{
    handleSignals();

    if (! standardDescriptors.allOpen)
    {
        // Whatever would take the closed descriptor's place could receive the output.
        std::cerr << "kvzentra-host: a standard descriptor is closed and /dev/null cannot be opened in its place" << std::endl;
        return 1;
    }

    Options options;
    juce::String error;
    if (! parse (argc, argv, options, error))
    {
        std::cerr << "kvzentra-host: " << error << "\n\n";
        printUsage();
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    const int exitCode = runHost (options);

    // Stopped, with its temporary files gone: the signal ends it, as it would have at once.
    if (const int s = stopSignal.load(); s != 0 && exitCode == 128 + s)
        endBySignal (s);

    return exitCode;
}
