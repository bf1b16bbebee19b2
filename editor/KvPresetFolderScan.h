#pragma once

#include <juce_core/juce_core.h>

/**
    What the preset folder holds: every visible folder below it with the preset files directly
    inside it, and the visible preset files of the folder itself, each list in preset order.

    The walk is bounded so that opening the preset menu or stepping through presets never holds
    the message thread for long, whatever the folder holds. A directory entry known by its name
    and type costs little, so many are read (maxEntries); what costs more is bounded lower: the
    folders entered (maxFolders, the first by name at each level), the links and entries of
    unknown type that need a stat (maxLookups), and the depth (maxDepth). Of each folder's presets
    only the first maxPresets by name are kept while reading, so the ones listed are the first in
    menu order of all that were read (the folders' presets folder by folder, then the preset
    folder's own); a folder whose presets were all left out is not listed. A name that is not
    valid UTF-8 (an overlong form, an encoded surrogate, a cut sequence) is left out: JUCE would
    read the character an overlong form spells, and a path would fold the ".", ".." and "/"
    spelled so. Links are
    followed, but every folder is entered once only, known by its device and inode (JUCE's
    File::FollowSymlinks::noCycles compares one level of a link with the paths as spelled: behind a
    chain of links, or in a preset folder reached through a link, it lists the same folders again
    under ever longer paths up to the kernel's link limit, exponentially often with two such links).
*/
struct KvPresetFolderScan
{
    struct Limits
    {
        int maxDepth = 8;
        int maxEntries = 100000;
        int maxPresets = 4096;
        int maxFolders = 4096;     // the preset folder included
        int maxLookups = 20000;
    };

    struct Folder
    {
        juce::File folder;
        juce::Array<juce::File> presets;
    };

    /** Reads the folder; a path that is not an existing folder gives an empty result. */
    static KvPresetFolderScan scan (const juce::File& presetFolder, Limits limits);
    static KvPresetFolderScan scan (const juce::File& presetFolder) { return scan (presetFolder, Limits()); }

    /** Preset order: by full path, each character compared in upper case (compareIgnoreCase),
        so "Bass-Deep" < "Bass/Deep" < "Bass2" < "Bass_Deep" and "a" < "B" on every system. */
    static int comparePaths (const juce::File& a, const juce::File& b);
    static void sortByPath (juce::Array<juce::File>& files);

    Limits limits;                        // the bounds this listing was read with
    juce::Array<Folder> folders;          // the folders below, in preset order
    juce::Array<juce::File> rootPresets;  // the preset folder's own presets, in preset order
    int entriesRead = 0;
    int lookups = 0;                      // entries that needed a stat to tell what they are
    int presetsLeftOut = 0;               // presets found after the first maxPresets: not listed
    bool walkStopped = false;             // a limit below left folders or entries unread
    bool entryLimitReached = false;       // the walk stopped after maxEntries entries
    bool lookupLimitReached = false;      // the walk stopped after maxLookups lookups
    bool folderLimitReached = false;      // folders past the first maxFolders were not entered
    bool depthLimitReached = false;       // folders deeper than maxDepth were not entered
    bool complete = true;                 // false when a limit left anything out
};
