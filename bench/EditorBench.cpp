// The whole plug-in window: opening it (editor construction and the first full paint at the
// default size), closing it, painting it whole at twice the default size and at the largest size
// (the longest single message the window gives the message thread), and the memory one open
// window holds. Runs headless; the settings file goes to a temporary folder.

#include "editor/KvzentraAudioProcessorEditor.h"
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace
{
    constexpr int defaultWidth = 1126, defaultHeight = 432;

    std::unique_ptr<KvzentraAudioProcessorEditor> openWindow (KvzentraAudioProcessor& processor, int width, int height)
    {
        processor.windowWidth = width;
        processor.windowHeight = height;
        return std::make_unique<KvzentraAudioProcessorEditor> (processor);
    }

    void paintWhole (juce::Component& window, juce::Image& image)
    {
        juce::Graphics g (image);
        window.paintEntireComponent (g, false);
    }

    void closeWindow (KvzentraAudioProcessor& processor, std::unique_ptr<KvzentraAudioProcessorEditor>& editor)
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Small blocks from the heap plus the large ones malloc maps on their own.
    size_t heapInUse()   { const auto m = mallinfo2(); return m.uordblks + m.hblkhd; }

    void openWindowBench (benchmark::State& state)
    {
        KvzentraAudioProcessor processor;
        juce::Image image (juce::Image::ARGB, defaultWidth, defaultHeight, true);
        double bytes = 0.0;

        for (auto _ : state)
        {
            const auto before = heapInUse();
            auto editor = openWindow (processor, defaultWidth, defaultHeight);
            paintWhole (*editor, image);
            state.PauseTiming();
            bytes += (double) (heapInUse() - before);
            closeWindow (processor, editor);
            state.ResumeTiming();
        }

        state.counters["MB per window"] = bytes / (double) state.iterations() / (1024.0 * 1024.0);
    }

    void closeWindowBench (benchmark::State& state)
    {
        KvzentraAudioProcessor processor;
        juce::Image image (juce::Image::ARGB, defaultWidth, defaultHeight, true);

        for (auto _ : state)
        {
            state.PauseTiming();
            auto editor = openWindow (processor, defaultWidth, defaultHeight);
            paintWhole (*editor, image);
            state.ResumeTiming();
            closeWindow (processor, editor);
        }
    }

    void fullRepaintBench (benchmark::State& state)
    {
        const int width = (int) state.range (0), height = (int) state.range (1);
        KvzentraAudioProcessor processor;
        auto editor = openWindow (processor, width, height);
        juce::Image image (juce::Image::ARGB, width, height, true);
        paintWhole (*editor, image);

        for (auto _ : state)
            paintWhole (*editor, image);

        closeWindow (processor, editor);
    }
}

BENCHMARK (openWindowBench)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (closeWindowBench)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (fullRepaintBench)->Unit (benchmark::kMillisecond)->Args ({ 1126, 432 })->Args ({ 2252, 864 })
                                                                   ->Args ({ 6260, 2400 });

int main (int argc, char** argv)
{
    // Processors read and write the settings file: keep it away from the user's.
    const auto home = juce::File::createTempFile ("kvzentra-bench");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", home.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        benchmark::Initialize (&argc, argv);
        if (! benchmark::ReportUnrecognizedArguments (argc, argv))
            benchmark::RunSpecifiedBenchmarks();
        else
            result = 1;
        benchmark::Shutdown();
    }

    home.deleteRecursively();
    return result;
}
