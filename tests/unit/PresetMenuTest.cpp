/*
 * Tests the plugin's preset menu built from a preset folder: its items and IDs, stepping with the
 * arrows, the preset button, notes for cut lists, and loading a chosen file. The PresetMenu
 * fixture fills a temporary folder with the same example layout as the folder-scan test and points
 * the plugin at it. Tests then drive presets(), commands() and p(), and inspect the log of shown
 * menus, messages and file choosers. describe() renders a menu as a compact string, in which
 * braces hold a folder's items and "=n" gives an item's ID. presetFilePaths keeps the file for
 * menu ID n at index n − 1.
 */
#include "PluginMenuTestSupport.h"
#include "HangWatchdog.h"
#include <numeric>
#include <random>
#include <sys/stat.h>

using namespace kvz::menutest;

namespace
{
    /** The preset folder of the documented example, each file a real preset named after itself. */
    struct PresetMenu : PluginMenuFixture
    {
        // Runs the base fixture first, then lays out the example folder.
        void SetUp() override
        {
            PluginMenuFixture::SetUp();

            for (auto* path : { "b", "A", ".h", "Bass/z", "Bass/a", "Bass/.q", "Bass/Deep/d", ".hidden/h" })
                temp.add (preset (path), presetText (p(), temp.folder.getChildFile (path).getFileName()));
            temp.add ("x.txt");
            temp.folder.getChildFile ("bass2").createDirectory();
            // Points the plugin at the example folder, so that commands which read the configured
            // folder use it.
            usePresetFolder (temp.folder);
        }

        // Absolute path of the preset file for a path relative to the folder, with the preset
        // extension added.
        juce::String pathOf (const char* relative) { return temp.folder.getChildFile (preset (relative)).getFullPathName(); }

        // Returns the menu ID the step lands on. 0 means nothing to step to.
        int step (bool next, const juce::String& current)
        {
            return presets().stepPreset (next, current, temp.folder.getFullPathName());
        }
    };

    // IDs 1 to 6 follow the order of presetFilePaths: the subfolders' presets first, then the
    // root's A and b.
    const char* const exampleMenu = "Bass{.q=1 a=2 z=3} Deep{d=4} bass2{}! A=5 b=6";
}

TEST_F (PresetMenu, FolderExampleGivesTheDocumentedMenu)
{
    const auto menu = presets().buildPresetMenu (temp.folder.getFullPathName());
    EXPECT_EQ (describe (menu), exampleMenu);

    juce::StringArray expected;
    for (auto* path : { "Bass/.q", "Bass/a", "Bass/z", "Bass/Deep/d", "A", "b" })
        expected.add (pathOf (path));
    // presetFilePaths lists the same files in ID order.
    EXPECT_EQ (presets().presetFilePaths, expected);
}

TEST_F (PresetMenu, EveryBuildReadsTheDiskAgain)
{
    // A first build, then a change on disk: a second build must show the new file and drop the
    // deleted one.
    presets().buildPresetMenu (temp.folder.getFullPathName());
    temp.add (preset ("Bass/new"));
    temp.folder.getChildFile (preset ("b")).deleteFile();

    // "new" sorts between "a" and "z", so every later ID moves up by one, and b is gone.
    EXPECT_EQ (describe (presets().buildPresetMenu (temp.folder.getFullPathName())),
               "Bass{.q=1 a=2 new=3 z=4} Deep{d=5} bass2{}! A=6");

    // An empty, a relative and a missing folder each give an empty menu and clear presetFilePaths.
    for (const auto& unusable : { juce::String(), juce::String ("relative/folder"), temp.folder.getChildFile ("missing").getFullPathName() })
    {
        EXPECT_EQ (presets().buildPresetMenu (unusable).getNumItems(), 0) << unusable;
        EXPECT_TRUE (presets().presetFilePaths.isEmpty());
    }
}

TEST_F (PresetMenu, SteppingWrapsAroundTheList)
{
    struct Case { bool next; const char* from; int expectedId; };
    const Case cases[] = {
        { true,  "Bass/z",  4 },    // z -> d
        { false, "Bass/z",  2 },    // z -> a
        { true,  "b",       1 },    // last -> first (.q)
        { false, "Bass/.q", 6 },    // first -> last (b)
    };

    // Next from z lands on d (ID 4), previous on a (ID 2). Stepping past either end wraps round.
    for (const auto& c : cases)
        EXPECT_EQ (step (c.next, pathOf (c.from)), c.expectedId) << c.from << (c.next ? " next" : " previous");
}

TEST_F (PresetMenu, SteppingFromAPresetOutsideTheFolder)
{
    const auto elsewhere = temp.folder.getParentDirectory().getChildFile ("elsewhere.kvpreset").getFullPathName();

    // A current preset that is not in the list: next gives the first ID.
    EXPECT_EQ (step (true, elsewhere), 1);     // a new window starts before the first
    // Resets the step position, so that previous also starts from outside the list.
    presets().currentPresetIndex = -1;
    EXPECT_EQ (step (false, elsewhere), 6);    // ... and previous gives the last

    // Then it goes on from where the last step went.
    EXPECT_EQ (step (false, elsewhere), 5);
    EXPECT_EQ (step (true, elsewhere), 6);

    // An empty current path or an empty folder gives 0.
    EXPECT_EQ (step (true, {}), 0);
    EXPECT_EQ (presets().stepPreset (true, pathOf ("A"), {}), 0);
}

TEST_F (PresetMenu, ArrowsLoadTheNeighbourAndNothingWithoutACurrentPreset)
{
    // No current preset: the arrow loads nothing and the name stays "Preset".
    commands().loadAdjacentPreset (true);
    EXPECT_EQ (p().curPresetPath, "");
    EXPECT_EQ (p().getPresetName(), "Preset");

    // From z, next loads d. The name comes from the file's content.
    p().curPresetPath = pathOf ("Bass/z");
    commands().loadAdjacentPreset (true);
    EXPECT_EQ (p().curPresetPath, pathOf ("Bass/Deep/d"));
    EXPECT_EQ (p().getPresetName(), "d");

    // Two steps back from d: d to z to a.
    commands().loadAdjacentPreset (false);
    commands().loadAdjacentPreset (false);
    EXPECT_EQ (p().curPresetPath, pathOf ("Bass/a"));
    EXPECT_TRUE (log->messages.isEmpty());

    // Without a preset folder the arrows change nothing.
    p().presetFolderValue = juce::String();
    commands().loadAdjacentPreset (true);
    EXPECT_EQ (p().curPresetPath, pathOf ("Bass/a"));
}

TEST_F (PresetMenu, PresetButtonShowsTheMenuAndLoadsTheChoice)
{
    auto& button = window->menuButton;
    // Switched on as a press of the button would do. The tests below check when it goes off again.
    button.setToggleState (true, juce::dontSendNotification);
    commands().showPresetMenu (button);

    ASSERT_EQ (log->menus.size(), 1u);
    auto& shown = log->menus.back();
    EXPECT_EQ (describe (shown.menu), exampleMenu);
    EXPECT_EQ (shown.options.getTargetComponent(), &button);
    EXPECT_EQ (shown.options.getParentComponent(), window.get());
    EXPECT_EQ (shown.options.getMinimumWidth(), 202);          // 1126 x 0.18f = 202.68, truncated
    EXPECT_EQ (shown.options.getMaximumNumColumns(), 8);
    EXPECT_EQ (shown.options.getStandardItemHeight(), 30);     // 432 x 0.07f = 30.24

    // Simulates choosing ID 3, which loads Bass/z.
    shown.onResult (3);
    EXPECT_EQ (presets().lastPresetMenuResult, 3);
    EXPECT_EQ (p().curPresetPath, pathOf ("Bass/z"));
    EXPECT_EQ (p().getPresetName(), "z");
    EXPECT_TRUE (button.getToggleState());   // the menu still holds its callback

    // Once the log no longer holds the menu, the button is off.
    log->menus.clear();
    EXPECT_FALSE (button.getToggleState());
}

TEST_F (PresetMenu, PresetButtonWithoutPresetsShowsNothingAndSwitchesOff)
{
    TempFolder empty;
    empty.folder.getChildFile ("only-a-folder").createDirectory();
    auto& button = window->menuButton;

    // No folder, a folder holding only an empty subfolder, and a missing folder: no menu is shown
    // and the button is switched off.
    for (const auto& folder : { juce::String(), empty.folder.getFullPathName(), empty.folder.getChildFile ("missing").getFullPathName() })
    {
        p().presetFolderValue = folder;
        button.setToggleState (true, juce::dontSendNotification);
        commands().showPresetMenu (button);
        EXPECT_TRUE (log->menus.empty()) << folder;
        EXPECT_FALSE (button.getToggleState()) << folder;
    }
}

TEST_F (PresetMenu, HugeFolderListsTheFirstPresetsByNameAndSaysTheRestAreLeft)
{
    // 10,000 empty-ish files, made in a shuffled order so that the folder does not read them in
    // name order.
    TempFolder huge;
    std::vector<int> order (10000);
    std::iota (order.begin(), order.end(), 0);
    // A fixed seed keeps the shuffled order the same on every run.
    std::shuffle (order.begin(), order.end(), std::mt19937 (7));
    // Names without extension, zero-padded so that name order equals number order.
    auto nameOf = [] (int i) { return "p" + juce::String (i).paddedLeft ('0', 5); };

    for (int i : order)
        huge.add (preset (nameOf (i)));

    usePresetFolder (huge.folder);
    commands().showPresetMenu (window->menuButton);
    ASSERT_EQ (log->menus.size(), 1u);

    const auto& paths = presets().presetFilePaths;
    // Only the first 4096 by name are kept, in order.
    ASSERT_EQ (paths.size(), 4096);
    int outOfOrder = 0;
    for (int i = 0; i < paths.size(); ++i)
        outOfOrder += paths[i] != huge.folder.getChildFile (preset (nameOf (i))).getFullPathName() ? 1 : 0;
    EXPECT_EQ (outOfOrder, 0) << paths[0] << " ... " << paths[paths.size() - 1];

    juce::Array<juce::PopupMenu::Item> items;
    for (juce::PopupMenu::MenuItemIterator it (log->menus.back().menu); it.next();)
        items.add (it.getItem());

    // The listed presets, then a separator, then a note.
    ASSERT_EQ (items.size(), 4096 + 2);
    EXPECT_EQ (items[0].text, "p00000");
    EXPECT_EQ (items[0].itemID, 1);
    EXPECT_EQ (items[4095].text, "p04095");
    EXPECT_TRUE (items[4096].isSeparator);
    // The note counts the rest: 10000 − 4096 = 5904.
    EXPECT_EQ (items[4097].text, "(only the first 4096 presets are listed, 5904 more are not)");
    EXPECT_FALSE (items[4097].isEnabled);

    // The arrows go round the listed presets.
    const auto last = paths[4095];
    // Next from the last listed preset wraps to ID 1, so the arrows never reach an unlisted file.
    EXPECT_EQ (presets().stepPreset (true, last, huge.folder.getFullPathName()), 1);
}

TEST_F (PresetMenu, TooDeepFolderSaysNotEveryPresetIsListed)
{
    TempFolder deep;
    juce::String path;
    // Ten nested levels with one preset each. Levels beyond 8 are not read, so 8 presets are
    // listed.
    for (int level = 1; level <= 10; ++level)
    {
        path << "d" << level << "/";
        deep.add (path + preset ("p"));
    }

    const auto menu = presets().buildPresetMenu (deep.folder.getFullPathName());
    EXPECT_EQ (presets().presetFilePaths.size(), 8);
    EXPECT_TRUE (describe (menu).endsWith ("| (not every preset is listed: folders more than 8 levels deep are not read)=100000016!"))
        << describe (menu);

    // The example folder is listed whole, so its menu carries no note.
    EXPECT_FALSE (describe (presets().buildPresetMenu (temp.folder.getFullPathName())).contains ("listed")) << "all listed";
}

TEST_F (PresetMenu, NoteSaysWhichBoundStoppedTheListing)
{
    // More folders than are read, and presets in the ones that are: the note says both what is
    // left out and why.
    TempFolder many;
    // 4100 folders f0000 to f4099, and 4100 presets in f0000.
    for (int i = 0; i < 4100; ++i)
        ASSERT_TRUE (many.folder.getChildFile ("f" + juce::String (i).paddedLeft ('0', 4)).createDirectory());
    for (int i = 0; i < 4100; ++i)
        many.add (preset ("f0000/p" + juce::String (i).paddedLeft ('0', 4)));

    const auto menu = presets().buildPresetMenu (many.folder.getFullPathName());
    // Only 4096 folders are read, and f0000's presets fill the 4096 slots. The 4 left out are
    // reported as "at least", since the unread folders may hold more.
    EXPECT_TRUE (describe (menu).endsWith ("| (only the first 4096 presets are listed, at least 4 more are not; "
                                           "only the first 4096 folders are read)=100000016!"))
        << describe (menu).getLastCharacters (200);
}

TEST_F (PresetMenu, ArrowsAfterInitializeStepFromThePresetLoadedBefore)
{
    // Nothing loaded before: the arrows still do nothing.
    commands().handlePluginMenuResult (PluginMenuItemId::initializeAllParamValues);
    commands().loadAdjacentPreset (true);
    EXPECT_EQ (p().curPresetPath, "");
    EXPECT_EQ (p().getPresetName(), "init*");

    presets().buildPresetMenu (temp.folder.getFullPathName());
    // ID 3 loads Bass/z.
    commands().handlePluginMenuResult (3);
    ASSERT_EQ (p().curPresetPath, pathOf ("Bass/z"));

    commands().handlePluginMenuResult (PluginMenuItemId::initializeAllParamValues);
    EXPECT_EQ (p().curPresetPath, "") << "Save must not write over the loaded preset";

    // A window closed and opened again in between knows it too.
    window.reset();
    window = std::make_unique<WindowStandIn> (p(), log);
    commands().loadAdjacentPreset (true);
    EXPECT_EQ (p().curPresetPath, pathOf ("Bass/Deep/d"));
    EXPECT_EQ (p().getPresetName(), "d");

    // Twice in a row, then back: still from the last loaded preset.
    commands().handlePluginMenuResult (PluginMenuItemId::initializeAllParamValues);
    commands().handlePluginMenuResult (PluginMenuItemId::initializeAllParamValues);
    commands().loadAdjacentPreset (false);
    EXPECT_EQ (p().curPresetPath, pathOf ("Bass/z"));
    EXPECT_TRUE (log->messages.isEmpty());

    // Once saved under a name of its own, the initialised preset is where the arrows start.
    commands().handlePluginMenuResult (PluginMenuItemId::initializeAllParamValues);
    // Save As to the chosen "Bass/b0" gives it the extension. In the order .q, a, b0, z, next from
    // b0 is z.
    commands().handlePluginMenuResult (PluginMenuItemId::saveAs);
    log->choose (temp.folder.getChildFile ("Bass/b0"));
    ASSERT_EQ (p().curPresetPath, pathOf ("Bass/b0"));
    commands().loadAdjacentPreset (true);
    EXPECT_EQ (p().curPresetPath, pathOf ("Bass/z"));
}

//==============================================================================
TEST_F (PresetMenu, LoadingAppliesTheFileAndTakesWhereItWasFound)
{
    auto& f = fixture;
    f.setRawSilently ("zentra_row1_step3velo", 0.25f);
    f.setRawSilently ("zentra_row1_seqspd", 7.0f);
    // The file holds the values set just before, the name "Saved Name" and a stored path
    // elsewhere. The values are then changed, so loading must bring the saved ones back.
    const auto file = temp.add (preset ("Moved"), p().createStateXml ("Saved Name", "/somewhere/else.kvpreset").toString());
    f.setRawSilently ("zentra_row1_step3velo", 0.9f);
    f.setRawSilently ("zentra_row1_seqspd", 2.0f);

    const auto menu = presets().buildPresetMenu (temp.folder.getFullPathName());
    const int id = presets().presetFilePaths.indexOf (file.getFullPathName()) + 1;
    ASSERT_GT (id, 0);

    // The ID comes from the file's place in presetFilePaths. curPresetPath becomes where the file
    // was found, not the path stored inside it.
    EXPECT_EQ (presets().loadPreset (p(), id), KvZENTRA_PluginMenuPresetHandler::PresetLoad::loaded);
    EXPECT_FLOAT_EQ (f.raw ("zentra_row1_step3velo"), 0.25f);
    EXPECT_FLOAT_EQ (f.raw ("zentra_row1_seqspd"), 7.0f);
    EXPECT_EQ (p().getPresetName(), "Saved Name");
    EXPECT_EQ (p().curPresetPath, file.getFullPathName());
    // After a load, applyChannelSettingsOnLoad is off.
    EXPECT_FALSE (p().applyChannelSettingsOnLoad.load());
}

TEST_F (PresetMenu, FirstLoadFromTheWindowKeepsALockedChannel)
{
    auto& f = fixture;
    // The host state is taken with channel 9 and the lock off.
    f.setRawSilently ("zentra_midi_midich", 9.0f);
    f.setRawSilently ("zentra_midichlock", 0.0f);
    const auto file = temp.add (preset ("Other"), presetText (p(), "Other"));
    juce::MemoryBlock hostState;
    p().getStateInformation (hostState);

    // The lock is then on, with channel 4.
    f.setRawSilently ("zentra_midi_midich", 4.0f);
    f.setRawSilently ("zentra_midichlock", 1.0f);
    ASSERT_TRUE (p().applyChannelSettingsOnLoad.load());

    presets().buildPresetMenu (temp.folder.getFullPathName());
    // Loading from the menu keeps the locked channel 4 and the lock itself.
    commands().handlePluginMenuResult (presets().presetFilePaths.indexOf (file.getFullPathName()) + 1);
    EXPECT_EQ (p().curPresetPath, file.getFullPathName());
    EXPECT_FLOAT_EQ (f.raw ("zentra_midi_midich"), 4.0f);
    EXPECT_FLOAT_EQ (f.raw ("zentra_midichlock"), 1.0f);

    // A host restore afterwards keeps the lock switch, and the channel while it is locked.
    p().setStateInformation (hostState.getData(), (int) hostState.getSize());
    EXPECT_FLOAT_EQ (f.raw ("zentra_midi_midich"), 4.0f);
    EXPECT_FLOAT_EQ (f.raw ("zentra_midichlock"), 1.0f);
}

TEST_F (PresetMenu, DeletedFileLoadsNothingAndForgetsThePath)
{
    presets().buildPresetMenu (temp.folder.getFullPathName());
    fixture.setRawSilently ("zentra_row1_step1velo", 0.3f);
    p().curPresetPath = pathOf ("A");
    juce::File (pathOf ("b")).deleteFile();

    // ID 6 is b, deleted after the list was built: nothing is applied, the path is forgotten, the
    // name falls back to "Preset" and one message is shown.
    commands().handlePluginMenuResult (6);
    EXPECT_FLOAT_EQ (fixture.raw ("zentra_row1_step1velo"), 0.3f);
    EXPECT_EQ (p().curPresetPath, "");
    EXPECT_EQ (p().getPresetName(), "Preset");
    EXPECT_FALSE (p().applyChannelSettingsOnLoad.load());
    EXPECT_EQ (log->messages, juce::StringArray ("Could not load preset"));
}

TEST_F (PresetMenu, FileThatIsNoPresetLoadsNothingAndKeepsPathAndName)
{
    struct Case { const char* name; const char* content; };
    const Case cases[] = {
        { "not-xml",     "this is not XML" },
        { "other-root",  "<?xml version=\"1.0\"?><OTHERPLUGIN presetName=\"Other\" zentra_row1_step1velo=\"1\"/>" },
        { "cut-short",   "<?xml version=\"1.0\"?><KVZENTRAFREE presetName=\"Cut\" zentra_row1_step1velo=\"1\"" },
        { "empty",       "" },
        { "pipe",        nullptr },   // a named pipe: opening it would wait for a writer forever
    };

    fixture.setRawSilently ("zentra_row1_step1velo", 0.3f);
    p().setPresetName ("Before");
    p().curPresetPath = pathOf ("A");
    // Each case runs between begin and end of the watchdog, so a case that hangs is reported by
    // name.
    kvz::test::HangWatchdog watchdog;

    for (const auto& c : cases)
    {
        const std::string content = c.content != nullptr ? c.content : "(a named pipe)";
        watchdog.begin (content, c.name);
        const auto file = temp.folder.getChildFile (preset (c.name));
        if (c.content != nullptr)
            file.replaceWithText (c.content);
        else
            ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

        presets().buildPresetMenu (temp.folder.getFullPathName());
        const int id = presets().presetFilePaths.indexOf (file.getFullPathName()) + 1;

        if (c.content == nullptr)
        {
            EXPECT_EQ (id, 0) << "a pipe is not listed";
            // A pipe is never listed, so its path is appended by hand. Its ID is then the new size
            // of presetFilePaths.
            presets().presetFilePaths.add (file.getFullPathName());   // as if it had been a file when listed
            commands().handlePluginMenuResult (presets().presetFilePaths.size());
        }
        else
        {
            ASSERT_GT (id, 0) << c.name;
            commands().handlePluginMenuResult (id);
        }

        // The value, the name and the path stay as they were. Exactly one message is shown,
        // attached to the window.
        EXPECT_FLOAT_EQ (fixture.raw ("zentra_row1_step1velo"), 0.3f) << c.name;
        EXPECT_EQ (p().getPresetName(), "Before") << c.name;
        EXPECT_EQ (p().curPresetPath, pathOf ("A")) << c.name;
        ASSERT_EQ (log->messages.size(), 1) << c.name;
        EXPECT_EQ (log->messages[0], "Could not load preset") << c.name;
        EXPECT_EQ (log->messageComponents.back(), window.get());
        watchdog.end();
        log->messages.clear();
        // Deleted so that the next case's build does not list it.
        file.deleteFile();
    }
}

TEST_F (PresetMenu, IdsOutsideTheListChangeNothing)
{
    presets().buildPresetMenu (temp.folder.getFullPathName());
    p().curPresetPath = pathOf ("A");

    // 7 is one past the six listed IDs, followed by larger values and a negative one.
    for (int id : { 7, 99, 100000011, 100000015, -3 })
    {
        commands().handlePluginMenuResult (id);
        EXPECT_EQ (p().curPresetPath, pathOf ("A")) << id;
        // No load happened, so applyChannelSettingsOnLoad stays on.
        EXPECT_TRUE (p().applyChannelSettingsOnLoad.load()) << id;
    }

    EXPECT_TRUE (log->messages.isEmpty());
    // No message was shown and no file chooser was opened.
    EXPECT_TRUE (log->choosers.empty());
}

TEST_F (PresetMenu, MenuLookCarriesItsColours)
{
    struct Case { int id; juce::uint32 argb; };
    const Case cases[] = {
        { juce::PopupMenu::backgroundColourId,            0xfedddddd },
        { juce::PopupMenu::textColourId,                  0xff393939 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x77000000 },
        { juce::PopupMenu::highlightedTextColourId,       0xffeeeeee },
        { juce::PopupMenu::headerTextColourId,            0xdd121212 },
        { juce::ComboBox::backgroundColourId,             0xff9f9f9f },
        { juce::ComboBox::arrowColourId,                  0xff454545 },
        { juce::ComboBox::textColourId,                   0xff363636 },
        { juce::ComboBox::buttonColourId,                 0xffcccccc },
    };

    for (const auto& c : cases)
        EXPECT_EQ (presets().popupMenuLaf->findColour (c.id).getARGB(), c.argb) << std::hex << c.id;
}
