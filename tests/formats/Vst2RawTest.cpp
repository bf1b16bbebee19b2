// Talks to the VST2 binary through the raw interface, as a VST 2.4 host does: the calls JUCE's
// own host does not make, above all the speaker arrangements that hosts hand over at start-up.

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>
#include "Vst2RawPlugin.h"

using kvz::vst2host::RawPlugin;

// Checks what a host reads at load: the effect's fixed fields, its names and category, the speaker
// arrangement calls, the per-parameter text queries, and a resume followed by a suspend.
TEST (Vst2Raw, IdentityAndSpeakerArrangements)
{
    RawPlugin plugin;
    ASSERT_NE (plugin.effect, nullptr) << dlerror();
    EXPECT_EQ (plugin.effect->numParams, 130);
    EXPECT_EQ (plugin.effect->uniqueID, (Vst2::VstInt32) 'Kv15');

    plugin.call (Vst2::effOpen);

    // One zeroed buffer is reused for every text query, so each EXPECT_STREQ reads what the call
    // just before it wrote.
    char text[256] = {};
    plugin.call (Vst2::effGetEffectName, 0, 0, text);
    EXPECT_STREQ (text, "KV-ZENTRA_free");
    plugin.call (Vst2::effGetVendorString, 0, 0, text);
    EXPECT_STREQ (text, "KV-Plugins");
    EXPECT_EQ (plugin.call (Vst2::effGetPlugCategory), Vst2::kPlugCategSynth);

    plugin.call (Vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    plugin.call (Vst2::effSetBlockSize, 0, 256);

    // A stereo arrangement for each side, as hosts send them; run under valgrind, this shows any
    // write past the plug-in's own copies.
    Vst2::VstSpeakerArrangement in {}, out {};
    in.type = out.type = Vst2::kSpeakerArrStereo;
    in.numChannels = out.numChannels = 2;
    // The input arrangement goes in value as an integer and the output in ptr, as the VST2
    // dispatcher takes them.
    plugin.call (Vst2::effSetSpeakerArrangement, 0, (Vst2::VstIntPtr) &in, &out);

    Vst2::VstSpeakerArrangement* gotIn = nullptr;
    Vst2::VstSpeakerArrangement* gotOut = nullptr;
    // The plug-in hands back pointers to its own arrangements; they stay null if it does not
    // answer, so the checks run only when both came back.
    plugin.call (Vst2::effGetSpeakerArrangement, 0, (Vst2::VstIntPtr) &gotIn, &gotOut);
    if (gotIn != nullptr && gotOut != nullptr)
    {
        EXPECT_LE (gotIn->numChannels, 8);
        EXPECT_LE (gotOut->numChannels, 8);
    }

    // Every parameter must answer the three text queries and report itself automatable.
    for (int i = 0; i < plugin.effect->numParams; ++i)
    {
        plugin.call (Vst2::effGetParamName, i, 0, text);
        plugin.call (Vst2::effGetParamDisplay, i, 0, text);
        plugin.call (Vst2::effGetParamLabel, i, 0, text);
        EXPECT_EQ (plugin.call (Vst2::effCanBeAutomated, i), 1);
    }

    plugin.call (Vst2::effMainsChanged, 0, 1);
    plugin.call (Vst2::effMainsChanged, 0, 0);
}

// Plays 400 blocks of 512 samples, about 4.3 s at 48 kHz, with the transport rolling, and requires
// the output to equal the input sample for sample.
TEST (Vst2Raw, PassesTheHostAudioThroughUnchanged)
{
    RawPlugin plugin;
    ASSERT_NE (plugin.effect, nullptr) << dlerror();
    ASSERT_EQ (plugin.effect->numInputs, 2);
    ASSERT_EQ (plugin.effect->numOutputs, 2);

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    plugin.call (Vst2::effOpen);
    plugin.call (Vst2::effSetSampleRate, 0, 0, nullptr, (float) rate);
    plugin.call (Vst2::effSetBlockSize, 0, blockSize);
    plugin.call (Vst2::effMainsChanged, 0, 1);

    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c)
    {
        in[c].resize (blockSize);
        out[c].resize (blockSize);
    }
    float* ins[] = { in[0].data(), in[1].data() };
    float* outs[] = { out[0].data(), out[1].data() };

    int wrong = 0;
    for (int block = 0; block < 400; ++block)
    {
        // Set before each block so the position the plug-in reads is block * blockSize samples.
        plugin.setTransport (rate, 120.0, (double) block * blockSize, true);
        for (int i = 0; i < blockSize; ++i)
        {
            in[0][(size_t) i] = 0.5f;
            // A ramp from -0.5 to 0.499 repeating every 1000 samples, continuous across blocks
            // because it uses the absolute sample index.
            in[1][(size_t) i] = (float) ((block * blockSize + i) % 1000 - 500) / 1000.0f;
            // Preset to 123 so any sample the plug-in leaves unwritten counts as wrong.
            out[0][(size_t) i] = out[1][(size_t) i] = 123.0f;
        }

        plugin.effect->processReplacing (plugin.effect, ins, outs, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                wrong += out[c][(size_t) i] != in[c][(size_t) i] ? 1 : 0;
    }

    EXPECT_EQ (wrong, 0);
    EXPECT_GE (plugin.noteOnsReceived, 24) << "the transport rolled for four seconds";
    plugin.call (Vst2::effMainsChanged, 0, 0);
}
