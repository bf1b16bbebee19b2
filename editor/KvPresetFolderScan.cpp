#include "KvPresetFolderScan.h"
#include "KvPresetFile.h"
#include "KvUtf8Name.h"
#include <algorithm>
#include <cstring>
#include <set>
#include <dirent.h>
#include <sys/stat.h>

namespace
{
    using FolderIdentity = std::pair<dev_t, ino_t>;

    bool identify (const juce::File& folder, FolderIdentity& identity)
    {
        struct stat info;
        if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
            return false;

        identity = { info.st_dev, info.st_ino };
        return true;
    }

    struct PathOrder
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return KvPresetFolderScan::comparePaths (a, b);
        }
    };

    struct PendingFolder
    {
        juce::File folder;
        int depth;
    };

    struct OpenFolder
    {
        explicit OpenFolder (const juce::File& f) : handle (::opendir (f.getFullPathName().toRawUTF8())) {}
        ~OpenFolder() { if (handle != nullptr) ::closedir (handle); }

        DIR* handle;
        JUCE_DECLARE_NON_COPYABLE (OpenFolder)
    };

    /** A name in the folder, as the kernel finds it: JUCE's constructor would fold a ".." in the
        folder's stored path as text. */
    juce::File childOf (const juce::String& folderPath, const juce::String& name)
    {
        return juce::File::createFileWithoutCheckingPath ((folderPath == "/" ? juce::String() : folderPath) + "/" + name);
    }

    enum class EntryKind { folder, regularFile, other };

    /** The entry's type as the folder tells it; only links and file systems that do not say
        cost a stat (which follows the link). */
    EntryKind kindOf (const dirent& entry, const juce::File& file)
    {
        switch (entry.d_type)
        {
            case DT_DIR: return EntryKind::folder;
            case DT_REG: return EntryKind::regularFile;
            case DT_LNK:
            case DT_UNKNOWN: break;
            default: return EntryKind::other;
        }

        struct stat info;
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return EntryKind::other;

        return S_ISDIR (info.st_mode) ? EntryKind::folder
             : S_ISREG (info.st_mode) ? EntryKind::regularFile
                                      : EntryKind::other;
    }

    /** Names read in one folder of which only the first few by name can ever be used (presets
        listed, folders entered): the rest are dropped as they come (counted), so that a folder
        of any size costs memory for twice that many names at most. Within one folder, comparing
        names without regard to case orders them as their full paths are ordered. */
    class FirstNames
    {
    public:
        explicit FirstNames (int howMany) : keep ((size_t) juce::jmax (0, howMany)) {}

        void add (juce::String name)
        {
            names.push_back (std::move (name));
            if (names.size() >= 2 * keep + 1)
                trim();
        }

        /** The kept names in order; the number left out is added to leftOut. */
        std::vector<juce::String> take (int& leftOut)
        {
            trim();
            std::sort (names.begin(), names.end(), before);
            leftOut += dropped;
            return std::move (names);
        }

    private:
        static bool before (const juce::String& a, const juce::String& b)    { return a.compareIgnoreCase (b) < 0; }

        void trim()
        {
            if (names.size() <= keep)
                return;

            std::nth_element (names.begin(), names.begin() + (std::ptrdiff_t) keep, names.end(), before);
            dropped += (int) (names.size() - keep);
            names.resize (keep);
        }

        size_t keep;
        std::vector<juce::String> names;
        int dropped = 0;
    };

    /** Lists only the first maxPresets presets in menu order; a folder whose presets are all
        left out goes too, so that it does not look empty. */
    void keepFirstPresets (KvPresetFolderScan& result, int maxPresets)
    {
        int room = juce::jmax (0, maxPresets);

        auto cut = [&] (juce::Array<juce::File>& presets)
        {
            const int kept = juce::jmin (room, presets.size());
            result.presetsLeftOut += presets.size() - kept;
            presets.removeRange (kept, presets.size() - kept);
            room -= kept;
        };

        juce::Array<KvPresetFolderScan::Folder> listed;

        for (auto& folder : result.folders)
        {
            const bool hadPresets = ! folder.presets.isEmpty();
            cut (folder.presets);

            if (! hadPresets || ! folder.presets.isEmpty())
                listed.add (std::move (folder));
        }

        result.folders = std::move (listed);
        cut (result.rootPresets);
    }
}

int KvPresetFolderScan::comparePaths (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().compareIgnoreCase (b.getFullPathName());
}

void KvPresetFolderScan::sortByPath (juce::Array<juce::File>& files)
{
    PathOrder order;
    files.sort (order, true);
}

KvPresetFolderScan KvPresetFolderScan::scan (const juce::File& presetFolder, Limits limits)
{
    KvPresetFolderScan result;
    result.limits = limits;

    std::set<FolderIdentity> entered;
    FolderIdentity rootIdentity;
    if (presetFolder == juce::File() || ! identify (presetFolder, rootIdentity))
        return result;

    entered.insert (rootIdentity);

    // Breadth first: a folder is listed under its shallowest name when links lead to it twice.
    std::vector<PendingFolder> queue { { presetFolder, 0 } };
    bool stopped = false;

    for (size_t next = 0; next < queue.size() && ! stopped; ++next)
    {
        const auto current = queue[next];
        const bool isRoot = current.depth == 0;
        FirstNames presetNames (limits.maxPresets);
        // Of the folders inside, only as many as may still be entered, by name.
        FirstNames subFolderNames (juce::jmax (0, limits.maxFolders - (int) queue.size()));

        OpenFolder listing (current.folder);
        const auto folderPath = current.folder.getFullPathName();

        while (const auto* entry = listing.handle != nullptr ? ::readdir (listing.handle) : nullptr)
        {
            if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
                continue;

            if (++result.entriesRead > limits.maxEntries)
            {
                stopped = result.walkStopped = result.entryLimitReached = true;
                break;
            }

            // Decoded by JUCE, an overlong "." or "/" would make the name a path out of the folder.
            if (! KvUtf8Name::isValid (entry->d_name))
                continue;

            const auto name = juce::String::fromUTF8 (entry->d_name);

            const bool hidden = name.startsWithChar ('.');
            const bool presetName = KvPresetFile::hasPresetExtension (name);

            // Only folders and preset files matter; most entries are known by name and type alone.
            if (! presetName && (hidden || entry->d_type == DT_REG))
                continue;

            // A preset file the folder calls one needs no further look; a name is all it costs.
            if (presetName && entry->d_type == DT_REG)
            {
                if (! (isRoot && hidden))
                    presetNames.add (name);
                continue;
            }

            if ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) && ++result.lookups > limits.maxLookups)
            {
                stopped = result.walkStopped = result.lookupLimitReached = true;
                break;
            }

            const auto file = childOf (folderPath, name);
            const auto kind = kindOf (*entry, file);

            if (kind == EntryKind::folder)
            {
                if (! hidden)
                    subFolderNames.add (name);
            }
            else if (kind == EntryKind::regularFile && presetName && ! (isRoot && hidden))
            {
                presetNames.add (name);
            }
        }

        juce::Array<juce::File> presets;
        for (const auto& name : presetNames.take (result.presetsLeftOut))
            presets.add (childOf (folderPath, name));

        if (isRoot)
            result.rootPresets = presets;
        else
            result.folders.add ({ current.folder, presets });

        int foldersLeftOut = 0;
        const auto subFolders = subFolderNames.take (foldersLeftOut);
        if (foldersLeftOut > 0)
            result.walkStopped = result.folderLimitReached = true;

        for (const auto& subName : subFolders)
        {
            const auto sub = childOf (folderPath, subName);
            FolderIdentity identity;
            if (! identify (sub, identity) || ! entered.insert (identity).second)
                continue;

            if (current.depth + 1 > limits.maxDepth)
            {
                result.walkStopped = result.depthLimitReached = true;
                continue;
            }

            queue.push_back ({ sub, current.depth + 1 });
        }
    }

    std::stable_sort (result.folders.begin(), result.folders.end(), [] (const Folder& a, const Folder& b)
    {
        return comparePaths (a.folder, b.folder) < 0;
    });

    keepFirstPresets (result, limits.maxPresets);
    result.complete = ! result.walkStopped && result.presetsLeftOut == 0;
    return result;
}
