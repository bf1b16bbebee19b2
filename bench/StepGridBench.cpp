// The step grid of the window: building it (16 columns, 129 panels with their own looks),
// painting it whole at the size it has in the default window (885 x 238) and at 2x, and ten
// seconds of its timers while the row stands on one step, with the repaints they ask for.

#include "unit/GuiStepTestSupport.h"
#include "gui/KvZENTRA_GuiElement_Row1Unit.h"
#include "lookandfeel/KVZENTRA_CustomLookAndFeel.h"
#include <benchmark/benchmark.h>

namespace
{
    constexpr int gridWidth = 885, gridHeight = 238;

    /** What the row panel hands the grid, and the window's default look for the fonts. */
    struct GridSetting
    {
        GridSetting()  { juce::LookAndFeel::setDefaultLookAndFeel (&windowLook); }
        ~GridSetting() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        std::unique_ptr<KvZENTRA_GuiElement_Row1Unit> makeGrid()
        {
            auto grid = std::make_unique<KvZENTRA_GuiElement_Row1Unit> (&processor.engine->currentSteps[0], *processor.valueTreeState,
                                                                         nullptr, &processor.knobRangeSetting, &processor.baseMidiNote, guiWidth,
                                                                         processor.rootNoteValue, processor.scaleValue);
            grid->setBounds (0, 0, gridWidth, gridHeight);
            return grid;
        }

        KVZENTRA_CustomLookAndFeel windowLook;
        KvzentraAudioProcessor processor;
        juce::Value guiWidth { 1126.0 };
    };

    void buildStepGrid (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        GridSetting setting;

        for (auto _ : state)
        {
            auto grid = setting.makeGrid();
            benchmark::DoNotOptimize (grid.get());
            state.PauseTiming();
            grid.reset();
            state.ResumeTiming();
        }
    }

    void paintStepGrid (benchmark::State& state)
    {
        const auto scale = (int) state.range (0);
        juce::ScopedJuceInitialiser_GUI juce;
        GridSetting setting;
        auto grid = setting.makeGrid();
        kvz::guitest::pumpMessages();

        juce::Image image (juce::Image::RGB, gridWidth * scale, gridHeight * scale, true);
        for (auto _ : state)
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            grid->paintEntireComponent (g, false);
            benchmark::DoNotOptimize (image.getPixelAt (1, 1));
        }
    }

    void idleStepGridTimers (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        GridSetting setting;
        auto grid = setting.makeGrid();
        grid->setVisible (true);
        setting.processor.engine->currentSteps[0].store (5);
        grid->timerCallback();
        for (auto* column : grid->stepColumns)
            column->knobUnit->timerCallback();   // the first tick fills the note names
        kvz::guitest::pumpMessages();

        kvz::steptest::ScopedRepaintCounter repaints (*grid);
        for (auto _ : state)
        {
            for (int ms = 0; ms < 10000; ++ms)
            {
                if (ms % KvZENTRA_GuiElement_Row1Unit::timerIntervalMs == 0)
                    grid->timerCallback();
                if (ms % KvZENTRA_GuiElement_KnobUnit::timerIntervalMs == 0)
                    for (auto* column : grid->stepColumns)
                        column->knobUnit->timerCallback();
            }
            kvz::guitest::pumpMessages();
        }
        state.counters["repaints"] = repaints.count();
    }
}

BENCHMARK (buildStepGrid)->Unit (benchmark::kMillisecond);
BENCHMARK (paintStepGrid)->Arg (1)->Arg (2)->ArgName ("scale")->Unit (benchmark::kMillisecond);
BENCHMARK (idleStepGridTimers)->Unit (benchmark::kMicrosecond);
