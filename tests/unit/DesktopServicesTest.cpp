/*
 * Tests the Linux desktop services: the file chooser that runs zenity or kdialog as a child
 * process, the xdg-open folder opener, and the JUCE browser the chooser falls back to.
 * FakeDesktopTools builds a private bin folder of links to one fake dialog program and points PATH
 * and the KVZ_FAKE_* variables at files it writes or reads. A test sets the bytes to print and a
 * behaviour script, calls choose or a menu command, and polls with waitUntil for the callback. It
 * then reads the files the fake recorded: arguments, descriptors, status, environment and working
 * folder. SaveAsThroughTheDialog puts the real chooser into the plug-in menu commands with
 * everything else faked, so outcomes show up as files written or messages logged. The tests that
 * need real windows skip unless KVZ_XVFB is "1".
 */
#include "PluginMenuTestSupport.h"
#include "StateTestHelpers.h"
#include "support/UnqueuedClock.h"
#include "editor/KvPresetFile.h"
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvz::menutest;
using kvz::guitest::waitUntil;
using kvz::test::ScopedEnv;

namespace
{
    /** Stand-ins for zenity and xdg-open (the stand-in program under those names), alone on
        PATH with any folders a test adds after them: whatever dialogs the machine has installed
        are never found. Each writes down how it was started (see dialog-stand-in.c), then runs
        the behaviour script, which by default answers with the answer file's bytes (exit 0) or
        cancels (exit 1) without one. */
    struct FakeDesktopTools
    {
        // The initialiser list reads temp, args, answer and behaviour, so those members must stay
        // declared before the ScopedEnv members. With foldersAfter "/x", PATH becomes
        // "<temp>/bin:/x"; with none, it is just the bin folder. kde gets nullptr, and tests set
        // KDE_FULL_SESSION themselves where a KDE session matters.
        explicit FakeDesktopTools (std::initializer_list<const char*> tools = { "zenity", "xdg-open" },
                                   const juce::String& foldersAfter = {})
            : path ("PATH", (temp.folder.getChildFile ("bin").getFullPathName()
                             + (foldersAfter.isEmpty() ? juce::String() : ":" + foldersAfter)).toRawUTF8()),
              argsVariable ("KVZ_FAKE_ARGS", args.getFullPathName().toRawUTF8()),
              answerVariable ("KVZ_FAKE_ANSWER", answer.getFullPathName().toRawUTF8()),
              behaviourVariable ("KVZ_FAKE_BEHAVIOUR", behaviour.getFullPathName().toRawUTF8()),
              kde ("KDE_FULL_SESSION", nullptr)
        {
            // install puts links into this folder, so it has to exist before the loop below runs;
            // PATH only names it.
            temp.folder.getChildFile ("bin").createDirectory();
            // exec keeps the recorded pid as the sleeping process, so a waiting dialog can later
            // be checked with processGone. The -s test makes an empty answer file a cancel, just
            // like a missing one; for example, answerWith("") ends with exit 1.
            behave ("if [ -n \"$KVZ_FAKE_WAIT\" ]; then exec sleep 60; fi\n"
                    "if [ -s \"$KVZ_FAKE_ANSWER\" ]; then cat \"$KVZ_FAKE_ANSWER\"; exit 0; fi\n"
                    "exit 1\n");

            // Each listed tool becomes a link to the same program, so every tool behaves the same
            // and records into the same files.
            for (auto* tool : tools)
                install (tool);
        }

        // ASSERT_TRUE inside a void helper only returns from the helper, so the calling test goes
        // on and fails later at its own checks. The true argument replaces an existing link, so
        // installing a tool twice is harmless.
        void install (const char* tool) const
        {
            // The link's name is what the chooser looks up on PATH, for example
            // "<temp>/bin/kdialog".
            const auto link = temp.folder.getChildFile (juce::String ("bin/") + tool);
            ASSERT_TRUE (juce::File (KVZ_DIALOG_STAND_IN).createSymbolicLink (link, true));
        }

        /** What the stand-ins do once they have written down how they were started. */
        void behave (const juce::String& script) const
        {
            // The test PATH holds only the bin folder, so the script gets its own PATH; otherwise
            // sleep, cat, printf and yes would not be found.
            ASSERT_TRUE (behaviour.replaceWithText ("PATH=/usr/bin:/bin\n" + script, false, false, "\n"));
        }

        /** What the dialog prints, byte for byte. */
        void answerWith (const std::string& bytes) const
        {
            // Written as raw data, with no text conversion, so invalid UTF-8 and zero bytes reach
            // the dialog's output exactly as given.
            ASSERT_TRUE (answer.replaceWithData (bytes.data(), bytes.size()));
        }

        // One argument per line in the args file.
        juce::StringArray receivedArguments() const
        {
            juce::StringArray lines;
            lines.addLines (args.loadFileAsString());
            // Passing false keeps lines made only of spaces; only truly empty lines go.
            lines.removeEmptyStrings (false);
            return lines;
        }

        /** One of the files the stand-in writes beside the arguments (".fds", ".status", ...). */
        juce::StringArray recorded (const char* suffix) const
        {
            juce::StringArray lines;
            // The suffix is appended to the args path, so ".pid" reads "<temp>/args.pid".
            lines.addLines (juce::File (args.getFullPathName() + suffix).loadFileAsString());
            lines.removeEmptyStrings (false);
            return lines;
        }

        // getIntValue yields 0 when the file is missing or holds no number, so callers compare
        // against a pid read earlier or wait for the file first.
        pid_t standInPid() const    { return (pid_t) recorded (".pid").joinIntoString ("").getIntValue(); }

        // Declared first: every file and variable below is derived from this folder.
        TempFolder temp;
        juce::File args { temp.folder.getChildFile ("args") }, answer { temp.folder.getChildFile ("answer") },
                   behaviour { temp.folder.getChildFile ("behaviour.sh") };
        ScopedEnv path, argsVariable, answerVariable, behaviourVariable, kde;
    };

    /** Gone, or only a zombie waiting for its parent. */
    bool processGone (pid_t pid)
    {
        // A process that no longer exists has no readable stat file, so an empty string counts as
        // gone.
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        // The state letter comes after the last ")", because the command name in parentheses may
        // hold spaces or ")". For example, "77 (sh) Z 1 ..." trims to "Z 1 ..." and counts as a
        // zombie.
        return stat.isEmpty() || stat.fromLastOccurrenceOf (")", false, false).trim().startsWithChar ('Z');
    }

    /** The longest gap between the ticks of a real timer on the message thread. */
    struct MessageThreadGaps : private juce::Timer
    {
        // Timed as on an idle machine: a thread that waits for a busy CPU has not stopped.
        MessageThreadGaps()     { last = kvz::test::UnqueuedClock::nowMs(); startTimer (10); }
        // Stops the timer so no tick arrives after the object has gone.
        ~MessageThreadGaps() override    { stopTimer(); }

        // The first gap is measured from construction, so a message thread that is stuck from the
        // start still shows up as one long gap.
        void timerCallback() override
        {
            const auto now = kvz::test::UnqueuedClock::nowMs();
            // Keeps only the worst gap seen so far.
            longest = juce::jmax (longest, now - last);
            last = now;
            // When ticks stays 0, longest stays 0 and would pass any bound; the tests therefore
            // check ticks separately.
            ++ticks;
        }

        // last is set again in the constructor; the 0 here is replaced before any tick.
        double last = 0, longest = 0;
        int ticks = 0;
    };

    /** The real chooser with JUCE's browser replaced by a seam that records it was asked. */
    struct ChooserWithBrowserSeam : KvDesktopFileChooser
    {
        // Returning false stands for a browser that cannot show; the chooser then answers with the
        // noFileDialog refusal.
        bool openBrowser (const KvFileChooserRequest& r) override
        {
            // Keeps a copy of the request so tests can check which title reached the browser.
            browsersAsked.push_back (r);
            return browserCanShow;
        }

        // Goes through the base class's browser path to the callback; the tests expect the
        // callback to have run when this returns.
        void answerInBrowser (const juce::File& f)    { browserAnswered (f); }

        std::vector<KvFileChooserRequest> browsersAsked;
        // Tests clear this to reach the case where neither dialog nor browser can be shown.
        bool browserCanShow = true;
    };

    struct DesktopFileChooser : ::testing::Test
    {
        // Save mode gets a save title and the *.kvpreset pattern; folder mode gets an empty
        // pattern. The return value is choose's own: false means refused at once, for example
        // while a chooser is already open, and in that case no callback follows.
        bool choose (KvDesktopFileChooser& chooser, KvFileChooserRequest::Mode mode, juce::Component* owner = nullptr)
        {
            KvFileChooserRequest request;
            request.title = mode == KvFileChooserRequest::Mode::saveFile ? "save preset as..." : "select Preset Folder of KV-ZENTRA_free";
            request.initialLocation = start;
            request.pattern = mode == KvFileChooserRequest::Mode::saveFile ? "*.kvpreset" : "";
            request.mode = mode;
            request.owner = owner;
            // The callback stores the file and the refusal text and counts the calls; tests wait
            // on calls rising.
            return chooser.choose (request, [this] (const juce::File& f, const juce::String& why)
            {
                result = f;
                refusal = why;
                ++calls;
            });
        }

        // Declared before start, because start is a child of tools.temp.
        FakeDesktopTools tools;
        juce::File start { tools.temp.folder.getChildFile ("start") };
        juce::File result;
        juce::String refusal;
        int calls = 0;
    };

    // Builds the expected argument list from juce::String items, so literals and concatenated
    // paths can be mixed.
    juce::StringArray arguments (std::initializer_list<juce::String> list)
    {
        juce::StringArray a;
        for (const auto& item : list)
            a.add (item);
        return a;
    }

    // The path as a UTF-8 std::string, so expected outputs can be joined with raw bytes.
    std::string bytesOf (const juce::File& f)
    {
        return f.getFullPathName().toStdString();
    }
}

//==============================================================================
TEST_F (DesktopFileChooser, SaveDialogGetsItsOptionsAndAnswers)
{
    start.createDirectory();
    // Read before the dialog starts, to prove afterwards that the chooser left the process's
    // working folder alone.
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    // The trailing line end is one the chooser strips, so the expected result is the Bass file
    // itself.
    tools.answerWith (bytesOf (start.getChildFile ("Bass")) + "\n");

    KvDesktopFileChooser chooser;
    ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::saveFile));
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder) << "the host's working folder stays";
    EXPECT_TRUE (chooser.isOpen());
    // Refused while the first dialog still runs; calls later reaching exactly 1 shows that the
    // refused request never calls back.
    EXPECT_FALSE (choose (chooser, KvFileChooserRequest::Mode::saveFile)) << "one chooser at a time";

    ASSERT_TRUE (waitUntil ([&] { return calls > 0; }));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (result, start.getChildFile ("Bass"));
    EXPECT_EQ (refusal, juce::String());
    EXPECT_FALSE (chooser.isOpen());

    // JUCE's arguments, but the start folder as an absolute path with a trailing slash (which
    // zenity opens) instead of the working folder.
    EXPECT_EQ (tools.receivedArguments(),
               arguments ({ "--file-selection", "--title=save preset as...", "--save",
                                    "--file-filter=*.kvpreset", "--filename=" + start.getFullPathName() + "/" }));
    // The dialog itself runs in the host's working folder, while the start folder reaches it only
    // through --filename.
    EXPECT_EQ (juce::File (tools.args.getFullPathName() + ".cwd").loadFileAsString().trim(), workingFolder.getFullPathName());
}

TEST_F (DesktopFileChooser, TheHostsWorkingFolderStaysWhateverItsName)
{
    // A folder inside one whose name spells ".." in overlong forms: restored by its name as
    // JUCE reads it, the host would go on in the folder that holds them.
    start.createDirectory();
    // The overlong bytes are written with plain mkdir and chdir, so the kernel holds them byte for
    // byte.
    const auto dotDot = tools.temp.folder.getFullPathName().toStdString() + "/\xc0\xae\xc0\xae";
    const auto odd = dotDot + "/inner";
    ASSERT_EQ (::mkdir (dotDot.c_str(), 0755), 0);
    ASSERT_EQ (::mkdir (odd.c_str(), 0755), 0);
    // A descriptor to the current folder, so the test can return there by descriptor and not by
    // name.
    const int before = ::open (".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (before, 0);
    // From here on, the process's working folder is the folder with the odd name.
    ASSERT_EQ (::chdir (odd.c_str()), 0);
    tools.answerWith (bytesOf (start.getChildFile ("Bass")) + "\n");

    KvDesktopFileChooser chooser;
    const bool chosen = choose (chooser, KvFileChooserRequest::Mode::saveFile);
    // getcwd asks the kernel, so cwd holds the raw bytes of whatever folder the chooser left the
    // process in.
    char cwd[4096] {};
    const bool known = ::getcwd (cwd, sizeof (cwd)) != nullptr;
    // Restored before any ASSERT runs, so a failing check cannot leave the rest of the test binary
    // inside the temp folder.
    const bool restored = ::fchdir (before) == 0;
    ::close (before);

    ASSERT_TRUE (chosen);
    ASSERT_TRUE (restored);
    EXPECT_TRUE (known);
    // A byte comparison with the folder entered before choose: the chooser must not have moved to
    // another folder.
    EXPECT_EQ (std::string (cwd), odd);
    // Lets the dialog finish before the chooser and the temp folder are destroyed.
    ASSERT_TRUE (waitUntil ([&] { return calls > 0; }));
}

TEST_F (DesktopFileChooser, FolderDialogAndCancel)
{
    start.createDirectory();
    // Folder mode: the answer is an existing folder.
    tools.answerWith (bytesOf (tools.temp.folder) + "\n");

    KvDesktopFileChooser chooser;
    ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::chooseFolder));
    ASSERT_TRUE (waitUntil ([&] { return calls > 0; }));
    EXPECT_EQ (result, tools.temp.folder);
    EXPECT_TRUE (tools.receivedArguments().contains ("--directory"));
    EXPECT_TRUE (tools.receivedArguments().contains ("--filename=" + start.getFullPathName() + "/"));
    EXPECT_FALSE (tools.receivedArguments().contains ("--save"));

    // A folder printed with a slash after it is the folder.
    tools.answerWith (bytesOf (tools.temp.folder) + "/\n");
    // Accepted, because the first dialog has already answered.
    ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::chooseFolder));
    ASSERT_TRUE (waitUntil ([&] { return calls > 1; }));
    EXPECT_EQ (result.getFullPathName(), tools.temp.folder.getFullPathName());
    EXPECT_EQ (refusal, juce::String());
    // Brings calls back from 2 to 1, so the next wait for calls > 1 waits for the next answer.
    --calls;

    // The dialog ends with exit code 1 and prints nothing.
    tools.answer.deleteFile();
    // Save mode here, to check that a cancel is handled the same way in both modes.
    ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::saveFile));
    ASSERT_TRUE (waitUntil ([&] { return calls > 1; }));
    EXPECT_EQ (result, juce::File()) << "cancelled";
    EXPECT_EQ (refusal, juce::String()) << "a cancel is no refusal";
}

TEST_F (DesktopFileChooser, TheAnswerIsTheBytesTheDialogPrinted)
{
    start.createDirectory();
    const auto folder = bytesOf (start);
    // The refusal texts the rows below expect.
    const char* notAPath = PluginMenuText::chosenNameNotAPath;
    const char* notUtf8 = PluginMenuText::chosenNameNotUtf8;
    const char* isAFolder = PluginMenuText::chosenNameIsAFolder;
    const char* tooLong = PluginMenuText::chosenNameTooLong;

    // A null refusal becomes an empty juce::String in the comparison below, which means no
    // refusal.
    struct Row { const char* what; std::string printed; std::string chosen; const char* refusal; };
    // Only one final line end is taken away: "/Bass\n\n" gives "/Bass\n". For the bound rows, "/"
    // plus maxOutputBytes-2 letters plus "\n" is exactly maxOutputBytes bytes and is accepted. "/"
    // plus maxOutputBytes letters is one byte more and is refused as too long. The zero-byte row
    // gives its length, 7, so the NUL stays in the string.
    const std::vector<Row> rows {
        { "a trailing space is part of the name",   folder + "/Bass \n",                    folder + "/Bass ",      nullptr },
        { "a leading space is part of the name",    folder + "/ Bass\n",                    folder + "/ Bass",      nullptr },
        { "only the last line end goes",            folder + "/Bass\n\n",                   folder + "/Bass\n",     nullptr },
        { "a line end inside the name stays",       folder + "/Line\nTwo\n",                folder + "/Line\nTwo",  nullptr },
        { "a dot folder stays a name",              folder + "/./Bass\n",                   folder + "/./Bass",     nullptr },
        { "overlong \"..\"",                        folder + "/\xc0\xae\xc0\xae/Bass\n",    "",                     notUtf8 },
        { "overlong \"/\"",                         folder + "/..\xc0\xaf" "Bass\n",        "",                     notUtf8 },
        { "encoded surrogate",                      folder + "/\xed\xa0\x80\n",             "",                     notUtf8 },
        { "cut sequence",                           folder + "/Bass\xc3\n",                 "",                     notUtf8 },
        { "relative",                               "Bass\n",                               "",                     notAPath },
        { "an empty line",                          "\n",                                   "",                     notAPath },
        { "no line end: taken whole",               folder + "/Bass",                       folder + "/Bass",       nullptr },
        { "a folder where a file is saved",         folder + "/Sub/\n",                     "",                     isAFolder },
        { "the root folder",                        "/\n",                                  "",                     isAFolder },
        { "a path of the bound's length",           "/" + std::string (KvDialogProcess::maxOutputBytes - 2, 'n') + "\n",
                                                    "/" + std::string (KvDialogProcess::maxOutputBytes - 2, 'n'), nullptr },
        { "one byte past the bound",                "/" + std::string (KvDialogProcess::maxOutputBytes, 'n'),
                                                    "",                     tooLong },
        { "a zero byte",                            folder + std::string ("/Ba\0ss\n", 7),  "",                     notAPath },
        { "nothing printed: a cancel",              "",                                     "",                     nullptr },
    };

    // One chooser for every row: each answer must leave it ready for the next request.
    KvDesktopFileChooser chooser;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        tools.answerWith (row.printed);
        const int before = calls;
        ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::saveFile));
        ASSERT_TRUE (waitUntil ([&] { return calls > before; }));
        // Exactly one callback per dialog, whatever it printed.
        EXPECT_EQ (calls, before + 1);
        EXPECT_EQ (result.getFullPathName().toStdString(), row.chosen);
        EXPECT_EQ (refusal, juce::String (row.refusal));
    }
}

TEST_F (DesktopFileChooser, KdialogGetsJucesArguments)
{
    // kdialog only, and kdialog before zenity in a KDE session, as JUCE chooses.
    start.createDirectory();
    // With zenity gone, kdialog is the only dialog on PATH.
    tools.temp.folder.getChildFile ("bin/zenity").deleteFile();
    tools.install ("kdialog");
    // The trailing space must survive into the result.
    tools.answerWith (bytesOf (start.getChildFile ("Bass ")) + "\n");

    KvDesktopFileChooser chooser;
    ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::saveFile));
    ASSERT_TRUE (waitUntil ([&] { return calls > 0; }));
    // kdialog gets the start folder without a trailing slash and the pattern wrapped in
    // parentheses.
    EXPECT_EQ (result.getFullPathName(), start.getFullPathName() + "/Bass ");
    EXPECT_EQ (tools.receivedArguments(),
               arguments ({ "--title=save preset as...", "--getsavefilename", start.getFullPathName(), "(*.kvpreset)" }));

    // Both tools are now on PATH; the KDE session variable is what selects kdialog.
    tools.install ("zenity");
    ScopedEnv kde ("KDE_FULL_SESSION", "true");
    ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::chooseFolder));
    ASSERT_TRUE (waitUntil ([&] { return calls > 1; }));
    // Folder mode gives kdialog an empty filter, "()".
    EXPECT_EQ (tools.receivedArguments(),
               arguments ({ "--title=select Preset Folder of KV-ZENTRA_free", "--getexistingdirectory", start.getFullPathName(), "()" }));
}

TEST_F (DesktopFileChooser, ClosingTheWindowEndsTheDialogWithoutCallback)
{
    // A non-empty KVZ_FAKE_WAIT makes the behaviour script sleep, so the dialog stays open.
    ScopedEnv wait ("KVZ_FAKE_WAIT", "1");
    start.createDirectory();
    const juce::File pidFile (tools.args.getFullPathName() + ".pid");

    auto chooser = std::make_unique<KvDesktopFileChooser>();
    ASSERT_TRUE (choose (*chooser, KvFileChooserRequest::Mode::saveFile));
    // Once the args file exists, the fake has started and recorded itself.
    ASSERT_TRUE (waitUntil ([&] { return tools.args.existsAsFile(); }));
    const auto pid = pidFile.loadFileAsString().trim().getIntValue();
    ASSERT_GT (pid, 0);

    // Destroying the chooser while its dialog runs must end the child process.
    chooser.reset();

    // The dialog process is gone (at most a zombie) and no answer ever arrives.
    EXPECT_TRUE (waitUntil ([&] { return processGone (pid); }));
    // Always false, so this runs out its full timeout of 300; a callback that arrived late would
    // show in calls.
    waitUntil ([] { return false; }, 300);
    EXPECT_EQ (calls, 0);
}

TEST_F (DesktopFileChooser, TheDialogHoldsNothingOfTheHost)
{
    // What a host may hold when it asks: a descriptor without close-on-exec, a signal ignored
    // (SIGQUIT in the Standalone), signals blocked on its thread, a terminal's WINDOWID.
    start.createDirectory();
    tools.answerWith (bytesOf (start.getChildFile ("Bass")) + "\n");
    // A pipe made without close-on-exec; a child that inherited it would report an extra
    // descriptor.
    int inherited[2];
    ASSERT_EQ (::pipe (inherited), 0);
    // SIGQUIT and SIGPIPE are set to ignored, and the old actions are kept so they can be
    // restored.
    struct sigaction ignore {}, quitBefore {}, pipeBefore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction (SIGQUIT, &ignore, &quitBefore);
    ::sigaction (SIGPIPE, &ignore, &pipeBefore);
    // SIGTERM and SIGINT are blocked on this thread only, as a host thread might have them.
    sigset_t blocked, maskBefore;
    sigemptyset (&blocked);
    sigaddset (&blocked, SIGTERM);
    sigaddset (&blocked, SIGINT);
    ::pthread_sigmask (SIG_BLOCK, &blocked, &maskBefore);
    // A terminal's window id that must not reach the dialog.
    ScopedEnv terminalWindow ("WINDOWID", "4242");

    KvDesktopFileChooser chooser;
    const bool opened = choose (chooser, KvFileChooserRequest::Mode::saveFile);
    // The short-circuit skips waiting when choose refused.
    const bool answered = opened && waitUntil ([&] { return calls > 0; });

    ::pthread_sigmask (SIG_SETMASK, &maskBefore, nullptr);
    ::sigaction (SIGQUIT, &quitBefore, nullptr);
    ::sigaction (SIGPIPE, &pipeBefore, nullptr);
    ::close (inherited[0]);
    ::close (inherited[1]);
    // Host state is restored before any ASSERT, so a failure cannot leave signals ignored or
    // blocked for later tests.
    ASSERT_TRUE (answered);
    EXPECT_EQ (result, start.getChildFile ("Bass"));

    // Standard input from /dev/null, output and errors into pipes of the chooser; nothing else.
    const auto fds = tools.recorded (".fds");
    // Exactly three descriptors: the pipe made above must not be among them.
    ASSERT_EQ (fds.size(), 3) << fds.joinIntoString ("; ");
    EXPECT_EQ (fds[0], "0 /dev/null");
    EXPECT_TRUE (fds[1].startsWith ("1 pipe:")) << fds[1];
    EXPECT_TRUE (fds[2].startsWith ("2 pipe:")) << fds[2];
    // Output and errors come back through different pipes, so messages on stderr cannot be mixed
    // into the answer.
    EXPECT_NE (fds[1], fds[2]);

    const auto status = tools.recorded (".status");
    // All zeros: none of the signals blocked on the asking thread stay blocked in the child.
    EXPECT_TRUE (status.contains ("SigBlk:\t0000000000000000")) << status.joinIntoString ("; ");
    // All zeros: the signals the host ignored are back to default in the child.
    EXPECT_TRUE (status.contains ("SigIgn:\t0000000000000000")) << status.joinIntoString ("; ");
    // With no owner in the request, the child's environment carries no WINDOWID.
    EXPECT_EQ (tools.recorded (".env"), juce::StringArray()) << "no window of ours: no WINDOWID, not the terminal's";
    EXPECT_FALSE (tools.receivedArguments().joinIntoString (" ").contains ("--attach"));
    // The child's environment was built separately; the process's own variable is unchanged.
    EXPECT_EQ (juce::SystemStats::getEnvironmentVariable ("WINDOWID", {}), "4242") << "the host's own environment stays";
}

TEST_F (DesktopFileChooser, AFailedDialogIsNoCancel)
{
    // A dialog that could not show itself opens JUCE's browser; only a user's cancel is silent,
    // however soon it comes and whatever warnings came before it. The messages are the ones
    // zenity 3.44 and kdialog 22.12 print without a display, and with no session bus or
    // runtime folder.
    start.createDirectory();
    // A shell loop that writes the same warning 22 times to stderr, to check that earlier warnings
    // do not hide the final message or pass for one.
    const juce::String dconfWarnings = "i=0; while [ $i -lt 22 ]; do i=$((i+1)); echo \"(zenity:4242): dconf-WARNING **: "
                                       "12:00:00.000: failed to commit changes to dconf: Failed to execute child "
                                       "process \\\"dbus-launch\\\" (No such file or directory)\" >&2; done\n";
    // The browser field tells whether the row must end in JUCE's browser (true) or in a silent
    // cancel (false).
    struct Row { const char* what; juce::String behaviour; bool browser; };
    // Only a message naming a display marks exit 1 as a failure; exit 1 with any other warning, or
    // with none, is a cancel. Any other exit code, a signal, or a failed start is a failure even
    // after a path was printed.
    const Row rows[] = {
        { "no display (GTK)", "echo '(zenity:4242): Gtk-WARNING **: 12:00:00.000: cannot open display: :99' >&2; exit 1\n", true },
        { "no display (Qt), exit 1", "echo 'qt.qpa.xcb: could not connect to display :99' >&2; exit 1\n", true },
        { "no display after warnings", dconfWarnings + "echo 'cannot open display: :99' >&2; exit 1\n", true },
        { "an exit code of neither answer nor cancel", "exit 255\n",                                      true },
        { "killed by a signal (kdialog aborts without a display)", "kill -HUP $$\n",                     true },
        { "a path, then a failure",                    "echo /chosen; exit 3\n",                          true },
        { "cannot start",                              {},                                                true },
        { "cancel",                                    "exit 1\n",                                        false },
        { "cancel 0.6 s after 3 KB of dconf warnings", dconfWarnings + "sleep 0.6; exit 1\n",            false },
        { "quick cancel after Qt's runtime folder warning",
          "echo 'QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to runtime-root' >&2; exit 1\n", false },
        { "quick cancel after an error that names no display", "echo 'Gtk-WARNING **: cannot open file' >&2; exit 1\n", false },
    };

    // Each row starts from a fresh zenity, because the cannot-start row replaces the link with a
    // script.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto zenity = tools.temp.folder.getChildFile ("bin/zenity");
        zenity.deleteFile();
        if (row.behaviour.isNotEmpty())
        {
            tools.install ("zenity");
            tools.behave (row.behaviour);
        }
        else
        {
            // A script whose interpreter is missing: execve fails, no dialog runs at all.
            ASSERT_TRUE (zenity.replaceWithText ("#!/nonexistent/interpreter\n", false, false, "\n"));
            // The script must be executable, so that the failure comes from the missing
            // interpreter and not from permissions.
            ASSERT_TRUE (zenity.setExecutePermission (true));
        }

        // A new chooser for every row, so isOpen and browsersAsked start empty.
        ChooserWithBrowserSeam chooser;
        calls = 0;
        ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::saveFile));
        // Waits for whichever comes first: a callback or a browser request.
        ASSERT_TRUE (waitUntil ([&] { return calls > 0 || ! chooser.browsersAsked.empty(); }));

        if (row.browser)
        {
            ASSERT_EQ (chooser.browsersAsked.size(), 1u);
            EXPECT_EQ (chooser.browsersAsked[0].title, "save preset as...");
            // Until the browser answers, the chooser stays open and has not called back.
            EXPECT_EQ (calls, 0) << "no answer before the browser's";
            EXPECT_TRUE (chooser.isOpen());
            // The callback runs before this returns, so calls is checked straight away.
            chooser.answerInBrowser (start.getChildFile ("FromBrowser"));
            EXPECT_EQ (calls, 1);
            EXPECT_EQ (result, start.getChildFile ("FromBrowser"));
        }
        else
        {
            EXPECT_TRUE (chooser.browsersAsked.empty());
            EXPECT_EQ (calls, 1);
            EXPECT_EQ (result, juce::File());
            EXPECT_EQ (refusal, juce::String()) << "a cancel is silent";
        }
        EXPECT_FALSE (chooser.isOpen());
    }

    // Where the browser cannot show either, the user is told.
    tools.install ("zenity");
    tools.behave ("exit 255\n");
    ChooserWithBrowserSeam chooser;
    // With no dialog and no browser, the only answer left is a refusal.
    chooser.browserCanShow = false;
    calls = 0;
    ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::chooseFolder));
    ASSERT_TRUE (waitUntil ([&] { return calls > 0; }));
    EXPECT_EQ (result, juce::File());
    // The refusal text tells the user that no file dialog could be shown.
    EXPECT_EQ (refusal, juce::String (PluginMenuText::noFileDialog));
    EXPECT_FALSE (chooser.isOpen());
}

TEST_F (DesktopFileChooser, WithoutADisplayAFailedDialogIsToldAloud)
{
    // The real browser where no display is there to show it: the user is told, not left waiting.
    if (juce::SystemStats::getEnvironmentVariable ("KVZ_XVFB", {}) == "1")
        GTEST_SKIP() << "runs without a display";

    // A dialog that fails with a no-display message, so the chooser turns to the real JUCE
    // browser.
    tools.behave ("echo 'cannot open display' >&2; exit 1\n");
    KvDesktopFileChooser chooser;
    // On a machine without a display the browser cannot show, and the callback must carry the
    // refusal instead of never coming.
    ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::saveFile));
    ASSERT_TRUE (waitUntil ([&] { return calls > 0; }));
    EXPECT_EQ (result, juce::File());
    EXPECT_EQ (refusal, juce::String (PluginMenuText::noFileDialog));
    EXPECT_FALSE (chooser.isOpen());
}

TEST_F (DesktopFileChooser, TheMessageThreadKeepsAnsweringWhateverTheDialogPrints)
{
    start.createDirectory();
    // The background process writes its pid here, so the test can kill it afterwards.
    const auto grandchild = tools.temp.folder.getChildFile ("grandchild.pid");
    struct Row { const char* what; juce::String behaviour; juce::File chosen; const char* refusal; };
    // The first row answers and exits 0 while a background sleep still holds the output pipe. The
    // second row writes endlessly and must be cut off as too long.
    const Row rows[] = {
        // The answer, then a process of its own keeps the output open long after the dialog ended.
        { "a grandchild holds the output",
          "printf '%s\\n' '" + start.getChildFile ("Bass").getFullPathName() + "'\n"
          "sleep 30 &\necho $! > '" + grandchild.getFullPathName() + "'\nexit 0\n",
          start.getChildFile ("Bass"), nullptr },
        // Prints without end: more than any pipe holds, more than any answer.
        { "output without end", "exec yes /aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n",
          {}, PluginMenuText::chosenNameTooLong },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The previous row's args file is removed before this row starts.
        tools.args.deleteFile();
        tools.behave (row.behaviour);
        calls = 0;
        KvDesktopFileChooser chooser;
        // Created just before choose, so the timer measures the message thread while the dialog
        // runs.
        MessageThreadGaps gaps;
        const auto started = kvz::test::UnqueuedClock::nowMs();
        ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::saveFile));
        ASSERT_TRUE (waitUntil ([&] { return calls > 0; }));
        const auto took = kvz::test::UnqueuedClock::nowMs() - started;

        EXPECT_EQ (result, row.chosen);
        EXPECT_EQ (refusal, juce::String (row.refusal));
        EXPECT_GT (gaps.ticks, 0);
        // A read that waits for the output's end stops it for 30 s or for good; a busy machine
        // only delays a tick now and then.
        EXPECT_LT (gaps.longest, 3000.0) << "the message thread stopped for " << gaps.longest << " ms";
        // The answer must come without waiting for the pipe to close.
        EXPECT_LT (took, 10000.0) << "the answer waited for the output's end";

        const auto pid = tools.standInPid();
        // After answering, the chooser must end its dialog, including the one that writes without
        // end.
        EXPECT_TRUE (waitUntil ([&] { return processGone (pid); }, 10000)) << "the dialog was not ended";
        // The held > 0 check matters: kill with pid 0 would signal the whole process group,
        // including the test.
        if (const auto held = grandchild.loadFileAsString().trim().getIntValue(); held > 0)
            ::kill (held, SIGKILL);
        // Removed so the next row does not kill a stale pid.
        grandchild.deleteFile();
    }
}

TEST_F (DesktopFileChooser, OnlyTheStandInsOnPathAreStarted)
{
    // A "system" folder after the stand-ins' holds a zenity and a kdialog that must never run.
    const auto system = tools.temp.folder.getChildFile ("system");
    // The fake system tools append their own path here, so any run leaves a trace.
    const auto marker = tools.temp.folder.getChildFile ("system-dialog-ran");
    for (auto* name : { "zenity", "kdialog" })
    {
        // Each fake system tool exits 3; the marker file also says which one ran.
        const auto f = tools.temp.add (juce::String ("system/") + name, "#!/bin/sh\necho \"$0\" >> '" + marker.getFullPathName() + "'\nexit 3\n");
        ASSERT_TRUE (f.setExecutePermission (true));
    }
    // The bin folder comes first, then the system folder.
    ScopedEnv path ("PATH", (tools.temp.folder.getChildFile ("bin").getFullPathName() + ":" + system.getFullPathName()).toRawUTF8());
    start.createDirectory();
    tools.answerWith (bytesOf (start.getChildFile ("Bass")) + "\n");
    // kdialog is put into bin, so both session kinds find their tool there before the system
    // folder.
    tools.install ("kdialog");

    KvDesktopFileChooser chooser;
    // "false" picks zenity and "true" picks kdialog; both must come from bin.
    for (const char* kde : { "false", "true" })
    {
        ScopedEnv session ("KDE_FULL_SESSION", kde);
        tools.args.deleteFile();
        const int before = calls;
        ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::saveFile));
        ASSERT_TRUE (waitUntil ([&] { return calls > before; }));
        EXPECT_EQ (result, start.getChildFile ("Bass")) << kde;
        // The args file was deleted before each round, so its presence shows that a tool from bin
        // ran this time.
        EXPECT_TRUE (tools.args.existsAsFile()) << "the stand-in ran";
    }

    // The marker's contents name the system tool that ran, if any did.
    EXPECT_FALSE (marker.exists()) << marker.loadFileAsString();
}

//==============================================================================
namespace
{
    /** The plug-in menu's commands with the real chooser (and the stand-in zenity) and the
        rest of the desktop faked. */
    struct SaveAsThroughTheDialog : ::testing::Test
    {
        SaveAsThroughTheDialog()
        {
            // The log collects messages, questions, menus and choosers from the faked services.
            auto services = fakeDesktop (log);
            // Only the file chooser is the real desktop one, moved out of a freshly created
            // service set.
            services.fileChooser = std::move (KvPluginMenuServices::createForDesktop().fileChooser);
            window = std::make_unique<WindowStandIn> (fixture.processor, log);
            // The window owns the commands, so destroying the window tears down the chooser and
            // any dialog it runs.
            window->commands = std::make_unique<KvZENTRA_PluginMenuCommands> (fixture.processor, *window, *window, std::move (services));
        }

        /** Every preset below the test's folder, by path as the kernel names them. */
        std::vector<std::string> presetsWritten() const
        {
            std::vector<std::string> found;
            // Walks with opendir and readdir, so names come back as the raw bytes the kernel
            // holds, with no decoding by JUCE.
            std::function<void (const std::string&)> walk = [&] (const std::string& dir)
            {
                if (auto* d = ::opendir (dir.c_str()))
                {
                    while (auto* e = ::readdir (d))
                    {
                        const std::string name = e->d_name;
                        // The bin folder holds only tool links and is skipped.
                        if (name == "." || name == ".." || name == "bin")
                            continue;
                        // Recurses into subfolders, so a preset written below the archive folder
                        // is found too.
                        if (e->d_type == DT_DIR)
                            walk (dir + "/" + name);
                        else if (juce::String (name).endsWith (".kvpreset"))
                            found.push_back (dir + "/" + name);
                    }
                    ::closedir (d);
                }
            };
            // Starts at the test's own temp folder, so only this test's presets are listed.
            walk (bytesOf (tools.temp.folder));
            return found;
        }

        // Declared first: PATH and the fake's variables exist before the fixture and the commands
        // are built, and they are destroyed last.
        FakeDesktopTools tools;
        kvz::guitest::ProcessorFixture fixture;
        std::shared_ptr<DesktopLog> log = std::make_shared<DesktopLog>();
        std::unique_ptr<WindowStandIn> window;
    };
}

TEST_F (SaveAsThroughTheDialog, TheChosenNameIsWrittenAsItIsOrRefused)
{
    // A folder from an archive whose overlong bytes spell "..": read as JUCE reads them, the
    // preset would land one folder up, in the test's folder.
    const auto top = bytesOf (tools.temp.folder);
    // The odd folder sits inside archive, so a wrong reading of its name would move the preset up
    // into the test's folder.
    const auto odd = top + "/archive/\xc0\xae\xc0\xae";
    ASSERT_TRUE (tools.temp.folder.getChildFile ("archive").createDirectory());
    ASSERT_EQ (::mkdir (odd.c_str(), 0755), 0);

    struct Row { const char* what; std::string printed; std::vector<std::string> written; bool refused; };
    // For accepted names, the plug-in appends ".kvpreset" to the chosen name as given, spaces
    // included.
    const std::vector<Row> rows {
        { "trailing space", top + "/Bass \n",   { top + "/Bass .kvpreset" },  false },
        { "leading space",  top + "/ Lead\n",   { top + "/ Lead.kvpreset" },  false },
        { "overlong \"..\"", odd + "/Up\n",     {},                           true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Removes earlier rows' presets, so each row sees only what it wrote.
        for (const auto& f : presetsWritten())
            ::unlink (f.c_str());
        log->messages.clear();
        const auto nameBefore = fixture.processor.getPresetName();
        tools.answerWith (row.printed);

        window->commands->handlePluginMenuResult (PluginMenuItemId::saveAs);
        // Waits for either outcome: a logged message or a written file.
        ASSERT_TRUE (waitUntil ([&] { return ! log->messages.isEmpty() || ! presetsWritten().empty(); }));
        // Always false, so this waits its full 200, long enough to catch a late second write or
        // message.
        waitUntil ([] { return false; }, 200);

        EXPECT_EQ (presetsWritten(), row.written);
        if (row.refused)
        {
            // The message is the save failure, then the separator, then the reason the chosen name
            // was refused.
            EXPECT_EQ (log->messages, juce::StringArray (juce::String (PluginMenuText::couldNotSavePreset) + PluginMenuText::reasonSeparator
                                                         + PluginMenuText::chosenNameNotUtf8));
            // A refused save leaves the current preset name alone.
            EXPECT_EQ (fixture.processor.getPresetName(), nameBefore);
        }
        else
        {
            EXPECT_TRUE (log->messages.isEmpty()) << log->messages.joinIntoString ("; ");
            // The stored path is the written file's path, read as UTF-8.
            EXPECT_EQ (fixture.processor.curPresetPath, juce::String::fromUTF8 (row.written.front().c_str()));
        }
    }

    // The folder chooser refuses it too, and the preset folder stays.
    const auto folderBefore = fixture.processor.presetFolderValue.toString();
    log->messages.clear();
    tools.answerWith (odd + "\n");
    // The folder command goes through the same chooser and must refuse the same bytes.
    window->commands->handlePluginMenuResult (PluginMenuItemId::setPresetFolderLocation);
    ASSERT_TRUE (waitUntil ([&] { return ! log->messages.isEmpty(); }));
    EXPECT_EQ (log->messages, juce::StringArray (juce::String (PluginMenuText::couldNotSetPresetFolder) + PluginMenuText::reasonSeparator
                                                 + PluginMenuText::chosenNameNotUtf8));
    // The preset folder setting is kept as it was.
    EXPECT_EQ (fixture.processor.presetFolderValue.toString(), folderBefore);
}

TEST_F (SaveAsThroughTheDialog, ASecondChooserWhileOneIsOpenIsRefusedAloud)
{
    // Keeps the first dialog open for the whole test.
    ScopedEnv wait ("KVZ_FAKE_WAIT", "1");
    window->commands->handlePluginMenuResult (PluginMenuItemId::saveAs);
    ASSERT_TRUE (waitUntil ([&] { return tools.args.existsAsFile(); }));
    // The pid of the one dialog that should ever start.
    const auto pid = tools.standInPid();
    EXPECT_TRUE (log->messages.isEmpty());

    // While a dialog is open, each of the three commands is refused with the same message.
    for (int id : { PluginMenuItemId::saveAs, PluginMenuItemId::setPresetFolderLocation, PluginMenuItemId::save })
    {
        log->messages.clear();
        window->commands->handlePluginMenuResult (id);
        EXPECT_EQ (log->messages, juce::StringArray (PluginMenuText::fileDialogAlreadyOpen)) << id;
    }

    // The pid file is unchanged, so the refused commands did not start a dialog of their own.
    EXPECT_EQ (tools.standInPid(), pid) << "no second dialog started";
    // Closing the window must end the open dialog.
    window.reset();
    EXPECT_TRUE (waitUntil ([&] { return processGone (pid); }));
}

TEST_F (SaveAsThroughTheDialog, TheOneQuestionNamesTheFileWritten)
{
    // zenity is asked no overwrite question of its own about "Plain"; the plug-in asks about
    // "Plain.kvpreset", the file it writes.
    const auto existing = tools.temp.add ("Plain.kvpreset", "old");
    // The answer has no extension; the plug-in adds it.
    tools.answerWith (bytesOf (tools.temp.folder.getChildFile ("Plain")) + "\n");
    window->commands->handlePluginMenuResult (PluginMenuItemId::saveAs);
    ASSERT_TRUE (waitUntil ([&] { return ! log->questions.empty() || ! log->messages.isEmpty(); }));

    // The dialog gets no overwrite flag, so the plug-in's own question is the only one asked.
    EXPECT_FALSE (tools.receivedArguments().contains ("--confirm-overwrite"));
    ASSERT_EQ (log->questions.size(), 1u);
    // The question names the file with its extension.
    EXPECT_EQ (log->questions[0].message, juce::String ("Plain.kvpreset") + PluginMenuText::replaceExistingPreset);
    // Nothing is written before the answer.
    EXPECT_EQ (existing.loadFileAsString(), "old");
    // Agreeing makes the plug-in write the file, which then reads back as a preset.
    log->answer (true);
    EXPECT_NE (KvPresetFile::read (existing), nullptr);

    // A folder for a name: refused, and no hidden ".kvpreset" in it.
    tools.answerWith (bytesOf (tools.temp.folder) + "/\n");
    window->commands->handlePluginMenuResult (PluginMenuItemId::saveAs);
    ASSERT_TRUE (waitUntil ([&] { return ! log->messages.isEmpty(); }));
    EXPECT_EQ (log->messages, juce::StringArray (juce::String (PluginMenuText::couldNotSavePreset) + PluginMenuText::reasonSeparator
                                                 + PluginMenuText::chosenNameIsAFolder));
    // Appending the extension to the empty name would have made this hidden file.
    EXPECT_FALSE (tools.temp.folder.getChildFile (".kvpreset").exists());
}

//==============================================================================
TEST (DesktopFolderOpener, PassesTheFolderAsOneArgumentWithoutAShell)
{
    FakeDesktopTools tools;
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    // The temp folder becomes the working folder, so anything a shell created from the folder's
    // name would land where the checks below look.
    tools.temp.folder.setAsCurrentWorkingDirectory();

    // The name holds command substitution, backticks, quotes and an option-like word; passed
    // through a shell, it would run touch.
    const auto folder = tools.temp.folder.getChildFile ("$(touch pwned) `touch pwned2` \"q\" 'a' --help");
    ASSERT_TRUE (folder.createDirectory());
    // Exactly two elements: the command and the path, unquoted and unchanged.
    EXPECT_EQ (KvXdgFolderOpener::commandFor (folder), juce::StringArray (juce::String ("xdg-open"), folder.getFullPathName()));

    KvXdgFolderOpener opener;
    // A folder that does not exist is refused.
    EXPECT_FALSE (opener.openFolder (tools.temp.folder.getChildFile ("missing")));
    // A plain file is refused too: only existing folders open.
    EXPECT_FALSE (opener.openFolder (tools.temp.add ("file")));

    ASSERT_TRUE (opener.openFolder (folder));
    // Waits for xdg-open to start and record its arguments.
    const bool ran = waitUntil ([&] { return tools.args.existsAsFile(); });
    // Restored before any ASSERT, so a failure cannot leave the process in the temp folder.
    workingFolder.setAsCurrentWorkingDirectory();

    ASSERT_TRUE (ran);
    // The whole path arrives as one argument.
    EXPECT_EQ (tools.receivedArguments(), juce::StringArray (folder.getFullPathName()));
    EXPECT_FALSE (tools.temp.folder.getChildFile ("pwned").exists());
    EXPECT_FALSE (tools.temp.folder.getChildFile ("pwned2").exists());
}

TEST (DesktopFolderOpener, TheViewerStartsAsTheDialogsDo)
{
    // Nothing of the host goes with it: no descriptor (output to /dev/null), no ignored or
    // blocked signal; it is the host's own child, no copy of the host in between.
    FakeDesktopTools tools;
    // A pipe without close-on-exec, which the viewer must not inherit.
    int inherited[2];
    ASSERT_EQ (::pipe (inherited), 0);
    struct sigaction ignore {}, quitBefore {};
    // SIGQUIT ignored and SIGTERM blocked, as the host might have them when the folder is opened.
    ignore.sa_handler = SIG_IGN;
    ::sigaction (SIGQUIT, &ignore, &quitBefore);
    sigset_t blocked, maskBefore;
    sigemptyset (&blocked);
    sigaddset (&blocked, SIGTERM);
    ::pthread_sigmask (SIG_BLOCK, &blocked, &maskBefore);

    KvXdgFolderOpener opener;
    // Opened while the altered signal state is in force, then the state is restored before any
    // ASSERT.
    const bool opened = opener.openFolder (tools.temp.folder);

    ::pthread_sigmask (SIG_SETMASK, &maskBefore, nullptr);
    ::sigaction (SIGQUIT, &quitBefore, nullptr);
    ::close (inherited[0]);
    ::close (inherited[1]);
    ASSERT_TRUE (opened);
    ASSERT_TRUE (waitUntil ([&] { return tools.args.existsAsFile(); }));

    // Unlike the dialogs, the viewer sends all three standard descriptors to /dev/null.
    EXPECT_EQ (tools.recorded (".fds"), juce::StringArray ("0 /dev/null", "1 /dev/null", "2 /dev/null"));
    const auto status = tools.recorded (".status");
    EXPECT_TRUE (status.contains ("SigBlk:\t0000000000000000")) << status.joinIntoString ("; ");
    EXPECT_TRUE (status.contains ("SigIgn:\t0000000000000000")) << status.joinIntoString ("; ");
    // The parent pid is the test process: the viewer is started directly, with no process in
    // between.
    EXPECT_TRUE (status.contains ("PPid:\t" + juce::String (::getpid()))) << status.joinIntoString ("; ");

    // One that cannot be executed is said at once.
    const auto xdgOpen = tools.temp.folder.getChildFile ("bin/xdg-open");
    // Deleting removes the link itself, so the next write makes a new file instead of writing
    // through the link into the dialog program.
    ASSERT_TRUE (xdgOpen.deleteFile());
    ASSERT_TRUE (xdgOpen.replaceWithText ("#!/nonexistent/interpreter\n", false, false, "\n"));
    ASSERT_TRUE (xdgOpen.setExecutePermission (true));
    // A start that fails at exec is reported by openFolder's return value straight away.
    EXPECT_FALSE (opener.openFolder (tools.temp.folder));
}

TEST (DesktopFolderOpener, SaysSoWithoutXdgOpen)
{
    TempFolder temp;
    // PATH holds only an empty folder, so no xdg-open can be found.
    ScopedEnv path ("PATH", temp.folder.getFullPathName().toRawUTF8());
    KvXdgFolderOpener opener;
    EXPECT_FALSE (opener.openFolder (temp.folder));
}

//==============================================================================
namespace
{
    /** Real windows need the virtual display that the xvfb test entry runs this binary on. */
    bool onVirtualDisplay()
    {
        // Set by the xvfb test entry.
        return juce::SystemStats::getEnvironmentVariable ("KVZ_XVFB", {}) == "1";
    }

    // Searches depth first, checking each child before its children, and returns the first match;
    // a null matches accepts any component of the type.
    template <typename ComponentType>
    ComponentType* findInside (juce::Component& parent, const std::function<bool (ComponentType&)>& matches = nullptr)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* c = dynamic_cast<ComponentType*> (child))
                if (matches == nullptr || matches (*c))
                    return c;

            if (auto* found = findInside<ComponentType> (*child, matches))
                return found;
        }

        return nullptr;
    }

    // Looks only at top-level components on the desktop, where JUCE's chooser box appears.
    juce::FileChooserDialogBox* openDialogBox()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                return box;

        return nullptr;
    }

    // The ASSERT only returns from press, so callers then time out waiting.
    void press (juce::Component& dialog, const juce::String& buttonText)
    {
        auto* button = findInside<juce::TextButton> (dialog, [&] (juce::TextButton& b) { return b.getButtonText() == buttonText; });
        ASSERT_NE (button, nullptr) << buttonText;
        // triggerClick acts asynchronously, which is why the tests wait for the callback after
        // pressing.
        button->triggerClick();
    }
}

TEST (DesktopJuceBrowser, DialogsWorkWithoutZenityOrKdialog)
{
    if (! onVirtualDisplay())
        GTEST_SKIP() << "runs in the xvfb test entry";

    // No zenity or kdialog on PATH.
    TempFolder temp;
    // Neither zenity nor kdialog can be found, so the chooser goes straight to JUCE's browser.
    ScopedEnv emptyPath ("PATH", temp.folder.getFullPathName().toRawUTF8());

    const auto start = temp.folder.getChildFile ("start");
    start.createDirectory();
    KvDesktopFileChooser chooser;
    juce::File result;
    juce::String refusal;
    int calls = 0;
    auto request = [&] (KvFileChooserRequest::Mode mode)
    {
        KvFileChooserRequest r;
        r.title = "title";
        r.initialLocation = start;
        r.pattern = mode == KvFileChooserRequest::Mode::saveFile ? "*.kvpreset" : "";
        r.mode = mode;
        return chooser.choose (r, [&] (const juce::File& f, const juce::String& why) { result = f; refusal = why; ++calls; });
    };

    ASSERT_TRUE (request (KvFileChooserRequest::Mode::saveFile));
    ASSERT_TRUE (waitUntil ([] { return openDialogBox() != nullptr; }));
    auto* box = openDialogBox();
    auto* browser = findInside<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    // The file name is typed into the browser; the result becomes that name in the start folder.
    browser->setFileName ("Bass");
    press (*box, "Save");
    ASSERT_TRUE (waitUntil ([&] { return calls == 1; }));
    EXPECT_EQ (result, start.getChildFile ("Bass"));
    EXPECT_TRUE (waitUntil ([] { return openDialogBox() == nullptr; }));

    ASSERT_TRUE (request (KvFileChooserRequest::Mode::chooseFolder));
    ASSERT_TRUE (waitUntil ([] { return openDialogBox() != nullptr; }));
    // In folder mode, pressing Open without choosing anything gives the start folder.
    press (*openDialogBox(), "Open");
    ASSERT_TRUE (waitUntil ([&] { return calls == 2; }));
    EXPECT_EQ (result, start);

    ASSERT_TRUE (request (KvFileChooserRequest::Mode::saveFile));
    ASSERT_TRUE (waitUntil ([] { return openDialogBox() != nullptr; }));
    // A cancel calls back with an empty file and no refusal.
    press (*openDialogBox(), "Cancel");
    ASSERT_TRUE (waitUntil ([&] { return calls == 3; }));
    EXPECT_EQ (result, juce::File());
    EXPECT_EQ (refusal, juce::String());

    // A folder whose name has overlong forms is listed by JUCE as what they spell ("a.."), a
    // name the file system does not know: a file chosen in it is refused.
    const auto odd = start.getFullPathName().toStdString() + "/a\xc0\xae\xc0\xae";
    // The folder's real name holds the overlong bytes, made with mkdir.
    ASSERT_EQ (::mkdir (odd.c_str(), 0755), 0);
    ASSERT_TRUE (request (KvFileChooserRequest::Mode::saveFile));
    ASSERT_TRUE (waitUntil ([] { return openDialogBox() != nullptr; }));
    box = openDialogBox();
    browser = findInside<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    // The browser is pointed at the name as JUCE lists it, which does not exist on disk.
    browser->setRoot (start.getChildFile ("a.."));
    browser->setFileName ("Bass");
    press (*box, "Save");
    ASSERT_TRUE (waitUntil ([&] { return calls == 4; }));
    EXPECT_EQ (result, juce::File());
    // The folder cannot be found under that name, so the choice is refused.
    EXPECT_EQ (refusal, juce::String (PluginMenuText::chosenFolderNotFound));
}

TEST (DesktopJuceBrowser, FirstSaveAsOnAFreshHomeSavesInTheDefaultPresetFolder)
{
    if (! onVirtualDisplay())
        GTEST_SKIP() << "runs in the xvfb test entry";

    TempFolder home;
    // No dialog tools on PATH, so Save As uses JUCE's browser.
    ScopedEnv emptyPath ("PATH", home.folder.getFullPathName().toRawUTF8());

    // A fresh install: no settings, no data folder of ours.
    ScopedEnv data ("XDG_DATA_HOME", home.folder.getChildFile ("data").getFullPathName().toRawUTF8());
    // Empty settings and data folders stand for a fresh install.
    ScopedEnv config ("XDG_CONFIG_HOME", home.folder.getChildFile ("config").getFullPathName().toRawUTF8());
    kvz::guitest::ProcessorFixture fixture;
    // The default preset folder, which a fresh install has not created yet.
    const auto folder = KvPluginStateHandler::getDefaultPresetFolder();
    ASSERT_EQ (fixture.processor.presetFolderValue.toString(), folder.getFullPathName());
    // Not even the parent folder exists, so the first save must create the folders.
    ASSERT_FALSE (folder.getParentDirectory().exists());

    auto log = std::make_shared<DesktopLog>();
    auto services = fakeDesktop (log);
    services.fileChooser = std::move (KvPluginMenuServices::createForDesktop().fileChooser);
    auto window = std::make_unique<WindowStandIn> (fixture.processor, log);
    window->commands = std::make_unique<KvZENTRA_PluginMenuCommands> (fixture.processor, *window, *window, std::move (services));

    window->commands->handlePluginMenuResult (PluginMenuItemId::saveAs);
    ASSERT_TRUE (waitUntil ([] { return openDialogBox() != nullptr; }));
    auto* box = openDialogBox();
    auto* browser = findInside<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    // The browser starts in the default folder even though it does not exist yet.
    EXPECT_EQ (browser->getRoot().getFullPathName(), folder.getFullPathName());
    // The selected entry is the folder itself, meaning no file name is filled in.
    EXPECT_EQ (browser->getSelectedFile (0).getFullPathName(), folder.getFullPathName()) << "no file name typed in";

    browser->setFileName ("First");
    press (*box, "Save");
    // Waits for either a message or the preset name changing to the saved one.
    ASSERT_TRUE (waitUntil ([&] { return ! log->messages.isEmpty() || fixture.processor.getPresetName() == "First"; }));
    EXPECT_TRUE (waitUntil ([] { return openDialogBox() == nullptr; }));

    EXPECT_TRUE (log->messages.isEmpty()) << log->messages.joinIntoString ("; ");
    EXPECT_TRUE (folder.getChildFile ("First.kvpreset").existsAsFile());
    EXPECT_EQ (fixture.processor.getPresetName(), "First");

    // The preset button lists it, and the arrows step to it.
    window->commands->showPresetMenu (window->menuButton);
    // Opening the preset menu records exactly one menu, which lists only the new preset.
    ASSERT_EQ (log->menus.size(), 1u);
    EXPECT_EQ (describe (log->menus.back().menu), "First=1");
    log->menus.clear();
    // Stepping forward from the fresh state lands on the only preset there is.
    window->commands->loadAdjacentPreset (true);
    EXPECT_EQ (fixture.processor.curPresetPath, folder.getChildFile ("First.kvpreset").getFullPathName());
    EXPECT_TRUE (log->messages.isEmpty());
}

TEST (DesktopMenus, ClosingTheWindowWithARealMenuOpenRunsNothing)
{
    if (! onVirtualDisplay())
        GTEST_SKIP() << "runs in the xvfb test entry";

    kvz::guitest::ProcessorFixture fixture;
    auto log = std::make_shared<DesktopLog>();
    auto services = fakeDesktop (log);
    // Real desktop menus; everything else stays faked.
    services.menus = KvPluginMenuServices::createForDesktop().menus;

    auto window = std::make_unique<WindowStandIn> (fixture.processor, log);
    window->commands = std::make_unique<KvZENTRA_PluginMenuCommands> (fixture.processor, *window, *window, std::move (services));
    const int childrenBefore = window->getNumChildComponents();

    window->commands->showPluginMenu (window->menuButton);
    // The menu is added as one more child of the window.
    ASSERT_EQ (window->getNumChildComponents(), childrenBefore + 1) << "the menu opens inside the window";
    // A SafePointer turns null when the menu component is deleted.
    juce::Component::SafePointer<juce::Component> menuWindow (window->getChildComponent (childrenBefore));

    // Destroying the window must delete the open menu without running any of its items.
    window.reset();
    EXPECT_TRUE (waitUntil ([&] { return menuWindow == nullptr; }));
    EXPECT_TRUE (log->messages.isEmpty());
    EXPECT_TRUE (log->choosers.empty());
}

TEST (DesktopDialogWindow, TheDialogIsAttachedToThePluginsOwnWindow)
{
    if (! onVirtualDisplay())
        GTEST_SKIP() << "runs in the xvfb test entry";

    // The plug-in's window on screen, with the component the menu belongs to inside it, and
    // another window of the host's, active, that the dialog must not be given.
    FakeDesktopTools tools;
    // The host's WINDOWID before the test, to check later that it did not change.
    const auto hostWindowId = juce::SystemStats::getEnvironmentVariable ("WINDOWID", "unset");
    juce::Component window, inside, other;
    window.setBounds (100, 100, 400, 300);
    inside.setBounds (10, 10, 100, 100);
    window.addAndMakeVisible (inside);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    other.setBounds (600, 100, 200, 200);
    other.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    other.setVisible (true);
    // The other window is brought to the front and made active, so the dialog's owner must come
    // from the request and not from focus.
    other.toFront (true);
    // The plug-in window's native handle as a number, in the form the dialog's argument uses.
    const auto id = (juce::uint64) (juce::pointer_sized_uint) window.getWindowHandle();
    ASSERT_NE (id, 0u);
    ASSERT_NE (id, (juce::uint64) (juce::pointer_sized_uint) other.getWindowHandle());
    tools.answerWith (tools.temp.folder.getChildFile ("Bass").getFullPathName().toStdString() + "\n");

    for (const char* kde : { "false", "true" })
    {
        SCOPED_TRACE (kde);
        ScopedEnv session ("KDE_FULL_SESSION", kde);
        // Installed in every round; reinstalling replaces the link.
        tools.install ("kdialog");
        tools.args.deleteFile();

        KvDesktopFileChooser chooser;
        KvFileChooserRequest request;
        // Only the owner is set; the other request fields keep their defaults.
        request.owner = &inside;
        int calls = 0;
        ASSERT_TRUE (chooser.choose (request, [&] (const juce::File&, const juce::String&) { ++calls; }));
        ASSERT_TRUE (waitUntil ([&] { return calls > 0; }));

        const auto args = tools.receivedArguments();
        if (juce::String (kde) == "true")
            EXPECT_EQ (args.indexOf ("--attach") + 1, args.indexOf (juce::String (id))) << args.joinIntoString (" ");
        else
            EXPECT_TRUE (args.contains ("--attach=" + juce::String (id))) << args.joinIntoString (" ");
        // The dialog's own WINDOWID is the plug-in window's id.
        EXPECT_EQ (tools.recorded (".env"), juce::StringArray (juce::String (id)));
    }

    // The dialog's WINDOWID went only to the child; the process's own variable is unchanged.
    EXPECT_EQ (juce::SystemStats::getEnvironmentVariable ("WINDOWID", "unset"), hostWindowId) << "the host's environment stays";
}
