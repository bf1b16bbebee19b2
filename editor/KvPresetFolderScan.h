#pragma once

#include <juce_core/juce_core.h>

/**
    What the preset folder holds: every visible folder below it with the preset files directly
    inside it, and the visible preset files of the folder itself, each list in preset order.

    The walk is bounded so that opening the preset menu or stepping through presets never holds
    the message thread for long, whatever the folder holds: folders deeper than maxDepth are not
    entered and the walk stops after maxEntries directory entries; each entry costs one directory
    read, and a stat only when it is a link. Of the presets found, the first maxPresets in menu
    order (the folders' presets folder by folder, then the preset folder's own) are listed, and a
    folder whose presets were all left out is not listed. Links are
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
        int maxEntries = 20000;
        int maxPresets = 4096;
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

    juce::Array<Folder> folders;          // the folders below, in preset order
    juce::Array<juce::File> rootPresets;  // the preset folder's own presets, in preset order
    int entriesRead = 0;
    int presetsLeftOut = 0;               // presets found after the first maxPresets: not listed
    bool walkStopped = false;             // the depth or entry limit left folders or entries unread
    bool complete = true;                 // false when a limit left anything out
};
