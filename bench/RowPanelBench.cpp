// The row panel of the window as the editor will build it: what building it costs, what
// painting it whole costs, what ten idle seconds of its timers cost, and one panel base with
// its own set of looks (the panel holds about 150 of them).

#include "KvzentraAudioProcessor.h"
#include "unit/GuiStepTestSupport.h"
#include "gui/KvZENTRA_Row1PanelMain.h"
#include "lookandfeel/KVZENTRA_CustomLookAndFeel.h"
#include <benchmark/benchmark.h>

namespace
{
    constexpr int panelWidth = 1116, panelHeight = 250;

    /** A processor, the editor's default look and the listeners the editor will be. */
    struct WindowSetting
    {
        WindowSetting()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
            look.setDefaultSansSerifTypefaceName ("Robot Bold");
        }

        ~WindowSetting()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        std::unique_ptr<KvZENTRA_Row1PanelMain> buildPanel()
        {
            return std::make_unique<KvZENTRA_Row1PanelMain> (*processor.valueTreeState, &sliders, &buttons,
                                                             &processor.knobRangeSetting, &processor.baseMidiNote, &processor.engine->currentSteps[0],
                                                             guiWidth, juce::Value (processor.rootNoteValue),
                                                             juce::Value (processor.scaleValue));
        }

        struct : juce::Slider::Listener { void sliderValueChanged (juce::Slider*) override {} } sliders;
        struct : juce::Button::Listener { void buttonClicked (juce::Button*) override {} } buttons;

        juce::ScopedJuceInitialiser_GUI juce;
        KvzentraAudioProcessor processor;
        KVZENTRA_CustomLookAndFeel look;
        juce::Value guiWidth { 1252.0 };
    };

    void buildRowPanel (benchmark::State& state)
    {
        WindowSetting window;

        for (auto _ : state)
        {
            auto panel = window.buildPanel();
            panel->setSize (panelWidth, panelHeight);
            benchmark::DoNotOptimize (panel.get());
        }
    }

    void paintRowPanel (benchmark::State& state)
    {
        WindowSetting window;
        auto panel = window.buildPanel();
        panel->setSize (panelWidth, panelHeight);
        juce::Image image (juce::Image::RGB, panelWidth, panelHeight, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            panel->paintEntireComponent (g, false);
            benchmark::DoNotOptimize (image.getPixelAt (500, 100));
        }
    }

    /** Ten seconds of every running timer of the panel with the transport playing one step,
        each at its own interval, with the updates they trigger delivered. */
    void idleTenSeconds (benchmark::State& state)
    {
        WindowSetting window;
        auto panel = window.buildPanel();
        panel->setSize (panelWidth, panelHeight);
        window.processor.engine->currentSteps[0].store (3);

        std::vector<KvZENTRA_GuiCommon*> timed { panel.get() };
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* g = dynamic_cast<KvZENTRA_GuiCommon*> (child))
                    timed.push_back (g);
                collect (*child);
            }
        };
        collect (*panel);

        // The first ticks show the step and the values; after them nothing changes.
        panel->setVisible (true);
        auto runTenSeconds = [&]
        {
            for (int t = 1; t <= 10000; ++t)
                for (auto* c : timed)
                    if (c->isTimerRunning() && t % c->getTimerInterval() == 0)
                    {
                        c->timerCallback();
                        c->handleUpdateNowIfNeeded();
                    }
        };
        runTenSeconds();

        kvz::steptest::ScopedRepaintCounter repaints (*panel);
        for (auto _ : state)
            runTenSeconds();
        state.counters["repaints"] = repaints.count();
    }

    void panelBase (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;

        for (auto _ : state)
        {
            KvZENTRA_GuiCommon panel;
            benchmark::DoNotOptimize (&panel);
        }
    }
}

BENCHMARK (buildRowPanel)->Unit (benchmark::kMillisecond);
BENCHMARK (paintRowPanel)->Unit (benchmark::kMillisecond);
BENCHMARK (idleTenSeconds)->Unit (benchmark::kMillisecond);
BENCHMARK (panelBase)->Unit (benchmark::kMicrosecond);
