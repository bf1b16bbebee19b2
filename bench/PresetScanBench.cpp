// Reading the preset folder for the preset menu, as the message thread does each time the menu
// or an arrow needs it: a flat folder of N presets made in shuffled order, a tree of folders,
// and a folder of links to presets. Files live in a temporary folder made once per size.

#include "editor/KvPresetFolderScan.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <unistd.h>

namespace
{
    enum class Layout { flat, folders, links };

    /** Made on first use and removed at exit. */
    juce::File folderOf (Layout layout, int count)
    {
        struct Made
        {
            ~Made() { for (auto& [key, f] : folders) f.deleteRecursively(); }
            std::map<std::pair<int, int>, juce::File> folders;
        };
        static Made made;

        auto& folder = made.folders[{ (int) layout, count }];
        if (folder != juce::File())
            return folder;

        folder = juce::File::createTempFile ("kvz-scan-bench");
        folder.createDirectory();

        std::vector<int> order ((size_t) count);
        std::iota (order.begin(), order.end(), 0);
        std::shuffle (order.begin(), order.end(), std::mt19937 (7));

        const auto targets = folder.getChildFile ("targets");
        if (layout == Layout::links)
            targets.createDirectory();

        for (int i : order)
        {
            const auto name = "p" + juce::String (i).paddedLeft ('0', 6) + ".kvpreset";
            const auto path = layout == Layout::flat    ? folder.getChildFile (name)
                            : layout == Layout::folders ? folder.getChildFile ("f" + juce::String (i).paddedLeft ('0', 6)).getChildFile (name)
                                                        : targets.getChildFile (name);
            path.getParentDirectory().createDirectory();
            if (auto* f = std::fopen (path.getFullPathName().toRawUTF8(), "w")) std::fclose (f);

            if (layout == Layout::links)
                ::symlink (path.getFullPathName().toRawUTF8(), folder.getChildFile (name).getFullPathName().toRawUTF8());
        }

        return folder;
    }

    void scanPresetFolder (benchmark::State& state, Layout layout)
    {
        const auto folder = folderOf (layout, (int) state.range (0));
        KvPresetFolderScan scan;
        for (auto _ : state)
        {
            scan = KvPresetFolderScan::scan (folder);
            benchmark::DoNotOptimize (scan.rootPresets.size());
        }

        state.counters["entriesRead"] = scan.entriesRead;
        state.counters["listed"] = scan.rootPresets.size();
        state.counters["complete"] = scan.complete ? 1 : 0;
    }
}

BENCHMARK_CAPTURE (scanPresetFolder, flat, Layout::flat)->Arg (4096)->Arg (30000)->Arg (100000)->Arg (120000)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (scanPresetFolder, folders, Layout::folders)->Arg (4096)->Arg (30000)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (scanPresetFolder, links, Layout::links)->Arg (4096)->Arg (30000)->Arg (100000)->Unit (benchmark::kMillisecond);
