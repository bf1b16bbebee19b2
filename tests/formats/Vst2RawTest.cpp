// Talks to the VST2 binary through the raw interface, as a VST 2.4 host does: the calls JUCE's
// own host does not make, above all the speaker arrangements that hosts hand over at start-up.

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>
#include <dlfcn.h>

namespace Vst2
{
#include <pluginterfaces/vst2.x/aeffect.h>
#include <pluginterfaces/vst2.x/aeffectx.h>
}

namespace
{
    Vst2::VstIntPtr hostCallback (Vst2::AEffect*, Vst2::VstInt32 opcode, Vst2::VstInt32, Vst2::VstIntPtr, void*, float)
    {
        return opcode == Vst2::audioMasterVersion ? 2400 : 0;
    }

    struct RawPlugin
    {
        RawPlugin()
        {
            handle = dlopen (KVZ_VST2_PATH, RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
                return;

            using Entry = Vst2::AEffect* (*) (decltype (&hostCallback));
            if (auto entry = reinterpret_cast<Entry> (dlsym (handle, "VSTPluginMain")))
                effect = entry (&hostCallback);
        }

        ~RawPlugin()
        {
            if (effect != nullptr)
                effect->dispatcher (effect, Vst2::effClose, 0, 0, nullptr, 0.0f);
            if (handle != nullptr)
                dlclose (handle);
        }

        Vst2::VstIntPtr call (Vst2::VstInt32 op, Vst2::VstInt32 index = 0, Vst2::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
        {
            return effect->dispatcher (effect, op, index, value, ptr, opt);
        }

        void* handle = nullptr;
        Vst2::AEffect* effect = nullptr;
    };
}

TEST (Vst2Raw, IdentityAndSpeakerArrangements)
{
    RawPlugin plugin;
    ASSERT_NE (plugin.effect, nullptr) << dlerror();
    EXPECT_EQ (plugin.effect->numParams, 130);
    EXPECT_EQ (plugin.effect->uniqueID, (Vst2::VstInt32) 'Kv15');

    plugin.call (Vst2::effOpen);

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
    plugin.call (Vst2::effSetSpeakerArrangement, 0, (Vst2::VstIntPtr) &in, &out);

    Vst2::VstSpeakerArrangement* gotIn = nullptr;
    Vst2::VstSpeakerArrangement* gotOut = nullptr;
    plugin.call (Vst2::effGetSpeakerArrangement, 0, (Vst2::VstIntPtr) &gotIn, &gotOut);
    if (gotIn != nullptr && gotOut != nullptr)
    {
        EXPECT_LE (gotIn->numChannels, 8);
        EXPECT_LE (gotOut->numChannels, 8);
    }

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
