/*
 * Loads the VST2 binary with dlopen, gets its AEffect from VSTPluginMain and stores a pointer back
 * to this object in the effect's user field, so the static host callback can find the instance a
 * call belongs to. Tests drive the plug-in through call and processReplacing, set timeInfo with
 * setTransport before each block, and read noteOnsReceived, which the callback fills from the MIDI
 * the plug-in sends out. The destructor sends effClose and unloads the library, so the object must
 * outlive every use of effect.
 */
#pragma once

// The VST2 binary through its raw interface, as a VST 2.4 host drives it: dlopen, the entry
// point, the dispatcher and processReplacing. The host answers the plug-in's time requests
// from `timeInfo`.

#include <dlfcn.h>

namespace Vst2
{
#include <pluginterfaces/vst2.x/aeffect.h>
#include <pluginterfaces/vst2.x/aeffectx.h>
}

namespace kvz::vst2host
{
    struct RawPlugin
    {
        RawPlugin()
        {
            handle = dlopen (KVZ_VST2_PATH, RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
                return;

            using Entry = Vst2::AEffect* (*) (decltype (&hostCallback));
            // A missing entry point leaves effect null; tests check effect before any call.
            if (auto entry = reinterpret_cast<Entry> (dlsym (handle, "VSTPluginMain")))
                effect = entry (&hostCallback);

            if (effect != nullptr)
                effect->user = this;     // the field a host keeps for itself
        }

        ~RawPlugin()
        {
            if (effect != nullptr)
                effect->dispatcher (effect, Vst2::effClose, 0, 0, nullptr, 0.0f);
            if (handle != nullptr)
                dlclose (handle);
        }

        RawPlugin (const RawPlugin&) = delete;
        RawPlugin& operator= (const RawPlugin&) = delete;

        // Precondition: effect is non-null, which each test asserts before its first call.
        Vst2::VstIntPtr call (Vst2::VstInt32 op, Vst2::VstInt32 index = 0, Vst2::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
        {
            return effect->dispatcher (effect, op, index, value, ptr, opt);
        }

        /** A rolling transport at the given tempo and position (quarter notes). */
        void setTransport (double sampleRate, double bpm, double samplePosition, bool playing)
        {
            // Cleared first so no field or flag from the previous block survives, the playing flag
            // included.
            timeInfo = {};
            timeInfo.sampleRate = sampleRate;
            timeInfo.samplePos = samplePosition;
            timeInfo.tempo = bpm;
            // Beats from seconds: at 48000 Hz and 120 bpm, sample 96000 is 2 s, so ppqPos is 4.0.
            timeInfo.ppqPos = samplePosition / sampleRate * bpm / 60.0;
            timeInfo.timeSigNumerator = 4;
            timeInfo.timeSigDenominator = 4;
            timeInfo.flags = Vst2::kVstTempoValid | Vst2::kVstPpqPosValid | Vst2::kVstTimeSigValid
                           | (playing ? Vst2::kVstTransportPlaying : 0);
        }

        void* handle = nullptr;
        Vst2::AEffect* effect = nullptr;
        Vst2::VstTimeInfo timeInfo {};
        int noteOnsReceived = 0;

    private:
        static Vst2::VstIntPtr hostCallback (Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32, Vst2::VstIntPtr, void* ptr, float)
        {
            auto* self = effect != nullptr ? static_cast<RawPlugin*> (effect->user) : nullptr;

            switch (opcode)
            {
                case Vst2::audioMasterVersion:
                    return 2400;

                case Vst2::audioMasterGetTime:
                    // A sample rate of zero, as before the first setTransport, answers with no
                    // time at all instead of an empty VstTimeInfo.
                    return self != nullptr && self->timeInfo.sampleRate > 0.0 ? (Vst2::VstIntPtr) &self->timeInfo : 0;

                case Vst2::audioMasterProcessEvents:
                    if (self != nullptr && ptr != nullptr)
                    {
                        const auto* events = static_cast<const Vst2::VstEvents*> (ptr);
                        for (int i = 0; i < events->numEvents; ++i)
                            if (events->events[i]->type == Vst2::kVstMidiType)
                            {
                                const auto* m = reinterpret_cast<const Vst2::VstMidiEvent*> (events->events[i]);
                                // The channel nibble is masked off so notes on every channel
                                // count; a note-on with velocity 0 is a note-off in MIDI and is
                                // not counted.
                                self->noteOnsReceived += ((m->midiData[0] & 0xf0) == 0x90 && m->midiData[2] != 0) ? 1 : 0;
                            }
                    }
                    return 1;

                default:
                    return 0;
            }
        }
    };
}
