#include "PluginMenuTestSupport.h"
#include "StateTestHelpers.h"
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvz::menutest;
using kvz::test::ScopedEnv;

namespace
{
    bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            kvz::guitest::pumpMessages();
            juce::Thread::sleep (5);
        }
        return true;
    }

    /** Stand-ins for zenity and xdg-open, first on PATH: each writes its arguments (one per
        line) and its working folder to files, then answers as the test says. */
    struct FakeDesktopTools
    {
        explicit FakeDesktopTools (std::initializer_list<const char*> tools = { "zenity", "xdg-open" })
            : path ("PATH", (temp.folder.getChildFile ("bin").getFullPathName() + ":"
                             + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin")).toRawUTF8()),
              argsVariable ("KVZ_FAKE_ARGS", args.getFullPathName().toRawUTF8()),
              answerVariable ("KVZ_FAKE_ANSWER", answer.getFullPathName().toRawUTF8()),
              kde ("KDE_FULL_SESSION", nullptr)
        {
            const char* script =
                "#!/bin/sh\n"
                "printf '%s\\n' \"$@\" > \"$KVZ_FAKE_ARGS.tmp\"\n"
                "pwd > \"$KVZ_FAKE_ARGS.cwd\"\n"
                "echo $$ > \"$KVZ_FAKE_ARGS.pid\"\n"
                "mv \"$KVZ_FAKE_ARGS.tmp\" \"$KVZ_FAKE_ARGS\"\n"
                "if [ -n \"$KVZ_FAKE_WAIT\" ]; then exec sleep 60; fi\n"
                "if [ -s \"$KVZ_FAKE_ANSWER\" ]; then cat \"$KVZ_FAKE_ANSWER\"; exit 0; fi\n"
                "exit 1\n";

            for (auto* tool : tools)
            {
                const auto f = temp.add (juce::String ("bin/") + tool, script);
                f.setExecutePermission (true);
            }
        }

        /** What the dialog prints, byte for byte. */
        void answerWith (const std::string& bytes) const
        {
            ASSERT_TRUE (answer.replaceWithData (bytes.data(), bytes.size()));
        }

        juce::StringArray receivedArguments() const
        {
            juce::StringArray lines;
            lines.addLines (args.loadFileAsString());
            lines.removeEmptyStrings (false);
            return lines;
        }

        TempFolder temp;
        juce::File args { temp.folder.getChildFile ("args") }, answer { temp.folder.getChildFile ("answer") };
        ScopedEnv path, argsVariable, answerVariable, kde;
    };

    struct DesktopFileChooser : ::testing::Test
    {
        bool choose (KvDesktopFileChooser& chooser, KvFileChooserRequest::Mode mode)
        {
            KvFileChooserRequest request;
            request.title = mode == KvFileChooserRequest::Mode::saveFile ? "save preset as..." : "select Preset Folder of KV-ZENTRA_free";
            request.initialLocation = start;
            request.pattern = mode == KvFileChooserRequest::Mode::saveFile ? "*.kvpreset" : "";
            request.mode = mode;
            return chooser.choose (request, [this] (const juce::File& f, const juce::String& why)
            {
                result = f;
                refusal = why;
                ++calls;
            });
        }

        FakeDesktopTools tools;
        juce::File start { tools.temp.folder.getChildFile ("start") };
        juce::File result;
        juce::String refusal;
        int calls = 0;
    };

    juce::StringArray arguments (std::initializer_list<juce::String> list)
    {
        juce::StringArray a;
        for (const auto& item : list)
            a.add (item);
        return a;
    }

    std::string bytesOf (const juce::File& f)
    {
        return f.getFullPathName().toStdString();
    }
}

//==============================================================================
TEST_F (DesktopFileChooser, SaveDialogGetsItsOptionsAndAnswers)
{
    start.createDirectory();
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    tools.answerWith (bytesOf (start.getChildFile ("Bass")) + "\n");

    KvDesktopFileChooser chooser;
    ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::saveFile));
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder) << "the host's working folder stays";
    EXPECT_TRUE (chooser.isOpen());
    EXPECT_FALSE (choose (chooser, KvFileChooserRequest::Mode::saveFile)) << "one chooser at a time";

    ASSERT_TRUE (waitUntil ([&] { return calls > 0; }));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (result, start.getChildFile ("Bass"));
    EXPECT_EQ (refusal, juce::String());
    EXPECT_FALSE (chooser.isOpen());

    // JUCE's arguments, but the start folder as an absolute path with a trailing slash (which
    // zenity opens) instead of the working folder.
    EXPECT_EQ (tools.receivedArguments(),
               arguments ({ "--file-selection", "--confirm-overwrite", "--title=save preset as...", "--save",
                                    "--file-filter=*.kvpreset", "--filename=" + start.getFullPathName() + "/" }));
    EXPECT_EQ (juce::File (tools.args.getFullPathName() + ".cwd").loadFileAsString().trim(), workingFolder.getFullPathName());
}

TEST_F (DesktopFileChooser, TheHostsWorkingFolderStaysWhateverItsName)
{
    // A folder inside one whose name spells ".." in overlong forms: restored by its name as
    // JUCE reads it, the host would go on in the folder that holds them.
    start.createDirectory();
    const auto dotDot = tools.temp.folder.getFullPathName().toStdString() + "/\xc0\xae\xc0\xae";
    const auto odd = dotDot + "/inner";
    ASSERT_EQ (::mkdir (dotDot.c_str(), 0755), 0);
    ASSERT_EQ (::mkdir (odd.c_str(), 0755), 0);
    const int before = ::open (".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (before, 0);
    ASSERT_EQ (::chdir (odd.c_str()), 0);
    tools.answerWith (bytesOf (start.getChildFile ("Bass")) + "\n");

    KvDesktopFileChooser chooser;
    const bool chosen = choose (chooser, KvFileChooserRequest::Mode::saveFile);
    char cwd[4096] {};
    const bool known = ::getcwd (cwd, sizeof (cwd)) != nullptr;
    const bool restored = ::fchdir (before) == 0;
    ::close (before);

    ASSERT_TRUE (chosen);
    ASSERT_TRUE (restored);
    EXPECT_TRUE (known);
    EXPECT_EQ (std::string (cwd), odd);
    ASSERT_TRUE (waitUntil ([&] { return calls > 0; }));
}

TEST_F (DesktopFileChooser, FolderDialogAndCancel)
{
    start.createDirectory();
    tools.answerWith (bytesOf (tools.temp.folder) + "\n");

    KvDesktopFileChooser chooser;
    ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::chooseFolder));
    ASSERT_TRUE (waitUntil ([&] { return calls > 0; }));
    EXPECT_EQ (result, tools.temp.folder);
    EXPECT_TRUE (tools.receivedArguments().contains ("--directory"));
    EXPECT_TRUE (tools.receivedArguments().contains ("--filename=" + start.getFullPathName() + "/"));
    EXPECT_FALSE (tools.receivedArguments().contains ("--save"));

    // The dialog ends with exit code 1 and prints nothing.
    tools.answer.deleteFile();
    ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::saveFile));
    ASSERT_TRUE (waitUntil ([&] { return calls > 1; }));
    EXPECT_EQ (result, juce::File()) << "cancelled";
    EXPECT_EQ (refusal, juce::String()) << "a cancel is no refusal";
}

TEST_F (DesktopFileChooser, TheAnswerIsTheBytesTheDialogPrinted)
{
    start.createDirectory();
    const auto folder = bytesOf (start);
    const char* notAPath = PluginMenuText::chosenNameNotAPath;
    const char* notUtf8 = PluginMenuText::chosenNameNotUtf8;

    struct Row { const char* what; std::string printed; std::string chosen; const char* refusal; };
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
        { "no line end: cut short",                 folder + "/Bass",                       "",                     notAPath },
        { "a zero byte",                            folder + std::string ("/Ba\0ss\n", 7),  "",                     notAPath },
        { "nothing printed: a cancel",              "",                                     "",                     nullptr },
    };

    KvDesktopFileChooser chooser;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        tools.answerWith (row.printed);
        const int before = calls;
        ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::saveFile));
        ASSERT_TRUE (waitUntil ([&] { return calls > before; }));
        EXPECT_EQ (calls, before + 1);
        EXPECT_EQ (result.getFullPathName().toStdString(), row.chosen);
        EXPECT_EQ (refusal, juce::String (row.refusal));
    }
}

TEST_F (DesktopFileChooser, KdialogGetsJucesArguments)
{
    // kdialog only, and kdialog before zenity in a KDE session, as JUCE chooses.
    start.createDirectory();
    tools.temp.folder.getChildFile ("bin/zenity").deleteFile();
    tools.temp.add ("bin/kdialog", tools.temp.folder.getChildFile ("bin/xdg-open").loadFileAsString()).setExecutePermission (true);
    tools.answerWith (bytesOf (start.getChildFile ("Bass ")) + "\n");

    KvDesktopFileChooser chooser;
    ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::saveFile));
    ASSERT_TRUE (waitUntil ([&] { return calls > 0; }));
    EXPECT_EQ (result.getFullPathName(), start.getFullPathName() + "/Bass ");
    EXPECT_EQ (tools.receivedArguments(),
               arguments ({ "--title=save preset as...", "--getsavefilename", start.getFullPathName(), "(*.kvpreset)" }));

    tools.temp.add ("bin/zenity", tools.temp.folder.getChildFile ("bin/xdg-open").loadFileAsString()).setExecutePermission (true);
    ScopedEnv kde ("KDE_FULL_SESSION", "true");
    ASSERT_TRUE (choose (chooser, KvFileChooserRequest::Mode::chooseFolder));
    ASSERT_TRUE (waitUntil ([&] { return calls > 1; }));
    EXPECT_EQ (tools.receivedArguments(),
               arguments ({ "--title=select Preset Folder of KV-ZENTRA_free", "--getexistingdirectory", start.getFullPathName(), "()" }));
}

TEST_F (DesktopFileChooser, ClosingTheWindowEndsTheDialogWithoutCallback)
{
    ScopedEnv wait ("KVZ_FAKE_WAIT", "1");
    start.createDirectory();
    const juce::File pidFile (tools.args.getFullPathName() + ".pid");

    auto chooser = std::make_unique<KvDesktopFileChooser>();
    ASSERT_TRUE (choose (*chooser, KvFileChooserRequest::Mode::saveFile));
    ASSERT_TRUE (waitUntil ([&] { return tools.args.existsAsFile(); }));
    const auto pid = pidFile.loadFileAsString().trim().getIntValue();
    ASSERT_GT (pid, 0);

    chooser.reset();

    // The dialog process is gone (at most a zombie) and no answer ever arrives.
    EXPECT_TRUE (waitUntil ([&]
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        return stat.isEmpty() || stat.fromLastOccurrenceOf (")", false, false).trim().startsWithChar ('Z');
    }));
    waitUntil ([] { return false; }, 300);
    EXPECT_EQ (calls, 0);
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
            auto services = fakeDesktop (log);
            services.fileChooser = std::move (KvPluginMenuServices::createForDesktop().fileChooser);
            window = std::make_unique<WindowStandIn> (fixture.processor, log);
            window->commands = std::make_unique<KvZENTRA_PluginMenuCommands> (fixture.processor, *window, *window, std::move (services));
        }

        /** Every preset below the test's folder, by path as the kernel names them. */
        std::vector<std::string> presetsWritten() const
        {
            std::vector<std::string> found;
            std::function<void (const std::string&)> walk = [&] (const std::string& dir)
            {
                if (auto* d = ::opendir (dir.c_str()))
                {
                    while (auto* e = ::readdir (d))
                    {
                        const std::string name = e->d_name;
                        if (name == "." || name == ".." || name == "bin")
                            continue;
                        if (e->d_type == DT_DIR)
                            walk (dir + "/" + name);
                        else if (juce::String (name).endsWith (".kvpreset"))
                            found.push_back (dir + "/" + name);
                    }
                    ::closedir (d);
                }
            };
            walk (bytesOf (tools.temp.folder));
            return found;
        }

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
    const auto odd = top + "/archive/\xc0\xae\xc0\xae";
    ASSERT_TRUE (tools.temp.folder.getChildFile ("archive").createDirectory());
    ASSERT_EQ (::mkdir (odd.c_str(), 0755), 0);

    struct Row { const char* what; std::string printed; std::vector<std::string> written; bool refused; };
    const std::vector<Row> rows {
        { "trailing space", top + "/Bass \n",   { top + "/Bass .kvpreset" },  false },
        { "leading space",  top + "/ Lead\n",   { top + "/ Lead.kvpreset" },  false },
        { "overlong \"..\"", odd + "/Up\n",     {},                           true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        for (const auto& f : presetsWritten())
            ::unlink (f.c_str());
        log->messages.clear();
        const auto nameBefore = fixture.processor.getPresetName();
        tools.answerWith (row.printed);

        window->commands->handlePluginMenuResult (PluginMenuItemId::saveAs);
        ASSERT_TRUE (waitUntil ([&] { return ! log->messages.isEmpty() || ! presetsWritten().empty(); }));
        waitUntil ([] { return false; }, 200);

        EXPECT_EQ (presetsWritten(), row.written);
        if (row.refused)
        {
            EXPECT_EQ (log->messages, juce::StringArray (juce::String (PluginMenuText::couldNotSavePreset) + PluginMenuText::reasonSeparator
                                                         + PluginMenuText::chosenNameNotUtf8));
            EXPECT_EQ (fixture.processor.getPresetName(), nameBefore);
        }
        else
        {
            EXPECT_TRUE (log->messages.isEmpty()) << log->messages.joinIntoString ("; ");
            EXPECT_EQ (fixture.processor.curPresetPath, juce::String::fromUTF8 (row.written.front().c_str()));
        }
    }

    // The folder chooser refuses it too, and the preset folder stays.
    const auto folderBefore = fixture.processor.presetFolderValue.toString();
    log->messages.clear();
    tools.answerWith (odd + "\n");
    window->commands->handlePluginMenuResult (PluginMenuItemId::setPresetFolderLocation);
    ASSERT_TRUE (waitUntil ([&] { return ! log->messages.isEmpty(); }));
    EXPECT_EQ (log->messages, juce::StringArray (juce::String (PluginMenuText::couldNotSetPresetFolder) + PluginMenuText::reasonSeparator
                                                 + PluginMenuText::chosenNameNotUtf8));
    EXPECT_EQ (fixture.processor.presetFolderValue.toString(), folderBefore);
}

//==============================================================================
TEST (DesktopFolderOpener, PassesTheFolderAsOneArgumentWithoutAShell)
{
    FakeDesktopTools tools;
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    tools.temp.folder.setAsCurrentWorkingDirectory();

    const auto folder = tools.temp.folder.getChildFile ("$(touch pwned) `touch pwned2` \"q\" 'a' --help");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_EQ (KvXdgFolderOpener::commandFor (folder), juce::StringArray (juce::String ("xdg-open"), folder.getFullPathName()));

    KvXdgFolderOpener opener;
    EXPECT_FALSE (opener.openFolder (tools.temp.folder.getChildFile ("missing")));
    EXPECT_FALSE (opener.openFolder (tools.temp.add ("file")));

    ASSERT_TRUE (opener.openFolder (folder));
    const bool ran = waitUntil ([&] { return tools.args.existsAsFile(); });
    workingFolder.setAsCurrentWorkingDirectory();

    ASSERT_TRUE (ran);
    EXPECT_EQ (tools.receivedArguments(), juce::StringArray (folder.getFullPathName()));
    EXPECT_FALSE (tools.temp.folder.getChildFile ("pwned").exists());
    EXPECT_FALSE (tools.temp.folder.getChildFile ("pwned2").exists());
}

TEST (DesktopFolderOpener, SaysSoWithoutXdgOpen)
{
    TempFolder temp;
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
        return juce::SystemStats::getEnvironmentVariable ("KVZ_XVFB", {}) == "1";
    }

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

    juce::FileChooserDialogBox* openDialogBox()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                return box;

        return nullptr;
    }

    void press (juce::Component& dialog, const juce::String& buttonText)
    {
        auto* button = findInside<juce::TextButton> (dialog, [&] (juce::TextButton& b) { return b.getButtonText() == buttonText; });
        ASSERT_NE (button, nullptr) << buttonText;
        button->triggerClick();
    }
}

TEST (DesktopJuceBrowser, DialogsWorkWithoutZenityOrKdialog)
{
    if (! onVirtualDisplay())
        GTEST_SKIP() << "runs in the xvfb test entry";

    // No zenity or kdialog on PATH.
    TempFolder temp;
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
    browser->setFileName ("Bass");
    press (*box, "Save");
    ASSERT_TRUE (waitUntil ([&] { return calls == 1; }));
    EXPECT_EQ (result, start.getChildFile ("Bass"));
    EXPECT_TRUE (waitUntil ([] { return openDialogBox() == nullptr; }));

    ASSERT_TRUE (request (KvFileChooserRequest::Mode::chooseFolder));
    ASSERT_TRUE (waitUntil ([] { return openDialogBox() != nullptr; }));
    press (*openDialogBox(), "Open");
    ASSERT_TRUE (waitUntil ([&] { return calls == 2; }));
    EXPECT_EQ (result, start);

    ASSERT_TRUE (request (KvFileChooserRequest::Mode::saveFile));
    ASSERT_TRUE (waitUntil ([] { return openDialogBox() != nullptr; }));
    press (*openDialogBox(), "Cancel");
    ASSERT_TRUE (waitUntil ([&] { return calls == 3; }));
    EXPECT_EQ (result, juce::File());
    EXPECT_EQ (refusal, juce::String());

    // A folder whose name has overlong forms is listed by JUCE as what they spell ("a.."), a
    // name the file system does not know: a file chosen in it is refused.
    const auto odd = start.getFullPathName().toStdString() + "/a\xc0\xae\xc0\xae";
    ASSERT_EQ (::mkdir (odd.c_str(), 0755), 0);
    ASSERT_TRUE (request (KvFileChooserRequest::Mode::saveFile));
    ASSERT_TRUE (waitUntil ([] { return openDialogBox() != nullptr; }));
    box = openDialogBox();
    browser = findInside<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    browser->setRoot (start.getChildFile ("a.."));
    browser->setFileName ("Bass");
    press (*box, "Save");
    ASSERT_TRUE (waitUntil ([&] { return calls == 4; }));
    EXPECT_EQ (result, juce::File());
    EXPECT_EQ (refusal, juce::String (PluginMenuText::chosenFolderNotFound));
}

TEST (DesktopJuceBrowser, FirstSaveAsOnAFreshHomeSavesInTheDefaultPresetFolder)
{
    if (! onVirtualDisplay())
        GTEST_SKIP() << "runs in the xvfb test entry";

    TempFolder home;
    ScopedEnv emptyPath ("PATH", home.folder.getFullPathName().toRawUTF8());

    // A fresh install: no settings, no data folder of ours.
    ScopedEnv data ("XDG_DATA_HOME", home.folder.getChildFile ("data").getFullPathName().toRawUTF8());
    ScopedEnv config ("XDG_CONFIG_HOME", home.folder.getChildFile ("config").getFullPathName().toRawUTF8());
    kvz::guitest::ProcessorFixture fixture;
    const auto folder = KvPluginStateHandler::getDefaultPresetFolder();
    ASSERT_EQ (fixture.processor.presetFolderValue.toString(), folder.getFullPathName());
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
    EXPECT_EQ (browser->getRoot().getFullPathName(), folder.getFullPathName());
    EXPECT_EQ (browser->getSelectedFile (0).getFullPathName(), folder.getFullPathName()) << "no file name typed in";

    browser->setFileName ("First");
    press (*box, "Save");
    ASSERT_TRUE (waitUntil ([&] { return ! log->messages.isEmpty() || fixture.processor.getPresetName() == "First"; }));
    EXPECT_TRUE (waitUntil ([] { return openDialogBox() == nullptr; }));

    EXPECT_TRUE (log->messages.isEmpty()) << log->messages.joinIntoString ("; ");
    EXPECT_TRUE (folder.getChildFile ("First.kvpreset").existsAsFile());
    EXPECT_EQ (fixture.processor.getPresetName(), "First");

    // The preset button lists it, and the arrows step to it.
    window->commands->showPresetMenu (window->menuButton);
    ASSERT_EQ (log->menus.size(), 1u);
    EXPECT_EQ (describe (log->menus.back().menu), "First=1");
    log->menus.clear();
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
    services.menus = KvPluginMenuServices::createForDesktop().menus;

    auto window = std::make_unique<WindowStandIn> (fixture.processor, log);
    window->commands = std::make_unique<KvZENTRA_PluginMenuCommands> (fixture.processor, *window, *window, std::move (services));
    const int childrenBefore = window->getNumChildComponents();

    window->commands->showPluginMenu (window->menuButton);
    ASSERT_EQ (window->getNumChildComponents(), childrenBefore + 1) << "the menu opens inside the window";
    juce::Component::SafePointer<juce::Component> menuWindow (window->getChildComponent (childrenBefore));

    window.reset();
    EXPECT_TRUE (waitUntil ([&] { return menuWindow == nullptr; }));
    EXPECT_TRUE (log->messages.isEmpty());
    EXPECT_TRUE (log->choosers.empty());
}
