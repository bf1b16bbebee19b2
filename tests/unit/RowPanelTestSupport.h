#pragma once

#include "GuiRowTestSupport.h"
#include "gui/KvZENTRA_Row1PanelMain.h"

namespace kvz::rowtest
{
    /** A processor and a row panel built on it as the main window will build it, with the
        editor's listeners stood in for. */
    struct RowPanelHarness
    {
        kvz::guitest::ProcessorFixture f;
        RecordingButtonListener buttons;
        SetAllEditorStandIn sliders { f };
        juce::Value guiWidth { 1252.0 };
        std::unique_ptr<KvZENTRA_Row1PanelMain> panel { build() };

        std::unique_ptr<KvZENTRA_Row1PanelMain> build()
        {
            auto& p = f.processor;
            return std::make_unique<KvZENTRA_Row1PanelMain> (f.tree(), &sliders, &buttons, &p.knobRangeSetting, &p.baseMidiNote,
                                                             &p.engine->currentSteps[0], guiWidth,
                                                             juce::Value (p.rootNoteValue), juce::Value (p.scaleValue));
        }

        /** Publishes row 1's playing step as the audio thread does. */
        void steps (int step)   { f.processor.engine->currentSteps[0].store (step); }

        /**
            Runs every running timer of the panel's tree for the given time in 1 ms steps, each
            at its own interval, and delivers the asynchronous updates they trigger, as the
            message loop would. Returns the number of timer callbacks made.
        */
        int runTimersFor (int milliseconds)
        {
            auto timed = findAll<KvZENTRA_GuiCommon> (*panel);
            timed.push_back (panel.get());
            int callbacks = 0;

            for (int t = 1; t <= milliseconds; ++t)
            {
                ++elapsed;

                for (auto* c : timed)
                    if (c->isTimerRunning() && elapsed % c->getTimerInterval() == 0)
                    {
                        c->timerCallback();
                        ++callbacks;
                    }

                for (auto* c : timed)
                    c->handleUpdateNowIfNeeded();
            }

            kvz::guitest::pumpMessages();
            return callbacks;
        }

        int elapsed = 0;
    };
}
