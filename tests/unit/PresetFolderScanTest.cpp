/*
 * Tests how preset files are named, found and written, and how a preset folder is walked into a
 * list of folders and presets. The tests build fixtures in a TempFolder and call the static
 * KvPresetFolderScan::scan, with default or explicit Limits. They then compare the sorted folders,
 * the root presets and the counters and flags the scan reports. The helpers turn results into name
 * lists relative to the root, create symbolic links, and run a scan on its own thread with a
 * timeout. The flags are checked together: complete, walkStopped and the four per-bound flags.
 */
#include "ChildProcessSupport.h"
#include "PluginMenuTestSupport.h"
#include "StateTestHelpers.h"
#include "editor/KvPresetFolderScan.h"
#include "editor/KvPresetFile.h"
#include <fcntl.h>
#include <numeric>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvz::menutest;

namespace
{
    // Keeps the scan's own order, so comparing against a literal list checks the sort as well as
    // the contents.
    juce::StringArray namesOf (const juce::Array<juce::File>& files)
    {
        juce::StringArray names;
        for (auto& f : files) names.add (f.getFileName());
        return names;
    }

    // Relative paths keep the expected lists independent of where the temporary folder lives. A
    // nested folder shows as "Bass/Deep", in the order scan.folders holds.
    juce::StringArray relativeFolders (const KvPresetFolderScan& scan, const juce::File& root)
    {
        juce::StringArray names;
        for (auto& f : scan.folders) names.add (f.folder.getRelativePathFrom (root));
        return names;
    }

    // The target text is stored as given, so a relative target such as ".." resolves from the
    // link's own folder. The ASSERT only returns from this helper, with the failing path as its
    // message.
    void link (const juce::File& linkFile, const juce::String& target)
    {
        ASSERT_EQ (::symlink (target.toRawUTF8(), linkFile.getFullPathName().toRawUTF8()), 0) << linkFile.getFullPathName();
    }

    // Builds a StringArray from string literals so that it can be compared with EXPECT_EQ against
    // the helpers above.
    juce::StringArray list (std::initializer_list<const char*> items)
    {
        juce::StringArray a;
        for (auto* i : items) a.add (i);
        return a;
    }

    /** Runs the scan on a thread of its own, so that a walk that never ends fails the test
        instead of hanging the run. */
    KvPresetFolderScan scanWithin (const juce::File& folder, KvPresetFolderScan::Limits limits, bool& finished)
    {
        KvPresetFolderScan result;
        juce::WaitableEvent done;
        // The lambda captures by reference: the worker writes into result and then signals done.
        std::thread worker ([&] { result = KvPresetFolderScan::scan (folder, limits); done.signal(); });
        // Waits at most 60000 ms. finished tells the caller whether the scan returned in that
        // time.
        finished = done.wait (60000);
        // The worker is joined only after it has signalled. Otherwise it is detached, so the test
        // returns and reports the hang instead of blocking in join.
        if (finished) worker.join(); else worker.detach();
        return result;
    }
}

//==============================================================================
TEST (PresetFile, ExtensionRules)
{
    // chosen is the path a user picks, written is what withPresetExtension makes of it, name is
    // that result without its extension, and isPreset is what hasPresetExtension says of chosen.
    struct Case { const char* chosen; const char* written; const char* name; bool isPreset; };
    // Only a final ".kvpreset" in any case counts. "/p/Bass.txt" is not a preset, so it becomes
    // "/p/Bass.txt.kvpreset" named "Bass.txt": an existing other extension is kept and the preset
    // one is added. ".kvpreset.bak" is likewise extended, and ".q.kvpreset" keeps ".q" as its
    // name.
    const Case cases[] = {
        { "/p/Bass",               "/p/Bass.kvpreset",     "Bass",     false },
        { "/p/Bass.txt",           "/p/Bass.txt.kvpreset", "Bass.txt", false },
        { "/p/Bass.KVPRESET",      "/p/Bass.KVPRESET",     "Bass",     true },
        { "/p/Bass.kvpreset",      "/p/Bass.kvpreset",     "Bass",     true },
        { "/p/Bass.kvpreset.bak",  "/p/Bass.kvpreset.bak.kvpreset", "Bass.kvpreset.bak", false },
        { "/p/.q.kvpreset",        "/p/.q.kvpreset",       ".q",       true },
    };

    for (const auto& c : cases)
    {
        const juce::File chosen (c.chosen);
        EXPECT_EQ (KvPresetFile::hasPresetExtension (chosen), c.isPreset) << c.chosen;
        const auto written = KvPresetFile::withPresetExtension (chosen);
        EXPECT_EQ (written.getFullPathName(), juce::String (c.written)) << c.chosen;
        EXPECT_EQ (written.getFileNameWithoutExtension(), juce::String (c.name)) << c.chosen;
    }
}

// existingPresetAt gives the file back only for an existing regular file with the preset extension
// in any case. Every other path gives an empty juce::File.
TEST (PresetFile, OnlyExistingRegularPresetFilesCountForSaving)
{
    TempFolder temp;
    const auto preset = temp.add ("Bass.kvpreset");
    const auto upper = temp.add ("Lead.KVPRESET");
    const auto text = temp.add ("notes.txt");
    // A directory carrying the preset extension must not count as a preset.
    temp.folder.getChildFile ("dir.kvpreset").createDirectory();
    const auto fifo = temp.folder.getChildFile ("pipe.kvpreset");
    // A named pipe with the preset extension exists but is not a regular file, so it must be
    // refused too.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_EQ (KvPresetFile::existingPresetAt (preset.getFullPathName()), preset);
    EXPECT_EQ (KvPresetFile::existingPresetAt (upper.getFullPathName()), upper);

    // The refused paths are a wrong extension, a directory, a pipe, a missing file, a file in a
    // missing folder, a bare relative name and an empty string.
    for (const auto& path : { text.getFullPathName(),
                              temp.folder.getChildFile ("dir.kvpreset").getFullPathName(),
                              fifo.getFullPathName(),
                              temp.folder.getChildFile ("gone.kvpreset").getFullPathName(),
                              temp.folder.getChildFile ("missing/Bass.kvpreset").getFullPathName(),
                              juce::String ("Bass.kvpreset"),
                              juce::String() })
        EXPECT_EQ (KvPresetFile::existingPresetAt (path), juce::File()) << path;

    // "~" is a plain name to the kernel: JUCE would find these presets through HOME.
    kvz::test::ScopedEnv home ("HOME", temp.folder.getFullPathName().toRawUTF8());
    // Confirms the preset really exists. The refusals below then come from the "~" spelling alone,
    // not from a missing file.
    ASSERT_TRUE (preset.existsAsFile());
    for (const auto& path : { juce::String ("~/Bass.kvpreset"), juce::String ("~/./Bass.kvpreset") })
        EXPECT_EQ (KvPresetFile::existingPresetAt (path), juce::File()) << path;
}

TEST (PresetFile, StoredPathsAreUsedAsTheKernelReadsThem)
{
    // Only a path beginning with "/" names anything; it is kept as spelled ("lnk/.." is walked by
    // the kernel, not folded as text), less a trailing "/".
    TempFolder temp;
    // HOME points at the temporary folder. Any "~" form would name a real folder there if it were
    // expanded, yet every "~" case must still give an empty path.
    kvz::test::ScopedEnv home ("HOME", temp.folder.getFullPathName().toRawUTF8());
    struct Case { const char* stored; const char* used; };
    const Case cases[] = {
        { "/a/lnk/../b",  "/a/lnk/../b" },
        { "/a/./b",       "/a/./b" },
        { "/a/b/",        "/a/b" },
        { "/",            "/" },
        { "~",            "" },
        { "~/Presets",    "" },
        { "~root/x",      "" },
        { "./Presets",    "" },
        { "Presets",      "" },
        { "",             "" },
    };

    for (const auto& c : cases)
    {
        // folderAt and fileAtStoredPath must agree on every stored spelling. For example, "/a/b/"
        // loses only its trailing slash and "/" stays "/".
        EXPECT_EQ (KvPresetFile::folderAt (c.stored).getFullPathName(), juce::String (c.used)) << c.stored;
        EXPECT_EQ (KvPresetFile::fileAtStoredPath (c.stored).getFullPathName(), juce::String (c.used)) << c.stored;
    }
}

TEST (PresetFile, WriteReplacesWholeOrLeavesEverythingAsItWas)
{
    TempFolder temp;
    juce::XmlElement state ("KVZENTRAFREE");
    state.setAttribute ("presetName", "New");

    // A full disk (a file size limit in a child process) keeps the old preset; a name longer
    // than any file system takes leaves no file. The longest name that is taken is written.
    const auto longestName = juce::String::repeatedString ("a", 255 - (int) std::strlen (KvPresetFile::extension)) + KvPresetFile::extension;
    // The existing preset holds the text "old", so a failed write can be told apart from a
    // successful one.
    const auto existing = temp.add (longestName, "old");
    // runInChild runs the write in a child process and hands back the string the lambda returns.
    // The write must report failure there.
    EXPECT_EQ (kvz::test::runInChild ([&] { return juce::String (KvPresetFile::write (state, existing) ? "written" : "failed"); }, 16),
               "failed");
    EXPECT_EQ (existing.loadFileAsString(), "old");

    // 247 characters plus the preset extension: one character longer than longestName when the
    // extension is the nine-character ".kvpreset" seen in the other cases. The write must fail and
    // leave no file.
    const auto fresh = temp.folder.getChildFile (juce::String::repeatedString ("b", 247) + KvPresetFile::extension);
    EXPECT_FALSE (KvPresetFile::write (state, fresh));
    EXPECT_FALSE (fresh.exists());

    const auto inMissingFolder = temp.folder.getChildFile ("missing/Bass.kvpreset");
    // Writing into a folder that does not exist fails and does not create that folder.
    EXPECT_FALSE (KvPresetFile::write (state, inMissingFolder));
    EXPECT_FALSE (inMissingFolder.getParentDirectory().exists());

    // After the three failed writes only the original file remains, so no partial or temporary
    // file was left behind.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A successful write replaces the existing preset. The count of 1 below shows it is replaced
    // in place, with nothing left beside it.
    ASSERT_TRUE (KvPresetFile::write (state, existing));
    EXPECT_TRUE (existing.loadFileAsString().contains ("presetName=\"New\"")) << existing.loadFileAsString();
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    const auto good = temp.folder.getChildFile ("Bass.kvpreset");
    ASSERT_TRUE (KvPresetFile::write (state, good));
    const auto text = good.loadFileAsString();
    // The written text starts with an XML declaration. read parses it back, or returns nullptr on
    // failure, so the round trip is checked.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    auto back = KvPresetFile::read (good);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getStringAttribute ("presetName"), "New");
}

//==============================================================================
TEST (PresetFolderScan, FolderExampleListsAndSortsAsDocumented)
{
    TempFolder temp;
    // The same layout serves as the example in PresetMenuTest. The hidden ".h" at the root and the
    // ".hidden" folder must not be listed, while ".q" inside Bass is listed, as the expectations
    // below show.
    for (auto* path : { "b", "A", ".h", "Bass/z", "Bass/a", "Bass/.q", "Bass/Deep/d", ".hidden/h" })
        temp.add (preset (path));
    temp.add ("x.txt");
    // An empty folder is still listed, with no presets, and "x.txt" is ignored.
    temp.folder.getChildFile ("bass2").createDirectory();

    const auto scan = KvPresetFolderScan::scan (temp.folder);
    EXPECT_TRUE (scan.complete);
    // All folders sit in one flat list sorted by relative path, case ignored, with a subfolder
    // right after its parent. For example, "Bass", then "Bass/Deep", then "bass2".
    EXPECT_EQ (relativeFolders (scan, temp.folder), list ({ "Bass", "Bass/Deep", "bass2" }));
    ASSERT_EQ (scan.folders.size(), 3);
    EXPECT_EQ (namesOf (scan.folders[0].presets), list ({ ".q.kvpreset", "a.kvpreset", "z.kvpreset" }));
    EXPECT_EQ (namesOf (scan.folders[1].presets), list ({ "d.kvpreset" }));
    EXPECT_TRUE (scan.folders[2].presets.isEmpty());
    // The folder's own presets are kept apart from the subfolders' and sorted ignoring case, so
    // "A" comes before "b".
    EXPECT_EQ (namesOf (scan.rootPresets), list ({ "A.kvpreset", "b.kvpreset" }));
}

TEST (PresetFolderScan, SortsByPathIgnoringCaseWithPunctuationBeforeLetters)
{
    // The platform's own file order on Linux is case-sensitive: "B" < "a" and "Bass_Deep" < "Bassx".
    TempFolder temp;
    for (auto* path : { "c", "B", "a", "Bass_Deep/p", "Bassx/p", "Bass-Deep/p", "Bass/p", "Bass/Deep/p" })
        temp.add (preset (path));

    const auto scan = KvPresetFolderScan::scan (temp.folder);
    // The expected order puts "Bass-Deep" before "Bass/Deep", and "Bass/Deep" before "Bassx",
    // which comes before "Bass_Deep".
    EXPECT_EQ (relativeFolders (scan, temp.folder), list ({ "Bass", "Bass-Deep", "Bass/Deep", "Bassx", "Bass_Deep" }));
    // Case is ignored, so "a", "B", "c" keep their alphabetical order, unlike the platform's own
    // order described above.
    EXPECT_EQ (namesOf (scan.rootPresets), list ({ "a.kvpreset", "B.kvpreset", "c.kvpreset" }));
}

TEST (PresetFolderScan, ListsPresetFilesWhateverTheCaseOfTheirExtension)
{
    TempFolder temp;
    // "no.kvpreset.txt" and a file named just "kvpreset" do not end in the preset extension, so
    // they are not listed.
    for (auto* name : { "Up.KVPRESET", "mixed.KvPreset", "plain.kvpreset", "no.kvpreset.txt", "kvpreset" })
        temp.add (name);
    // A directory named like a preset is listed as a folder, and the pipe below is listed as
    // neither a preset nor a folder.
    temp.folder.getChildFile ("dir.kvpreset").createDirectory();
    const auto fifo = temp.folder.getChildFile ("pipe.kvpreset");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto scan = KvPresetFolderScan::scan (temp.folder);
    // Any case of the extension is accepted, and the sort ignores case: "mixed", "plain", "Up".
    EXPECT_EQ (namesOf (scan.rootPresets), list ({ "mixed.KvPreset", "plain.kvpreset", "Up.KVPRESET" }));
    EXPECT_EQ (relativeFolders (scan, temp.folder), list ({ "dir.kvpreset" }));
}

TEST (PresetFolderScan, FollowsLinksButEntersEachFolderOnce)
{
    TempFolder temp;
    const auto root = temp.folder.getChildFile ("real");
    temp.add ("real/top.kvpreset");
    temp.add ("real/Bass/b.kvpreset");
    temp.add ("outside/o.kvpreset");

    // Each link below leads back into a folder the walk already reaches, except "Linked", which
    // leads to a folder outside the root.
    link (root.getChildFile ("Bass/up"), "..");                                        // to its parent
    link (root.getChildFile ("x"), root.getChildFile ("y").getFullPathName());         // a chain of links
    link (root.getChildFile ("y"), root.getFullPathName());                            // ... ending at the root
    link (root.getChildFile ("Bass/again"), root.getChildFile ("Bass").getFullPathName());
    link (root.getChildFile ("Linked"), temp.folder.getChildFile ("outside").getFullPathName());
    link (temp.folder.getChildFile ("via"), root.getFullPathName());                   // the preset folder as a link

    // Scanning from the real folder and through a link to it must give the same list, relative to
    // the path the scan started from.
    for (const auto& start : { root, temp.folder.getChildFile ("via") })
    {
        bool finished = false;
        // Default limits are used here, so only the revisiting rules, not a bound, can end the
        // walk.
        const auto scan = scanWithin (start, {}, finished);
        ASSERT_TRUE (finished) << "the walk did not end";

        EXPECT_TRUE (scan.complete);
        // Only "Bass" and "Linked" appear. The links into folders already entered ("up", "x", "y",
        // "again") add nothing. The outside folder appears under its link's name.
        EXPECT_EQ (relativeFolders (scan, start), list ({ "Bass", "Linked" })) << start.getFullPathName();
        ASSERT_EQ (scan.folders.size(), 2);
        EXPECT_EQ (namesOf (scan.folders[0].presets), list ({ "b.kvpreset" }));
        EXPECT_EQ (namesOf (scan.folders[1].presets), list ({ "o.kvpreset" }));
        EXPECT_EQ (namesOf (scan.rootPresets), list ({ "top.kvpreset" }));
    }
}

TEST (PresetFolderScan, StopsAtItsLimits)
{
    TempFolder temp;

    juce::String deep;
    // Builds a chain d1/d2/…/d12, with a p.kvpreset at each level.
    for (int level = 1; level <= 12; ++level)
    {
        deep << "d" << level << "/";
        temp.add (deep + "p.kvpreset");
    }

    // A second branch as deep as the limit: the first one's deeper folder does not end the walk.
    juce::String other = "e1/";
    // Builds a second chain e1 to e8, exactly as deep as the depth limit of 8.
    for (int level = 2; level <= 8; ++level)
        other << "e" << level << "/";
    temp.add (other + "q.kvpreset");

    // The Limits fields, as the tests use them, are depth, entries and presets, then folders and
    // lookups in the five-value form. Folders below 8 levels are not read, so 16 folders are
    // listed: d1 to d8 and e1 to e8.
    const auto byDepth = KvPresetFolderScan::scan (temp.folder, { 8, 20000, 4096 });
    EXPECT_EQ (byDepth.folders.size(), 16);
    // e8, at the limit, is still listed after the deeper d chain was cut.
    EXPECT_EQ (byDepth.folders.getLast().folder.getFileName(), "e8");
    EXPECT_EQ (namesOf (byDepth.folders.getLast().presets), list ({ "q.kvpreset" }));
    EXPECT_TRUE (byDepth.walkStopped);
    EXPECT_FALSE (byDepth.complete);

    TempFolder many;
    for (int i = 0; i < 100; ++i)
        many.add (preset ("p" + juce::String (i)));

    // With an entry bound of 50, 51 entries are read, one past the bound, and 50 presets are kept.
    const auto byEntries = KvPresetFolderScan::scan (many.folder, { 8, 50, 4096 });
    EXPECT_EQ (byEntries.entriesRead, 51);
    EXPECT_EQ (byEntries.rootPresets.size(), 50);
    EXPECT_FALSE (byEntries.complete);

    // A preset bound of 30 keeps 30 and counts the other 70 as left out. This bound does not stop
    // the walk, but the list is still not complete.
    const auto byPresets = KvPresetFolderScan::scan (many.folder, { 8, 20000, 30 });
    EXPECT_EQ (byPresets.rootPresets.size(), 30);
    EXPECT_EQ (byPresets.presetsLeftOut, 70);
    EXPECT_FALSE (byPresets.walkStopped);
    EXPECT_FALSE (byPresets.complete);

    // With default limits all 100 presets are listed and the scan is complete.
    const auto whole = KvPresetFolderScan::scan (many.folder);
    EXPECT_EQ (whole.rootPresets.size(), 100);
    EXPECT_TRUE (whole.complete);
}

TEST (PresetFolderScan, CutKeepsTheFirstPresetsInMenuOrder)
{
    // Made in an order unlike the names', so that no folder reads them in name order by chance.
    TempFolder temp;
    // Ten presets: three in A, three in B, one in Deep and three at the root, plus an empty folder
    // C.
    for (auto* path : { "root2", "B/b3", "A/a2", "root1", "Deep/d1", "B/b1", "A/a3", "root3", "A/a1", "B/b2" })
        temp.add (preset (path));
    temp.folder.getChildFile ("C").createDirectory();

    // Menu order: A, B, C, Deep, then the folder's own. Deep loses all its presets and goes;
    // the empty C stays as it is.
    const auto scan = KvPresetFolderScan::scan (temp.folder, { 8, 20000, 4 });
    EXPECT_EQ (relativeFolders (scan, temp.folder), list ({ "A", "B", "C" }));
    ASSERT_EQ (scan.folders.size(), 3);
    EXPECT_EQ (namesOf (scan.folders[0].presets), list ({ "a1.kvpreset", "a2.kvpreset", "a3.kvpreset" }));
    EXPECT_EQ (namesOf (scan.folders[1].presets), list ({ "b1.kvpreset" }));
    EXPECT_TRUE (scan.folders[2].presets.isEmpty());
    EXPECT_TRUE (scan.rootPresets.isEmpty());
    EXPECT_EQ (scan.presetsLeftOut, 6);
    EXPECT_FALSE (scan.walkStopped);
    EXPECT_FALSE (scan.complete);

    // With a bound of 9, A, B and Deep take 7. The root then keeps root1 and root2, and root3 is
    // the 1 left out.
    const auto rootOnly = KvPresetFolderScan::scan (temp.folder, { 8, 20000, 9 });
    EXPECT_EQ (namesOf (rootOnly.rootPresets), list ({ "root1.kvpreset", "root2.kvpreset" }));
    EXPECT_EQ (rootOnly.presetsLeftOut, 1);
}

TEST (PresetFolderScan, AHugeFolderListsItsFirstPresetsByName)
{
    // 30,000 presets made in shuffled order, so that the folder does not read them in name order:
    // the first 4,096 by name are listed whatever order they are read in.
    const KvPresetFolderScan::Limits limits;
    TempFolder temp;
    std::vector<int> order (30000);
    std::iota (order.begin(), order.end(), 0);
    // A fixed seed keeps the creation order the same on every run.
    std::shuffle (order.begin(), order.end(), std::mt19937 (11));
    // Zero-padding to five digits makes name order equal number order, for example
    // "p00042.kvpreset" for 42.
    auto nameOf = [] (int i) { return "p" + juce::String (i).paddedLeft ('0', 5) + ".kvpreset"; };

    for (int i : order)
        if (auto* f = std::fopen (temp.folder.getChildFile (nameOf (i)).getFullPathName().toRawUTF8(), "w")) std::fclose (f);

    const auto scan = KvPresetFolderScan::scan (temp.folder);
    ASSERT_EQ (scan.rootPresets.size(), limits.maxPresets);
    int outOfPlace = 0;
    for (int i = 0; i < scan.rootPresets.size(); ++i)
        outOfPlace += scan.rootPresets[i].getFileName() != nameOf (i) ? 1 : 0;
    EXPECT_EQ (outOfPlace, 0) << scan.rootPresets.getFirst().getFileName() << " ... " << scan.rootPresets.getLast().getFileName();
    // 30000 − maxPresets are counted as left out. All 30000 entries are read, so the entry bound
    // is not reached.
    EXPECT_EQ (scan.presetsLeftOut, 30000 - limits.maxPresets);
    EXPECT_EQ (scan.entriesRead, 30000);
    EXPECT_FALSE (scan.walkStopped);
    EXPECT_FALSE (scan.complete);
}

TEST (PresetFolderScan, EachBoundStopsTheWalkAndSaysSo)
{
    // The bounds as small as the fixtures: each one is reached, and only that one says so.
    TempFolder temp;
    // 60 presets p00 to p59 at the root.
    for (int i = 0; i < 60; ++i)
        temp.add (preset ("p" + juce::String (i).paddedLeft ('0', 2)));
    // Ten folders f0 to f9, each holding one preset.
    for (int i = 0; i < 10; ++i)
        temp.add (preset ("f" + juce::String (i) + "/x"));
    // 40 links l00 to l39, each named like a preset and pointing at p00.
    for (int i = 0; i < 40; ++i)
        link (temp.folder.getChildFile ("l" + juce::String (i).paddedLeft ('0', 2) + ".kvpreset"),
              temp.folder.getChildFile (preset ("p00")).getFullPathName());

    // entries: 60 presets, 10 folders, 40 links, 10 presets inside the folders
    struct Case { const char* what; KvPresetFolderScan::Limits limits; bool entries, lookups, folders; };
    // "none reached" sits exactly at each bound: 120 entries, 11 folders (the root and f0 to f9)
    // and 40 lookups, one per link. Each other case lowers one bound by one.
    const Case cases[] = {
        { "none reached", { 8, 120, 200, 11, 40 }, false, false, false },
        { "entries", { 8, 119, 200, 11, 40 }, true, false, false },
        { "lookups", { 8, 120, 200, 11, 39 }, false, true, false },
        { "folders", { 8, 120, 200, 10, 40 }, false, false, true },
    };

    for (const auto& c : cases)
    {
        // The presets bound of 200 is above the 120 entries, so it cannot be reached here.
        const auto scan = KvPresetFolderScan::scan (temp.folder, c.limits);
        EXPECT_EQ (scan.entryLimitReached, c.entries) << c.what;
        EXPECT_EQ (scan.lookupLimitReached, c.lookups) << c.what;
        EXPECT_EQ (scan.folderLimitReached, c.folders) << c.what;
        EXPECT_FALSE (scan.depthLimitReached) << c.what;
        // walkStopped is set when any of the three bounds is reached, and complete is its opposite
        // in every case here.
        EXPECT_EQ (scan.walkStopped, c.entries || c.lookups || c.folders) << c.what;
        EXPECT_EQ (scan.complete, ! scan.walkStopped) << c.what;

        // Folders are entered first by name: the one left out is the last.
        if (c.folders)
        {
            // The folder bound cuts the last folder by name: f0 to f8 are listed and f9 is not.
            EXPECT_EQ (scan.folders.size(), 9) << c.what;
            EXPECT_EQ (scan.folders.getLast().folder.getFileName(), "f8") << c.what;
        }
    }
}

TEST (PresetFolderScan, DefaultLimitsBoundAHugeFolder)
{
    const KvPresetFolderScan::Limits limits;
    TempFolder temp;

    // Empty files made directly: more than the walk reads.
    for (int i = 0; i < limits.maxEntries + 500; ++i)
    {
        const auto path = temp.folder.getChildFile ("f" + juce::String (i) + ".kvpreset").getFullPathName();
        if (auto* f = std::fopen (path.toRawUTF8(), "w")) std::fclose (f);
    }

    // Times the scan for the report below. There is no assertion on the time.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto scan = KvPresetFolderScan::scan (temp.folder);
    const auto ms = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_FALSE (scan.complete);
    EXPECT_TRUE (scan.walkStopped);
    EXPECT_TRUE (scan.entryLimitReached);
    // Exactly one entry past the bound is read.
    EXPECT_EQ (scan.entriesRead, limits.maxEntries + 1);
    EXPECT_EQ (scan.rootPresets.size(), limits.maxPresets);
    // The extra entry read is not counted, so maxEntries − maxPresets presets are left out.
    EXPECT_EQ (scan.presetsLeftOut, limits.maxEntries - limits.maxPresets);
    // The listed ones are the first by name of those read.
    for (int i = 1; i < scan.rootPresets.size(); ++i)
        ASSERT_LT (KvPresetFolderScan::comparePaths (scan.rootPresets[i - 1], scan.rootPresets[i]), 0) << i;
    // Stores the elapsed milliseconds as a property in the test's output.
    RecordProperty ("scanMilliseconds", juce::String (ms, 1).toStdString());
}

TEST (PresetFolderScan, NoFolderNoList)
{
    TempFolder temp;
    const auto file = temp.add ("file.kvpreset");

    // No folder, a missing path and a regular file each give empty folder and preset lists.
    for (const auto& f : { juce::File(), temp.folder.getChildFile ("missing"), file })
    {
        const auto scan = KvPresetFolderScan::scan (f);
        EXPECT_TRUE (scan.folders.isEmpty());
        EXPECT_TRUE (scan.rootPresets.isEmpty());
    }
}

TEST (PresetFolderScan, NamesInOverlongFormsAreLeftOutAndNameNothingOutside)
{
    // Decoded by JUCE, "C0 AE" is "." and "C0 AF" is "/": these names spell "../x.kvpreset",
    // "../../x.kvpreset" and a folder "..", each a file outside the folder that "Save" would
    // replace. They are left out, as are names beyond Unicode, cut short or holding an encoded
    // surrogate (a folder's presets with it); every other preset is listed.
    TempFolder temp;
    const auto outside = temp.add ("x.kvpreset", "outside");
    const auto inner = temp.folder.getChildFile ("inner");
    temp.add ("inner/good.kvpreset");
    temp.add ("inner/sub/z.kvpreset");
    temp.add ("inner/Bass/x.kvpreset");

    // The names are built as raw std::string bytes, so they reach the kernel unchanged, without
    // JUCE's decoding.
    const std::string innerPath = inner.getFullPathName().toStdString();
    const std::string dot = "\xc0\xae", slash = "\xc0\xaf", dot3 = "\xe0\x80\xae";
    for (const auto& name : { innerPath + "/" + dot + dot + slash + "x.kvpreset",
                              innerPath + "/" + dot3 + dot3 + slash + "x.kvpreset",
                              innerPath + "/sub/" + dot + dot + slash + dot + dot + slash + "x.kvpreset",
                              innerPath + "/beyond\xf7\xbf\xbf\xbf" ".kvpreset", innerPath + "/cut\xe2\x99" ".kvpreset",
                              innerPath + "/surrogate\xed\xa0\x80" ".kvpreset", innerPath + "/sub/low\xed\xbf\xbf" ".kvpreset" })
    {
        // O_EXCL creates each file fresh under its raw byte name. The assert fails if the name
        // already exists or cannot be made.
        const int fd = ::open (name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE (fd, 0);
        ::close (fd);
    }
    // Folders with such raw names. The preset made inside "Lead…" must be left out along with its
    // folder.
    ASSERT_EQ (::mkdir ((innerPath + "/" + dot + dot).c_str(), 0755), 0);
    ASSERT_EQ (::mkdir ((innerPath + "/Bass" + slash + dot + dot).c_str(), 0755), 0);
    ASSERT_EQ (::mkdir ((innerPath + "/Lead\xed\xa0\x80").c_str(), 0755), 0);
    const int inLead = ::open ((innerPath + "/Lead\xed\xa0\x80/y.kvpreset").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE (inLead, 0);
    ::close (inLead);
    // The outside file's modification time is noted, to show later that the scan left it
    // untouched.
    const auto outsideBefore = outside.getLastModificationTime();

    const auto scan = KvPresetFolderScan::scan (inner);
    EXPECT_TRUE (scan.complete);
    // Only the well-formed folders "Bass" and "sub" remain, each with its one real preset.
    EXPECT_EQ (relativeFolders (scan, inner), list ({ "Bass", "sub" }));
    EXPECT_EQ (namesOf (scan.rootPresets), list ({ "good.kvpreset" }));
    ASSERT_EQ (scan.folders.size(), 2);
    EXPECT_EQ (namesOf (scan.folders[0].presets), list ({ "x.kvpreset" }));
    EXPECT_EQ (namesOf (scan.folders[1].presets), list ({ "z.kvpreset" }));

    // Every listed preset lies inside the scanned folder.
    for (const auto& folder : scan.folders)
        for (const auto& preset : folder.presets)
            EXPECT_TRUE (preset.isAChildOf (inner)) << preset.getFullPathName();
    for (const auto& preset : scan.rootPresets)
        EXPECT_TRUE (preset.isAChildOf (inner)) << preset.getFullPathName();

    // The outside file keeps its text and its modification time.
    EXPECT_EQ (outside.loadFileAsString(), "outside");
    EXPECT_EQ (outside.getLastModificationTime(), outsideBefore);
}
