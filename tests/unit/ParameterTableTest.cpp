/*
 * Checks the processor's parameter table as a host sees it: the count, order, IDs and names at
 * sampled positions, the defaults, how KvParamBase::setParameterValue fits a normalised value into
 * each parameter's range, and whether each parameter's text reads back as the value it plays. Each
 * test builds its own PluginHost. kv() casts that host's processor to KvzentraAudioProcessor,
 * which gives the tests valueTreeState, parameterIDs and parameterTable. The index-based helpers
 * take the value tree state and the start of parameterIDs, so an index picks an ID by its position
 * in that list.
 */
#include "PluginHost.h"
#include "KvzentraAudioProcessor.h"
#include <gtest/gtest.h>

namespace
{
    KvzentraAudioProcessor& kv (kvz::host::PluginHost& host)
    {
        // The cast is to a reference, so a processor of any other type throws std::bad_cast and
        // does not yield null.
        return dynamic_cast<KvzentraAudioProcessor&> (host.getProcessor());
    }
}

TEST (ParameterTable, HostSeesTheTableInOrder)
{
    kvz::host::PluginHost host;
    auto& params = host.getProcessor().getParameters();
    // Both the sampled rows below and the count of distinct IDs at the end rely on exactly 130
    // entries.
    ASSERT_EQ (params.size(), 130);

    struct Row { int index; const char* id; const char* name; };
    // Step 1's pitch sits at 3 and step 2's at 10, so each step spans seven indexes: step 16
    // begins at 3 + 15 × 7 = 108, and its mute, at offset 6, lands on 114.
    const Row rows[] = {
        { 0, "dummy1", "Dummy1" },
        { 1, "mainmode_zentra", "Dummy2" },
        { 3, "zentra_row1_step1note", "SEQ1 Pitch01" },
        { 4, "zentra_row1_step1oct", "SEQ1 Oct01" },
        { 10, "zentra_row1_step2note", "SEQ1 Pitch02" },
        { 114, "zentra_row1_step16mute", "SEQ1 Mute16" },
        { 115, "zentra_row1_seqdir", "SEQ1 Direction" },
        { 126, "zentra_midi_miditransp", "Midi Transp On/Off" },
        { 129, "zentra_midichlock", "Midi CH Lock" },
    };

    for (auto& row : rows)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[row.index]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, row.id) << row.index;
        // getName (100) allows up to 100 characters, more than any sampled name, so the whole name
        // is compared.
        EXPECT_EQ (p->getName (100), row.name) << row.index;
    }

    juce::StringArray ids;
    for (auto* p : params)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        EXPECT_EQ (ranged->getLabel(), ranged->getName (100));
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_TRUE (ranged->paramID.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789_")) << ranged->paramID;
        // addIfNotAlreadyThere skips repeats, so a final count of 130 means that no ID occurs
        // twice.
        ids.addIfNotAlreadyThere (ranged->paramID);
    }
    EXPECT_EQ (ids.size(), 130);
}

TEST (ParameterTable, DefaultsByIndex)
{
    kvz::host::PluginHost host;
    auto& p = kv (host);
    // def reads a default by table position, not by ID.
    auto def = [&p] (int i) { return KvParamBase::getParameterDefault (p.valueTreeState.get(), p.parameterIDs.begin(), i); };

    EXPECT_FLOAT_EQ (def (4), 0.5f);
    // With the 0..11 speed range seen in the next test, 1/11 normalised is raw 1.
    EXPECT_FLOAT_EQ (def (116), 1.0f / 11.0f);
    EXPECT_FLOAT_EQ (def (117), 1.0f);
    EXPECT_FLOAT_EQ (def (122), 0.5f);
    EXPECT_FLOAT_EQ (def (123), 0.5f);
    EXPECT_FLOAT_EQ (def (0), 1.0f);
    EXPECT_FLOAT_EQ (def (129), 1.0f);
    for (int step = 1; step <= 16; ++step)
        EXPECT_FLOAT_EQ (def (ParamLayout::stepIndex (step, velo)), 0.79f);

    // An index outside 0..129 gives 0 and does not fail.
    EXPECT_EQ (def (-1), 0.0f);
    EXPECT_EQ (def (130), 0.0f);

    // Every parameter holds its default after construction.
    for (auto* param : p.getParameters())
        EXPECT_FLOAT_EQ (param->getValue(), param->getDefaultValue());
}

TEST (ParameterTable, SetParameterValueSnapsToRange)
{
    kvz::host::PluginHost host;
    auto& p = kv (host);
    auto set = [&p] (int i, float v) { KvParamBase::setParameterValue (p.valueTreeState.get(), p.parameterIDs.begin(), i, v); };
    auto raw = [&p] (const char* id) { return p.valueTreeState->getRawParameterValue (id)->load(); };

    set (129, 0.4f);
    // 0.4 stores raw 0, and the processor's own lock flag follows it.
    EXPECT_EQ (raw ("zentra_midichlock"), 0.0f);
    EXPECT_FALSE (p.midiChannelLocked.load());

    set (116, 0.5f);
    // 0.5 on the 0..11 range stores 5.5, so this setter does not round to a whole value.
    EXPECT_FLOAT_EQ (raw ("zentra_row1_seqspd"), 5.5f);

    set (123, std::numeric_limits<float>::quiet_NaN());
    // NaN falls back to the default, 0.5 normalised, which is 12 on this 0..24 range.
    EXPECT_FLOAT_EQ (raw ("zentra_row1_tp"), 12.0f);

    set (123, 7.0f);
    // A value above 1 clamps to the top of the range.
    EXPECT_FLOAT_EQ (raw ("zentra_row1_tp"), 24.0f);

    set (500, 0.3f);   // outside the table: nothing happens
}

// A whole-value parameter's text is the whole value it plays, and reads back as that value.
TEST (ParameterTable, TextRoundTripsForEveryParameter)
{
    kvz::host::PluginHost host;
    // The kinds are read by the same running index as getParameters(), one kind per parameter.
    const auto& kinds = kv (host).parameterTable->paramValueKinds;
    int index = 0;
    for (auto* param : host.getProcessor().getParameters())
    {
        const auto kind = kinds[index++];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        // played gives the value the processor acts on. A whole value is floored after a 0.001
        // nudge, so a raw 4.9995 becomes 5.0005 and then 5. onOff gives 1 for any raw value above
        // 0, onFromHalf gives 1 from 0.5 up, and every other kind keeps its value.
        const auto played = [&] (float v)
        {
            const auto raw = ranged->convertFrom0to1 (v);
            return kind == ParamValueKind::whole ? ranged->convertTo0to1 (std::floor (raw + 1.0e-3f))
                 : kind == ParamValueKind::onOff ? (raw > 0.0f ? 1.0f : 0.0f)
                 : kind == ParamValueKind::onFromHalf ? (raw >= 0.5f ? 1.0f : 0.0f)
                                                 : ranged->convertTo0to1 (raw);
        };

        // A stepped parameter may be off by half a step: with 12 steps the step is 1/11, which
        // allows about 0.045. A continuous parameter gets 1e-5.
        const auto step = param->getNumSteps() > 1 ? 1.0f / (float) (param->getNumSteps() - 1) : 0.0f;
        std::vector<float> values { 0.0f, 1.0f, param->getDefaultValue() };
        for (int i = 1; i < 50; ++i)
            values.push_back ((float) i / 50.0f + 0.00371f);

        for (auto v : values)
        {
            const auto text = param->getText (v, 1024);
            const auto back = param->getValueForText (text);
            const auto expected = played (v);
            EXPECT_NEAR (back, expected, juce::jmax (1.0e-5f, step * 0.5f)) << param->getName (100) << " " << text;
        }
    }
}
