// Parameters whose raw value is used as a whole number (an index, a count, a switch) give back
// every whole value they were set to, whichever way the normalised value reached them.

#include "StateTestHelpers.h"
#include <gtest/gtest.h>

using namespace kvz::test;

namespace
{
    /** A parameter meant to hold whole values 0..highest, and what its value k must become. */
    struct WholeParameter
    {
        juce::String id;
        int highest;
        std::function<int (KvzentraAudioProcessor&)> observed;
        std::function<int (int)> expected;
    };

    int same (int k) { return k; }

    std::vector<WholeParameter> wholeParameters()
    {
        auto order = [] (KvzentraAudioProcessor& p) -> StepOrder& { return *p.engine->stepOrders[0]; };
        auto settings = [] (KvzentraAudioProcessor& p) -> RowSettings& { return p.engine->stepData->rowSettings; };

        std::vector<WholeParameter> list {
            { "zentra_row1_seqdir", 6, [=] (auto& p) { return order (p).getRequestedMode(); }, same },
            { "zentra_row1_seqspd", 11, [] (auto& p) { return p.engine->rowClocks[0]->getRequestedSpeed(); }, same },
            { "zentra_row1_seqstepsize", 14, [=] (auto& p) { return order (p).getRequestedLength(); }, [] (int k) { return k + 2; } },
            { "zentra_row1_seqstartstep", 15, [=] (auto& p) { return order (p).getRequestedStartStep(); }, same },
            { "zentra_row1_root", 12, [=] (auto& p) { return settings (p).root.load(); }, same },
            { "zentra_row1_scale", 22, [] (auto& p) { return p.engine->stepData->scaleMap.getScaleIndex(); }, same },
            { "zentra_row1_knobrange", 4, [] (auto& p) { return p.knobRangeSetting.load(); }, [] (int k) { return k + 1; } },
            { "zentra_row1_knobrange", 4, [=] (auto& p) { return (int) settings (p).knobRangeSemitones.load(); },
              [] (int k) { return k == 0 ? 12 : 12 + 12 * k; } },
            { "zentra_row1_goct", 4, [=] (auto& p) { return settings (p).globalOctaveSemitones.load(); }, [] (int k) { return 12 * k - 24; } },
            { "zentra_row1_tp", 24, [=] (auto& p) { return settings (p).transposeSemitones.load(); }, [] (int k) { return k - 12; } },
            { "zentra_midi_midich", 15, [] (auto& p) { return p.engine->midiChannel.load(); }, [] (int k) { return k + 1; } },
            { "zentra_midimute", 1, [] (auto& p) { return p.engine->midiMuted.load() ? 1 : 0; }, same },
            { "zentra_midichlock", 1, [] (auto& p) { return p.midiChannelLocked.load() ? 1 : 0; }, same },
        };

        // A step's octave is kept in semitones and only truncated with the note it makes; its
        // tie and mute are switches.
        for (int step : { 1, 7, 16 })
        {
            list.push_back ({ ParameterTable::stepParameterID (step, StepKind::oct), 4,
                              [step] (auto& p) { return (int) std::lround (p.engine->stepData->getStepValue (StepKind::oct, step - 1) * 1000.0f); },
                              [] (int k) { return (12 * k - 24) * 1000; } });
            for (int kind : { (int) StepKind::tie, (int) StepKind::mute })
                list.push_back ({ ParameterTable::stepParameterID (step, kind), 1,
                                  [step, kind] (auto& p) { return p.engine->stepData->getStepValue (kind, step - 1) > 0.0f ? 1 : 0; }, same });
        }

        return list;
    }

    int indexOf (KvzentraAudioProcessor& p, const juce::String& id)
    {
        return p.parameterIDs.indexOf (id);
    }

    /** The normalised forms a whole value k of 0..highest arrives in: what a host computes in
        double and hands over as float, the same in float, and the parameter's own conversion. */
    std::vector<float> normalisedForms (juce::RangedAudioParameter& param, int k, int highest)
    {
        return { (float) ((double) k / (double) highest), (float) k / (float) highest, param.convertTo0to1 ((float) k) };
    }
}

TEST (ParameterWholeValues, HostAndProcessorWritesGiveBackEveryWholeValue)
{
    kvz::host::PluginHost host;
    auto& p = kv (host);

    for (const auto& w : wholeParameters())
    {
        auto* param = p.valueTreeState->getParameter (w.id);
        ASSERT_NE (param, nullptr) << w.id;
        const int index = indexOf (p, w.id);
        ASSERT_GE (index, 0) << w.id;

        for (int k = 0; k <= w.highest; ++k)
        {
            for (float normalised : normalisedForms (*param, k, w.highest))
            {
                // Away first, so that the write is a change and reaches the routing.
                param->setValueNotifyingHost (k == 0 ? 1.0f : 0.0f);
                param->setValueNotifyingHost (normalised);
                EXPECT_EQ (w.observed (p), w.expected (k)) << w.id << " = " << k << " from the host as " << normalised;

                KvParamBase::setParameterValue (p.valueTreeState.get(), p.parameterIDs.begin(), index, k == 0 ? 1.0f : 0.0f);
                KvParamBase::setParameterValue (p.valueTreeState.get(), p.parameterIDs.begin(), index, normalised);
                EXPECT_EQ (w.observed (p), w.expected (k)) << w.id << " = " << k << " set by the processor as " << normalised;
            }
        }
    }
}

TEST (ParameterWholeValues, StateSaveAndRestoreGiveBackEveryWholeValue)
{
    kvz::host::PluginHost source, target;
    auto& from = kv (source);
    auto& to = kv (target);

    // Unlocked, so that every restore may set the output channel.
    setRaw (from, "zentra_midichlock", 0.0f);
    setState (to, getState (from));
    ASSERT_FALSE (to.midiChannelLocked.load());

    for (const auto& w : wholeParameters())
    {
        if (w.id == "zentra_midichlock")
            continue;   // taken from the first restored state only

        auto* param = from.valueTreeState->getParameter (w.id);
        for (int k = 0; k <= w.highest; ++k)
        {
            for (float normalised : normalisedForms (*param, k, w.highest))
            {
                param->setValueNotifyingHost (normalised);
                setRaw (to, w.id, k == 0 ? 1.0f : 0.0f);
                setState (to, getState (from));
                EXPECT_EQ (w.observed (to), w.expected (k)) << w.id << " = " << k << " restored from " << normalised;
            }
        }
    }
}
