/*
 * Drives the plug-in menu commands through PluginMenuFixture and its log. The log records menus,
 * file choosers, questions, messages, opened folders and launched addresses, and a test answers
 * them later through choose, answer, onResult or onChosen. A command only records its dialog, and
 * the work runs when the test answers it. The order is therefore always command, then answer, then
 * checks on the preset name, the paths, the files in temp.folder and the messages shown. Some
 * tests destroy the window or clear the log before they answer, to check what a late callback may
 * still do.
 */
#include "ChildProcessSupport.h"
#include "PluginMenuTestSupport.h"
#include "StateTestHelpers.h"
#include "editor/KvPresetFile.h"
#include <pwd.h>

using namespace kvz::menutest;
using kvz::test::ScopedEnv;

namespace
{
    // Adds helpers to the fixture. Each chosen name is placed in temp.folder.
    struct PluginMenu : PluginMenuFixture
    {
        juce::File chosenIn (const juce::String& name) const { return temp.folder.getChildFile (name); }

        /** "Save as..." through the menu, answered with a file name in the preset folder. */
        void saveAs (const juce::String& chosenName)
        {
            // This only opens the chooser. The save, and any overwrite question, comes when
            // log->choose answers it.
            commands().handlePluginMenuResult (PluginMenuItemId::saveAs);
            log->choose (chosenIn (chosenName));
        }

        juce::StringArray filesInFolder() const
        {
            juce::StringArray names;
            // The search is not recursive but includes folders, so a leftover temporary file or a
            // folder would show up.
            for (const auto& f : temp.folder.findChildFiles (juce::File::findFilesAndDirectories, false))
                names.add (f.getFileName());
            // Sorting makes the comparisons independent of the order in which the file system
            // lists entries.
            names.sort (false);
            return names;
        }
    };
}

//==============================================================================
TEST (PluginMenuTable, MenuHasTheDocumentedItemsInOrder)
{
    // describe flattens the menu into "text=id" pairs, with "|" where a separator stands.
    EXPECT_EQ (describe (KvZENTRA_PluginMenuCommands::buildPluginMenu (nullptr)),
               "Save=100000001 Save as...=100000002 | Initialize All Param Values=100000003 | "
               "Set Preset Folder Location=100000006 Open Preset Folder=100000007 | Reset Window Size=100000014 | "
               "Visit KV-Plugins=100000008 Go to Manual Page=100000009 Bug Report=100000010 | About=100000013");
}

TEST (PluginMenuTable, WebAddressesAreUnsetOrPlainHttps)
{
    // JUCE hands the address to a shell: only plain https addresses of our own may stand here.
    for (auto* address : { ourWebAddresses.homePage, ourWebAddresses.manualPage, ourWebAddresses.contactPage })
    {
        const juce::String a (address);
        // An empty address is accepted. The web items then show a message and launch nothing.
        if (a.isEmpty())
            continue;

        EXPECT_TRUE (a.startsWith ("https://")) << address;
        // Quotes, backslash, space and shell separators are refused even inside an https address.
        EXPECT_FALSE (a.containsAnyOf ("\"'`$\\ ;&|<>()")) << address;
    }
}

TEST_F (PluginMenu, MenuOpensAtTheButtonAndRunsTheChoice)
{
    auto& button = window->menuButton;
    // The button is switched on first, as a click would do, so the test can see the menu's end
    // switch it off.
    button.setToggleState (true, juce::dontSendNotification);
    commands().showPluginMenu (button);

    ASSERT_EQ (log->menus.size(), 1u);
    auto& shown = log->menus.back();
    EXPECT_EQ (describe (shown.menu), describe (KvZENTRA_PluginMenuCommands::buildPluginMenu (nullptr)));
    EXPECT_EQ (shown.options.getTargetComponent(), &button);
    EXPECT_EQ (shown.options.getParentComponent(), window.get());
    EXPECT_EQ (shown.options.getMinimumWidth(), 258);       // 1126 x 0.23f = 258.98, truncated
    EXPECT_EQ (shown.options.getMaximumNumColumns(), 16);
    EXPECT_EQ (shown.options.getStandardItemHeight(), 30);  // 432 x 0.07f = 30.24

    // Running the chosen item by itself leaves the button on. Only the deletion of the callback
    // switches it off.
    shown.onResult (PluginMenuItemId::about);
    EXPECT_EQ (log->messages.size(), 1);
    EXPECT_TRUE (button.getToggleState());

    // JUCE deletes the callback once it has run: then the button goes off.
    log->menus.clear();
    EXPECT_FALSE (button.getToggleState());
}

TEST_F (PluginMenu, DismissedOrUnshownMenuRunsNothingAndSwitchesTheButtonOff)
{
    auto& button = window->menuButton;

    button.setToggleState (true, juce::dontSendNotification);
    commands().showPluginMenu (button);
    // 0 is the result of a dismissed menu, and it runs no item.
    log->menus.back().onResult (0);
    log->menus.clear();
    EXPECT_FALSE (button.getToggleState());

    // JUCE never calls the callback of a menu it does not show; it only deletes it.
    button.setToggleState (true, juce::dontSendNotification);
    commands().showPluginMenu (button);
    log->menus.clear();
    EXPECT_FALSE (button.getToggleState());

    EXPECT_TRUE (log->messages.isEmpty());
    EXPECT_TRUE (log->choosers.empty());
    // "Preset" is the name a fresh processor holds, so an unchanged name shows that nothing was
    // saved or loaded.
    EXPECT_EQ (p().getPresetName(), "Preset");
}

//==============================================================================
TEST_F (PluginMenu, SaveAsAsksInThePresetFolderAndWritesTheChosenName)
{
    usePresetFolder (temp.folder);
    commands().handlePluginMenuResult (PluginMenuItemId::saveAs);

    ASSERT_EQ (log->choosers.size(), 1u);
    const auto& request = log->choosers.back().request;
    EXPECT_EQ (request.title, "save preset as...");
    EXPECT_EQ (request.initialLocation, temp.folder);
    EXPECT_EQ (request.pattern, "*.kvpreset");
    EXPECT_EQ (request.mode, KvFileChooserRequest::Mode::saveFile);
    EXPECT_EQ (request.owner, window.get()) << "the dialog belongs to the plug-in's window";

    struct Case { const char* chosen; const char* file; const char* name; };
    // The extension is added unless the name already ends with it, compared without regard to
    // case. So "Bass.txt" gains it while "Lead.KVPRESET" keeps its own, and the preset name always
    // drops it.
    const Case cases[] = {
        { "Bass",          "Bass.kvpreset",     "Bass" },
        { "Bass.txt",      "Bass.txt.kvpreset", "Bass.txt" },
        { "Lead.KVPRESET", "Lead.KVPRESET",     "Lead" },
    };

    for (const auto& c : cases)
    {
        saveAs (c.chosen);
        const auto file = chosenIn (c.file);
        ASSERT_TRUE (file.existsAsFile()) << c.chosen;
        EXPECT_EQ (p().getPresetName(), c.name);
        // A successful save makes the file the current preset and its folder the start of the next
        // Save as.
        EXPECT_EQ (p().curPresetPath, file.getFullPathName());
        EXPECT_EQ (p().lastPresetSaveFolder, temp.folder.getFullPathName());

        auto written = KvPresetFile::read (file);
        ASSERT_NE (written, nullptr);
        // The written file holds the same name and path as the processor now does.
        EXPECT_EQ (written->getStringAttribute ("presetName"), c.name);
        EXPECT_EQ (written->getStringAttribute ("curPresetPath"), file.getFullPathName());
    }

    EXPECT_TRUE (log->messages.isEmpty());
    EXPECT_TRUE (log->questions.empty());
}

TEST (PluginMenuFreshInstall, DefaultPresetFolderIsMadeWhenFirstNeeded)
{
    TempFolder home;
    // The data and config variables point into a fresh temporary home, so the default preset
    // folder and the settings file are new and not yet made.
    ScopedEnv data ("XDG_DATA_HOME", home.folder.getChildFile ("data").getFullPathName().toRawUTF8());
    ScopedEnv config ("XDG_CONFIG_HOME", home.folder.getChildFile ("config").getFullPathName().toRawUTF8());
    kvz::guitest::ProcessorFixture fixture;
    auto& p = fixture.processor;

    const auto folder = home.folder.getChildFile ("data/KV-Plugins/KV-ZENTRA_free/Presets");
    ASSERT_EQ (p.presetFolderValue.toString(), folder.getFullPathName());
    // Before the first command, even the parent of the preset folder is missing.
    ASSERT_FALSE (folder.getParentDirectory().exists());

    auto log = std::make_shared<DesktopLog>();
    WindowStandIn window (p, log);
    auto& commands = *window.commands;

    // An empty folder: the arrows and the preset button do nothing, and say nothing.
    window.menuButton.setToggleState (true, juce::dontSendNotification);
    commands.showPresetMenu (window.menuButton);
    commands.loadAdjacentPreset (true);
    EXPECT_TRUE (log->menus.empty());
    EXPECT_FALSE (window.menuButton.getToggleState());
    // Listing the presets makes the default folder, even though it finds nothing to show.
    EXPECT_TRUE (folder.isDirectory());
    // The folder is removed again, so Save as must make it once more.
    folder.getParentDirectory().deleteRecursively();

    commands.handlePluginMenuResult (PluginMenuItemId::saveAs);
    ASSERT_EQ (log->choosers.size(), 1u);
    EXPECT_EQ (log->choosers.back().request.initialLocation.getFullPathName(), folder.getFullPathName());
    // Save as makes the default folder before it opens the chooser there.
    EXPECT_TRUE (folder.isDirectory());

    log->choose (folder.getChildFile ("First"));
    EXPECT_TRUE (log->messages.isEmpty()) << log->messages.joinIntoString ("; ");
    EXPECT_TRUE (folder.getChildFile ("First.kvpreset").existsAsFile());
    EXPECT_EQ (p.getPresetName(), "First");

    commands.showPresetMenu (window.menuButton);
    ASSERT_EQ (log->menus.size(), 1u);
    EXPECT_EQ (describe (log->menus.back().menu), "First=1");
    log->menus.clear();

    // With only one preset, the previous arrow loads that same preset.
    commands.loadAdjacentPreset (false);
    EXPECT_EQ (p.curPresetPath, folder.getChildFile ("First.kvpreset").getFullPathName());
    EXPECT_TRUE (log->messages.isEmpty());

    // Even after the default folder is deleted, Open Preset Folder opens it with no "not found"
    // message, unlike a folder the user chose.
    folder.deleteRecursively();
    commands.openPresetFolder();
    EXPECT_EQ (log->openedFolders, juce::Array<juce::File> (folder));
    EXPECT_TRUE (log->messages.isEmpty());
}

TEST_F (PluginMenu, AChosenFolderThatIsGoneIsNotMadeAgain)
{
    // A folder chosen by the user is never created when it is missing.
    const auto gone = temp.folder.getChildFile ("gone/Presets");
    usePresetFolder (gone);

    commands().showPresetMenu (window->menuButton);
    commands().loadAdjacentPreset (true);
    commands().openPresetFolder();
    // The three commands on the missing folder show a single message in all.
    EXPECT_EQ (log->messages, juce::StringArray ("Preset Folder not found"));

    // The chooser starts in the closest folder that is there, with no name typed in.
    commands().savePresetAs();
    ASSERT_EQ (log->choosers.size(), 1u);
    EXPECT_EQ (log->choosers.back().request.initialLocation.getFullPathName(), temp.folder.getFullPathName());
    EXPECT_FALSE (temp.folder.getChildFile ("gone").exists());

    // A last save folder that is gone also falls back to the closest existing folder, here
    // temp.folder.
    p().lastPresetSaveFolder = temp.folder.getChildFile ("saved/here").getFullPathName();
    commands().savePresetAs();
    EXPECT_EQ (log->choosers.back().request.initialLocation.getFullPathName(), temp.folder.getFullPathName());

    p().lastPresetSaveFolder = {};
    // A relative preset folder is not used, and the chooser starts in the user's home directory
    // instead.
    p().presetFolderValue = juce::String ("relative/folder");
    commands().savePresetAs();
    EXPECT_EQ (log->choosers.back().request.initialLocation.getFullPathName(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName());
}

TEST_F (PluginMenu, SecondSaveAsStartsWhereTheFirstSaved)
{
    usePresetFolder (temp.folder);
    temp.folder.getChildFile ("Sub").createDirectory();
    // The chosen name may include a subfolder, and that subfolder becomes the last save folder.
    saveAs ("Sub/First");

    commands().savePresetAs();
    EXPECT_EQ (log->choosers.back().request.initialLocation, temp.folder.getChildFile ("Sub"));

    // A new instance starts in the preset folder again.
    kvz::guitest::ProcessorFixture other;
    // The last save folder is kept per processor, so the new instance knows nothing of Sub.
    other.processor.presetFolderValue = temp.folder.getFullPathName();
    WindowStandIn otherWindow (other.processor, log);
    otherWindow.commands->savePresetAs();
    EXPECT_EQ (log->choosers.back().request.initialLocation, temp.folder);
}

TEST_F (PluginMenu, SaveAsAsksBeforeReplacingThePresetItAppendsTheExtensionTo)
{
    // temp.add writes the file with this text, so an unchanged text proves that nothing was
    // written.
    const auto existing = temp.add ("Bass.kvpreset", "old preset");
    p().setPresetName ("Before");

    saveAs ("Bass");
    ASSERT_EQ (log->questions.size(), 1u);
    EXPECT_EQ (log->questions.back().message, "Bass.kvpreset already exists. Do you want to replace it?");
    EXPECT_EQ (log->questions.back().confirmButton, "Replace");
    // The question comes before any write.
    EXPECT_EQ (existing.loadFileAsString(), "old preset");

    // Declining leaves the file, the preset name and the empty current path as they were.
    log->answer (false);
    EXPECT_EQ (existing.loadFileAsString(), "old preset");
    EXPECT_EQ (p().getPresetName(), "Before");
    EXPECT_EQ (p().curPresetPath, "");

    saveAs ("Bass");
    log->answer (true);
    // Agreeing replaces the old text with a readable preset.
    EXPECT_NE (KvPresetFile::read (existing), nullptr);
    EXPECT_EQ (p().getPresetName(), "Bass");

    // A name typed with the extension gets the same one question: no dialog asks before it.
    saveAs ("Bass.kvpreset");
    // There are three questions in all, one for each Save as, even when the typed name already
    // carries the extension.
    ASSERT_EQ (log->questions.size(), 3u);
    EXPECT_EQ (log->questions.back().message, "Bass.kvpreset already exists. Do you want to replace it?");
    EXPECT_EQ (log->questions.back().associatedComponent, window.get());
}

TEST_F (PluginMenu, NamesInMessageBoxesShowControlCharactersEscaped)
{
    // A box draws, but a name must not fake a line of it: the name in the question, and a name
    // in the reason a save failed, show controls as \xHH (docs/host.md, "Names in messages").
    const auto forged = juce::String::fromUTF8 ("Bass\r\nReplaced. \x1b[2K");
    // Each control byte shows as a backslash, "x" and two upper-case hex digits, and the printable
    // rest stays as it is.
    const auto forgedShown = juce::String ("Bass\\x0D\\x0AReplaced. \\x1B[2K");
    temp.add (forged + ".kvpreset", "old preset");

    saveAs (forged);
    ASSERT_EQ (log->questions.size(), 1u);
    EXPECT_EQ (log->questions.back().message, forgedShown + ".kvpreset already exists. Do you want to replace it?");

    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to plant a link that belongs to another user (lchown)";

    // Another user's link in a shared sticky folder named with controls: refused, and named so.
    const auto shared = temp.folder.getChildFile (forged);
    ASSERT_TRUE (shared.createDirectory());
    ::chmod (shared.getFullPathName().toRawUTF8(), 01777);
    const auto link = shared.getChildFile ("Keys.kvpreset");
    ASSERT_EQ (::symlink ("../elsewhere.kvpreset", link.getFullPathName().toRawUTF8()), 0);
    // lchown changes the owner of the link itself rather than of its target.
    ASSERT_EQ (::lchown (link.getFullPathName().toRawUTF8(), 4321, 4321), 0);

    commands().handlePluginMenuResult (PluginMenuItemId::saveAs);
    log->choose (link);
    ASSERT_EQ (log->messages.size(), 1) << log->messages.joinIntoString ("|");
    // The refusal gives the full path, with the controls in the folder name escaped.
    EXPECT_EQ (log->messages[0], "Could not save preset: The link " + temp.folder.getFullPathName() + "/" + forgedShown
                                 + "/Keys.kvpreset is in a sticky folder anyone may write, and belongs neither to this user nor to the folder's owner");
    // The link's target was never created, so the save did not follow the link.
    EXPECT_FALSE (temp.folder.getChildFile ("elsewhere.kvpreset").exists());
}

TEST_F (PluginMenu, SaveAsFailureSaysSoAndChangesNothing)
{
    p().setPresetName ("Before");
    p().curPresetPath = "/before.kvpreset";
    temp.folder.getChildFile ("Bass.kvpreset").createDirectory();

    // Each says why, in the system's words.
    const std::pair<juce::String, const char*> impossible[] = {
        { "missing-folder/Bass",                   "No such file or directory" },  // never creates folders
        { juce::String::repeatedString ("n", 247), "File name too long" },         // 256 bytes with the extension: no file system takes it
        { "Bass",                                  "Is a directory" },             // a folder stands at Bass.kvpreset
    };

    // Each choice is made in turn, with the messages cleared after each, so exactly one message is
    // expected per failed attempt.
    for (const auto& [chosen, reason] : impossible)
    {
        saveAs (chosen);
        EXPECT_EQ (log->messages, juce::StringArray (juce::String ("Could not save preset: ") + reason)) << chosen;
        EXPECT_EQ (p().getPresetName(), "Before");
        EXPECT_EQ (p().curPresetPath, "/before.kvpreset");
        // A failed save records no last save folder.
        EXPECT_EQ (p().lastPresetSaveFolder, "");
        log->messages.clear();
    }

    // No partial or temporary file is left next to the folder that blocked the save.
    EXPECT_EQ (filesInFolder(), juce::StringArray ("Bass.kvpreset"));
    EXPECT_TRUE (chosenIn ("Bass.kvpreset").isDirectory());
}

TEST_F (PluginMenu, CancelledSaveAsChangesNothing)
{
    p().setPresetName ("Before");
    commands().savePresetAs();
    log->choose ({});
    EXPECT_EQ (p().getPresetName(), "Before");
    EXPECT_EQ (p().curPresetPath, "");
    EXPECT_TRUE (filesInFolder().isEmpty());
}

//==============================================================================
TEST_F (PluginMenu, SaveWritesOverTheCurrentPresetWithoutAsking)
{
    const auto current = temp.add ("Keys.kvpreset", "old");
    p().curPresetPath = current.getFullPathName();
    p().setPresetName ("Edited");
    // setRawSilently changes the value without telling the host, and the file below shows that
    // Save writes the current value.
    fixture.setRawSilently ("zentra_row1_step2gate", 0.125f);

    commands().handlePluginMenuResult (PluginMenuItemId::save);
    EXPECT_TRUE (log->choosers.empty());
    EXPECT_TRUE (log->messages.isEmpty());
    // Save takes the preset name from the file name, so "Edited" becomes "Keys".
    EXPECT_EQ (p().getPresetName(), "Keys");
    EXPECT_EQ (p().curPresetPath, current.getFullPathName());

    auto written = KvPresetFile::read (current);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("presetName"), "Keys");
    EXPECT_DOUBLE_EQ (written->getDoubleAttribute ("zentra_row1_step2gate"), 0.125);
    EXPECT_EQ (filesInFolder(), juce::StringArray ("Keys.kvpreset"));
}

TEST_F (PluginMenu, SaveTrustsNoPathItCannotWriteOverAsAPreset)
{
    const auto notes = temp.add ("notes.txt", "the user's notes");
    temp.folder.getChildFile ("dir.kvpreset").createDirectory();

    // The paths are, in turn, empty, a missing file, a file in a missing folder, a file without
    // the extension, a folder and a relative path.
    const juce::String untrusted[] = {
        {},
        temp.folder.getChildFile ("gone.kvpreset").getFullPathName(),
        temp.folder.getChildFile ("missing/Bass.kvpreset").getFullPathName(),
        notes.getFullPathName(),
        temp.folder.getChildFile ("dir.kvpreset").getFullPathName(),
        "relative.kvpreset",
    };

    for (const auto& path : untrusted)
    {
        p().curPresetPath = path;
        log->choosers.clear();
        commands().savePreset();
        // For each one, Save opens the chooser rather than writing, and leaves curPresetPath as it
        // was.
        EXPECT_EQ (log->choosers.size(), 1u) << "Save acts as Save as for " << path;
        EXPECT_EQ (p().curPresetPath, path);
    }

    EXPECT_EQ (notes.loadFileAsString(), "the user's notes");
    EXPECT_EQ (filesInFolder(), juce::StringArray ({ "dir.kvpreset", "notes.txt" }));
}

TEST_F (PluginMenu, SaveFailureSaysSoAndKeepsThePreset)
{
    // No file can be opened (a descriptor limit in a child process): not even the temporary one.
    const auto current = temp.add ("Keys.kvpreset", "old");
    p().curPresetPath = current.getFullPathName();
    p().setPresetName ("Edited");

    // The lambda runs in a child process so that the descriptor limit stays out of the test
    // runner. Its state comes back only as the returned string.
    const auto shown = kvz::test::runInChild ([&]
    {
        // dup (0) returns the lowest free descriptor. After it is closed, a limit of that number
        // means no further file can be opened.
        const int lowestFree = ::dup (0);
        ::close (lowestFree);
        const rlimit noMoreFiles { (rlim_t) lowestFree, (rlim_t) lowestFree };
        if (::setrlimit (RLIMIT_NOFILE, &noMoreFiles) != 0)
            return juce::String ("no limit");

        commands().savePreset();
        return log->messages.joinIntoString ("\n") + "|" + p().getPresetName();
    });

    EXPECT_EQ (shown, "Could not save preset: Too many open files|Edited");
    EXPECT_EQ (current.loadFileAsString(), "old");
    EXPECT_EQ (filesInFolder(), juce::StringArray ("Keys.kvpreset"));
}

TEST_F (PluginMenu, PresetsWithNamesAsLongAsTheFileSystemTakesAreSaved)
{
    // Names of 245 to 255 bytes, extension included: the temporary file beside each must fit too.
    // "Save as..." makes each; "Save" writes over it again.
    usePresetFolder (temp.folder);
    const juce::String velocityId ("zentra_row1_step1velo");
    auto& velocity = *p().valueTreeState->getParameter (velocityId);

    for (const int nameBytes : { 245, 246, 255 })
    {
        // For 255 bytes, taking away the 9-byte extension leaves 246 "n"s.
        const auto chosen = juce::String::repeatedString ("n", nameBytes - (int) std::strlen (KvPresetFile::extension));
        const auto file = chosenIn (chosen + KvPresetFile::extension);
        ASSERT_EQ ((int) file.getFileName().getNumBytesAsUTF8(), nameBytes);

        // The two saves use different velocities, which shows that Save, and not only Save as,
        // wrote the file.
        velocity.setValueNotifyingHost (0.25f);
        saveAs (chosen);
        EXPECT_EQ (log->messages, juce::StringArray()) << nameBytes;
        ASSERT_TRUE (file.existsAsFile()) << nameBytes;
        EXPECT_EQ (p().curPresetPath.get(), file.getFullPathName());

        velocity.setValueNotifyingHost (0.75f);
        commands().savePreset();
        EXPECT_EQ (log->messages, juce::StringArray()) << nameBytes;
        const auto written = KvPresetFile::read (file);
        ASSERT_NE (written, nullptr) << nameBytes;
        EXPECT_EQ (written->getStringAttribute ("presetName"), chosen);
        EXPECT_EQ (written->getDoubleAttribute (velocityId), 0.75) << "Save wrote over it";

        // Only the preset remains, so the temporary file used while writing was removed.
        EXPECT_EQ (filesInFolder(), juce::StringArray (file.getFileName())) << "a temporary file was left";
        ASSERT_TRUE (file.deleteFile());
        log->messages.clear();
    }
}

TEST_F (PluginMenu, SaveOnAFullDiskSaysWhyAndKeepsThePreset)
{
    // A preset is a few kilobytes; the disk takes 4 KiB (a file size limit in a child process).
    const auto current = temp.add ("Keys.kvpreset", "the old preset");
    p().curPresetPath = current.getFullPathName();
    p().setPresetName ("Edited");

    const auto shown = kvz::test::runInChild ([&]
    {
        commands().savePreset();
        return log->messages.joinIntoString ("\n") + "|" + p().getPresetName();
    }, 4096);

    // The write fails with the system's reason, and the old file keeps its text, so a failed save
    // never cuts it short.
    EXPECT_EQ (shown, "Could not save preset: File too large|Edited");
    EXPECT_EQ (current.loadFileAsString(), "the old preset");
    EXPECT_EQ (filesInFolder(), juce::StringArray ("Keys.kvpreset"));
}

//==============================================================================
TEST_F (PluginMenu, InitializeResetsStepsRowAndSwingOnly)
{
    auto& f = fixture;
    auto& parameters = p().getParameters();
    juce::Array<float> before;

    // Every parameter away from its default.
    for (int i = 0; i < ParamLayout::numParameters; ++i)
    {
        auto* param = parameters[i];
        // Each value moves to the far side of its default: 0.75 when the default is below 0.5,
        // otherwise 0.25.
        const float value = param->getDefaultValue() < 0.5f ? 0.75f : 0.25f;
        KvParamBase::setParameterValue (p().valueTreeState.get(), p().parameterIDs.begin(), i, value);
        // before holds the stored value, which may differ from the one asked for once the setter
        // has fitted it to the range.
        before.add (param->getValue());
    }

    const auto current = temp.add ("Loaded.kvpreset", "loaded preset");
    p().curPresetPath = current.getFullPathName();
    // The recorder watches step 1's first field, which is index 3.
    kvz::guitest::HostNotificationRecorder host (*parameters[ParamLayout::stepIndex (1, 0)]);

    commands().handlePluginMenuResult (PluginMenuItemId::initializeAllParamValues);

    for (int i = 0; i < ParamLayout::numParameters; ++i)
    {
        // Indexes 3 to 125 return to their defaults, while 0 to 2 and 126 to 129 keep their
        // earlier values.
        const bool reset = i >= 3 && i <= 125;
        EXPECT_EQ (parameters[i]->getValue(), reset ? parameters[i]->getDefaultValue() : before[i]) << i;
    }

    // A changed value reaches the host as from a knob: one gesture around it.
    EXPECT_EQ (host.values.size(), parameters[ParamLayout::stepIndex (1, 0)]->getValue() != before[ParamLayout::stepIndex (1, 0)] ? 1u : 0u);
    EXPECT_EQ (host.valuesInsideGesture, (int) host.values.size());
    EXPECT_EQ (p().getPresetName(), "init*");
    // The default is 0.5 normalised on a 0..4 range, which is raw 2.
    EXPECT_EQ (f.raw ("zentra_row1_step1oct"), 2.0f);

    // Save after Init asks for a name instead of replacing the loaded preset.
    EXPECT_EQ (p().curPresetPath, "");
    commands().handlePluginMenuResult (PluginMenuItemId::save);
    EXPECT_EQ (log->choosers.size(), 1u);
    EXPECT_EQ (current.loadFileAsString(), "loaded preset");
}

//==============================================================================
TEST_F (PluginMenu, ChoosingAPresetFolderStartsWhereHomeNamesWithoutJuceDecodingIt)
{
    // JUCE finds the desktop through HOME and reads an overlong ".." in it as ".." (writing past
    // its buffer): such a HOME is left out, as for the settings, and the account's folder used.
    const auto* account = ::getpwuid (::getuid());
    ASSERT_NE (account, nullptr);
    const auto home = temp.folder.getFullPathName().toStdString() + "/\xc0\xae\xc0\xae/x";
    ScopedEnv overlongHome ("HOME", home.c_str());

    commands().setPresetFolderLocation();
    ASSERT_EQ (log->choosers.size(), 1u);
    // The chooser starts in the account's home directory, as the password database gives it.
    EXPECT_EQ (log->choosers.back().request.initialLocation.getFullPathName(), juce::String::fromUTF8 (account->pw_dir));
}

TEST_F (PluginMenu, SetPresetFolderStoresTheChosenFolder)
{
    // The settings file is read back below to check what was stored.
    const auto settings = KvPluginStateHandler::getSettingsFile();
    const auto before = p().presetFolderValue.toString();

    commands().handlePluginMenuResult (PluginMenuItemId::setPresetFolderLocation);
    ASSERT_EQ (log->choosers.size(), 1u);
    const auto& request = log->choosers.back().request;
    EXPECT_EQ (request.title, "select Preset Folder of KV-ZENTRA_free");
    // The folder chooser starts on the desktop.
    EXPECT_EQ (request.initialLocation, juce::File::getSpecialLocation (juce::File::userDesktopDirectory));
    EXPECT_EQ (request.pattern, "");
    EXPECT_EQ (request.mode, KvFileChooserRequest::Mode::chooseFolder);
    EXPECT_EQ (request.owner, window.get());

    // An empty choice means cancel and leaves the folder as it was.
    log->choose ({});
    EXPECT_EQ (p().presetFolderValue.toString(), before);

    // The file is deleted first, so the file read below can only come from this choice.
    settings.deleteFile();
    commands().setPresetFolderLocation();
    log->choose (temp.folder);
    EXPECT_EQ (p().presetFolderValue.toString(), temp.folder.getFullPathName());

    auto stored = juce::XmlDocument::parse (settings);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("presetLocation"), temp.folder.getFullPathName());
    // The stored settings also carry the window size, here the default 1126 by 432.
    EXPECT_EQ (stored->getIntAttribute ("window_width"), 1126);
    EXPECT_EQ (stored->getIntAttribute ("window_height"), 432);

    // The current list and preset stay until the next use.
    EXPECT_EQ (p().curPresetPath, "");
    // The file is removed so that no later test starts with this preset folder.
    settings.deleteFile();
}

TEST_F (PluginMenu, SetPresetFolderSaysWhyItRefusesAnAnswer)
{
    const auto file = temp.add ("notes.txt");
    const auto before = p().presetFolderValue.toString();

    struct Case { juce::File chosen; juce::String refusal; const char* message; };
    // The third case passes no file but a reason from the dialog, which is shown after the fixed
    // prefix.
    const Case cases[] = {
        { file,                                   {},                      "Could not set Preset Folder: the chosen name is a file, not a folder" },
        { temp.folder.getChildFile ("missing"),   {},                      "Could not set Preset Folder: the chosen folder does not exist" },
        { {},                                     "the dialog's reason",   "Could not set Preset Folder: the dialog's reason" },
    };

    for (const auto& c : cases)
    {
        log->messages.clear();
        commands().setPresetFolderLocation();
        log->choosers.back().onChosen (c.chosen, c.refusal);
        EXPECT_EQ (log->messages, juce::StringArray (c.message)) << c.chosen.getFullPathName();
        EXPECT_EQ (p().presetFolderValue.toString(), before);
    }

    // Choosing a missing folder does not create it.
    EXPECT_FALSE (temp.folder.getChildFile ("missing").exists());
}

TEST_F (PluginMenu, OpenPresetFolderNeedsAnExistingFolder)
{
    const auto file = temp.add ("file.kvpreset");

    // An empty, missing, file or relative setting counts as "not found" in every case.
    for (const auto& setting : { juce::String(), temp.folder.getChildFile ("missing").getFullPathName(),
                                 file.getFullPathName(), juce::String ("relative/folder") })
    {
        p().presetFolderValue = setting;
        commands().handlePluginMenuResult (PluginMenuItemId::openPresetFolder);
        EXPECT_EQ (log->messages, juce::StringArray ("Preset Folder not found")) << setting;
        log->messages.clear();
    }

    EXPECT_TRUE (log->openedFolders.isEmpty());

    usePresetFolder (temp.folder);
    commands().openPresetFolder();
    EXPECT_EQ (log->openedFolders, juce::Array<juce::File> (temp.folder));
    EXPECT_TRUE (log->messages.isEmpty());

    // With folderOpenerWorks false, the log's opener fails and a message of its own is shown.
    log->folderOpenerWorks = false;
    commands().openPresetFolder();
    EXPECT_EQ (log->messages, juce::StringArray ("Could not open Preset Folder"));
}

TEST_F (PluginMenu, ResetWindowSizeKeepsThePosition)
{
    window->setBounds (10, 20, 2000, 768);
    commands().handlePluginMenuResult (PluginMenuItemId::resetWindowSize);
    // Only the width and height go back to 1126 by 432, and the position 10, 20 stays.
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (10, 20, 1126, 432));
}

TEST_F (PluginMenu, WebItemsOpenTheirAddressOrSayItIsNotSet)
{
    const int items[] = { PluginMenuItemId::visitHomePage, PluginMenuItemId::goToManualPage, PluginMenuItemId::bugReport };

    for (int id : items)
    {
        commands().handlePluginMenuResult (id);
        EXPECT_EQ (log->messages, juce::StringArray ("No web page is set for this item yet.")) << id;
        log->messages.clear();
    }
    EXPECT_TRUE (log->launchedUrls.isEmpty());

    // All three addresses pass the https check above.
    const KvWebAddresses set { "https://kv-plugins.invalid/home", "https://kv-plugins.invalid/manual", "https://kv-plugins.invalid/contact" };
    WindowStandIn withSite (p(), log, set);

    for (int id : items)
        withSite.commands->handlePluginMenuResult (id);

    // Each item launches its own address, in the order of the items.
    EXPECT_EQ (log->launchedUrls, juce::StringArray ({ set.homePage, set.manualPage, set.contactPage }));
    EXPECT_TRUE (log->messages.isEmpty());
}

TEST_F (PluginMenu, AboutShowsProductAndVersion)
{
    commands().handlePluginMenuResult (PluginMenuItemId::about);
    ASSERT_EQ (log->messages.size(), 1);
    // The text begins with the product name and version on a line of their own.
    EXPECT_TRUE (log->messages[0].startsWith ("KV-ZENTRA_free 1.5.0\n")) << log->messages[0];
    // The message box is tied to the window.
    EXPECT_EQ (log->messageComponents.back(), window.get());
}

TEST_F (PluginMenu, UnusedItemIdsDoNothing)
{
    // The whole state is taken as XML and compared afterwards, showing that unused IDs change
    // nothing.
    const auto before = p().createStateXml().toString();

    for (int id : { PluginMenuItemId::unusedItem4, PluginMenuItemId::unusedItem5 })
        commands().handlePluginMenuResult (id);

    EXPECT_EQ (p().createStateXml().toString(), before);
    EXPECT_TRUE (log->messages.isEmpty());
    EXPECT_TRUE (log->choosers.empty());
    EXPECT_TRUE (log->openedFolders.isEmpty());
}

//==============================================================================
TEST_F (PluginMenu, NoCallbackReachesAClosedWindow)
{
    usePresetFolder (temp.folder);
    const auto existing = temp.add ("Bass.kvpreset", "old");
    p().setPresetName ("Before");

    // A menu, a chooser and a question, all open when the host closes the window.
    commands().showPluginMenu (window->menuButton);
    commands().savePresetAs();
    commands().setPresetFolderLocation();
    saveAs ("Bass");
    ASSERT_EQ (log->menus.size(), 1u);
    ASSERT_EQ (log->choosers.size(), 3u);
    ASSERT_EQ (log->questions.size(), 1u);
    const auto folderBefore = p().presetFolderValue.toString();

    // Destroying the window must cut off every pending callback.
    window.reset();

    // Each late answer is still given. None may save, set the folder, open a new chooser or show a
    // message.
    log->menus.back().onResult (PluginMenuItemId::saveAs);
    log->menus.back().onResult (PluginMenuItemId::about);
    log->choosers[0].onChosen (temp.folder.getChildFile ("Late"), {});
    log->choosers[1].onChosen (temp.folder.getChildFile ("Sub"), {});
    log->answer (true);
    log->menus.clear();

    // There are still three choosers, so the late Save as from the menu opened none.
    EXPECT_EQ (log->choosers.size(), 3u);
    EXPECT_TRUE (log->messages.isEmpty());
    EXPECT_FALSE (temp.folder.getChildFile ("Late.kvpreset").exists());
    EXPECT_EQ (existing.loadFileAsString(), "old");
    EXPECT_EQ (p().getPresetName(), "Before");
    EXPECT_EQ (p().presetFolderValue.toString(), folderBefore);
}

//==============================================================================
TEST_F (PluginMenu, PresetRoundTripIntoAFreshInstance)
{
    usePresetFolder (temp.folder);

    // The fixed seed gives the same values on every run.
    juce::Random random (1234);
    for (int i = 0; i < ParamLayout::numParameters; ++i)
        KvParamBase::setParameterValue (p().valueTreeState.get(), p().parameterIDs.begin(), i, random.nextFloat());
    fixture.setRawSilently ("zentra_midi_midich", 11.0f);
    // After the random pass, the channel is set to raw 11 and the lock is switched off, without
    // telling the host.
    fixture.setRawSilently ("zentra_midichlock", 0.0f);

    saveAs ("Round Trip");
    const auto file = temp.folder.getChildFile ("Round Trip.kvpreset");
    ASSERT_TRUE (file.existsAsFile());
    // The file begins with an XML declaration in UTF-8.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    // The fresh instance's user unlocked the channel; loading from the window never sets the lock.
    kvz::guitest::ProcessorFixture fresh;
    fresh.setRawSilently ("zentra_midichlock", 0.0f);
    fresh.processor.presetFolderValue = temp.folder.getFullPathName();
    WindowStandIn freshWindow (fresh.processor, log);
    log->menus.clear();
    freshWindow.commands->showPresetMenu (freshWindow.menuButton);
    ASSERT_EQ (log->menus.size(), 1u);
    EXPECT_EQ (describe (log->menus.back().menu), "Round Trip=1");
    // Item 1 is the only preset listed, and choosing it loads the file into the fresh processor.
    log->menus.back().onResult (1);

    auto& saved = p().getParameters();
    auto& loaded = fresh.processor.getParameters();
    for (int i = 0; i < ParamLayout::numParameters; ++i)
        EXPECT_EQ (loaded[i]->getValue(), saved[i]->getValue()) << p().parameterIDs[i];

    EXPECT_EQ (fresh.processor.getPresetName(), "Round Trip");
    EXPECT_EQ (fresh.processor.curPresetPath, file.getFullPathName());
    log->menus.clear();
}

TEST (PluginMenuStoredPaths, PathsBeginningWithATildeNameNothingUnderHome)
{
    // "~" is a plain name to the kernel; JUCE would read "~/Presets" from HOME. A settings file
    // or a state naming such a path works as one naming none: nothing under HOME is listed,
    // opened, read or written through it.
    TempFolder home;
    // HOME and both data variables point into a temporary folder, so a preset can be planted under
    // HOME and checked.
    ScopedEnv homeVariable ("HOME", home.folder.getFullPathName().toRawUTF8());
    ScopedEnv data ("XDG_DATA_HOME", home.folder.getChildFile ("data").getFullPathName().toRawUTF8());
    ScopedEnv config ("XDG_CONFIG_HOME", home.folder.getChildFile ("config").getFullPathName().toRawUTF8());

    const juce::String presetText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<KVZENTRAFREE pluginVersion=\"1.5\" presetName=\"Home\" zentra_row1_scale=\"0.5\"/>\n";
    // A real preset at HOME/Presets, which reading "~" as HOME would reach.
    const auto homePreset = home.add ("Presets/Home.kvpreset", presetText);
    const auto settings = KvPluginStateHandler::getSettingsFile();
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    // The settings file names "~/Presets" as the preset folder.
    ASSERT_TRUE (settings.replaceWithText ("<KVZENTRAFREE presetLocation=\"~/Presets\"/>"));

    kvz::guitest::ProcessorFixture fixture;
    auto& p = fixture.processor;
    // The stored text is kept as it is and not expanded.
    EXPECT_EQ (p.presetFolderValue.toString(), "~/Presets");

    auto log = std::make_shared<DesktopLog>();
    WindowStandIn window (p, log);
    auto& commands = *window.commands;

    commands.showPresetMenu (window.menuButton);
    EXPECT_TRUE (log->menus.empty()) << "the presets in HOME/Presets were listed";
    commands.openPresetFolder();
    EXPECT_TRUE (log->openedFolders.isEmpty());
    EXPECT_EQ (log->messages, juce::StringArray ("Preset Folder not found"));
    log->messages.clear();

    commands.handlePluginMenuResult (PluginMenuItemId::saveAs);
    ASSERT_EQ (log->choosers.size(), 1u);
    // The chooser does not start in HOME/Presets.
    EXPECT_NE (log->choosers.back().request.initialLocation, homePreset.getParentDirectory());
    log->choosers.clear();

    // A state naming the preset through "~": no current path, so "Save" asks for a name.
    const auto state = p.createStateXml ("Home", "~/Presets/Home.kvpreset");
    // Loading a state whose path starts with "~" leaves curPresetPath empty.
    p.loadStateFromXml (&state);
    EXPECT_EQ (p.curPresetPath, "");
    // The path is set by hand here, to check that Save itself refuses it.
    p.curPresetPath = "~/Presets/Home.kvpreset";
    commands.savePreset();
    EXPECT_EQ (log->choosers.size(), 1u) << "Save wrote over HOME/Presets/Home.kvpreset";
    EXPECT_EQ (homePreset.loadFileAsString(), presetText);
    // Only the planted file is under HOME/Presets, so no temporary file was left either.
    EXPECT_EQ (home.folder.getChildFile ("Presets").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // The commands are dropped and queued messages are run while the temporary environment still
    // holds.
    window.commands.reset();
    kvz::guitest::pumpMessages();
}
