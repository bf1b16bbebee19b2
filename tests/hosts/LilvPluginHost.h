#pragma once

// A small LV2 host on lilv, written the way plain LV2 hosts are: it loads a plug-in by URI from
// one folder, connects its ports, sends the transport as time:Position and MIDI as atom
// events, and reads back the MIDI the plug-in writes. run() itself allocates nothing, so the
// allocation test can count only what the plug-in does.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvz::lv2host
{
    struct Transport
    {
        double sampleRate = 48000.0;
        double bpm = 120.0;
        bool playing = true;
        std::int64_t frame = 0;
        double beat = 0.0;             // quarter notes from the start
        int beatsPerBar = 4;
    };

    struct MidiEvent
    {
        std::int64_t frame = 0;        // within the block
        std::array<std::uint8_t, 3> bytes {};
    };

    /** A patch:Set the plug-in wrote on its output: a value it tells the host. */
    struct ParameterReport
    {
        std::uint32_t property = 0;    // the parameter's URID in this host
        float value = 0.0f;
        std::int64_t frame = 0;        // within the block
        bool isFloat = false;          // the value came as an atom:Float
    };

    class LilvPluginHost
    {
    public:
        struct Settings
        {
            double sampleRate = 48000.0;
            int maxBlockSize = 4096;
            /** Off: the audio ports are connected to nothing (NULL), as hosts may do with
                ports that are optional. */
            bool connectAudio = true;
            /** The room the host gives the plug-in's output sequence, in bytes (the atom's
                header included). */
            int outputBytes = 65536;
        };

        /** Loads the plug-in with the given URI from the LV2 folder (and only from there). */
        LilvPluginHost (const std::string& lv2Folder, const std::string& uri, Settings settings);
        ~LilvPluginHost();

        bool isLoaded() const noexcept                 { return instance != nullptr; }
        const std::string& getError() const noexcept   { return error; }
        /** The file the plug-in's code was loaded from. */
        const std::string& getLibraryPath() const noexcept  { return libraryPath; }

        /** The plug-in's own handle (what an LV2 window is given by instance access). */
        void* getHandle() const noexcept;
        /** The URID map this host gives the plug-in, for a window of it. */
        const LV2_Feature* getUridMapFeature() const noexcept   { return featureStore.data(); }
        /** The first window the plug-in describes: its URI and the file its code is in; empty
            strings when it describes none. */
        std::pair<std::string, std::string> getWindowUriAndBinary() const;

        int getNumAudioInputs() const noexcept   { return (int) audioInputs.size(); }
        int getNumAudioOutputs() const noexcept  { return (int) audioOutputs.size(); }
        /** Whether the plug-in's description lets a host leave this audio port unconnected. */
        bool isAudioPortOptional (bool isInput, int channel) const;

        float* getInput (int channel) noexcept   { return inputBuffers[(size_t) channel].data(); }
        float* getOutput (int channel) noexcept  { return outputBuffers[(size_t) channel].data(); }

        /** Queues a MIDI message for the next block (up to 64 per block). */
        void addMidi (std::int64_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept;

        /** Queues a parameter change (patch:Set of the parameter's URI) for the next block
            (up to 16 per block). */
        void setParameter (const std::string& parameterUri, float value);

        /** Queues a patch:Get with no property (every value, as Ardour asks) for the next block. */
        void requestAllValues()                { requestValues ({}, {}); }

        /** Queues a patch:Get for the next block (up to 4 per block): of one property when its
            URI is given, with a patch:subject when one is given. */
        void requestValues (const std::string& propertyUri, const std::string& subjectUri);

        /** The patch:Sets the plug-in wrote in the last block (read by collectOutput). */
        const std::vector<ParameterReport>& getParameterReports() const noexcept  { return producedReports; }

        /** What the plug-in wrote in the last block, as it lies in the output buffer: the frame
            of every event in order, and the bytes used (the sequence's header included). */
        const std::vector<std::int64_t>& getOutputFrames() const noexcept  { return producedFrames; }
        std::size_t getOutputBytesUsed() const noexcept                     { return outputBytesUsed; }

        /** The URI of a URID of this host; empty when it maps none. */
        std::string unmap (std::uint32_t urid) const;
        std::uint32_t mapUri (const std::string& uri)  { return map (uri.c_str()); }

        /** The parameters the plug-in's description says a host may write, with their
            lv2:default (NaN where none is given), as a host reads them before it runs. */
        std::vector<std::pair<std::string, float>> getDescribedParameters() const;

        /** Writes the transport into the next block's input sequence, then runs the plug-in
            for numSamples frames. Returns the MIDI it wrote (valid until the next call). */
        const std::vector<MidiEvent>& runBlock (int numSamples, const Transport& transport);

        /** The lilv call alone, with the ports prepared by prepareBlock (for cost measurements
            and allocation counting, so that only the plug-in's work is inside). */
        void prepareBlock (int numSamples, const Transport& transport) noexcept;
        void runPrepared (int numSamples) noexcept;
        const std::vector<MidiEvent>& collectOutput() noexcept;

    private:
        LV2_URID map (const char* uri);
        static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri);
        static const char* unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid);

        struct Uris;

        Settings settings;
        std::string error, libraryPath;

        std::unordered_map<std::string, LV2_URID> uridByName;
        std::vector<std::string> nameByUrid;

        LilvWorld* world = nullptr;
        const LilvPlugin* plugin = nullptr;
        LilvInstance* instance = nullptr;

        LV2_URID_Map mapFeatureData {};
        LV2_URID_Unmap unmapFeatureData {};
        std::vector<LV2_Options_Option> options;
        std::int32_t maxBlock = 0, minBlock = 1, sequenceSize = 0;
        float sampleRateOption = 0.0f;
        std::vector<LV2_Feature> featureStore;
        std::vector<const LV2_Feature*> features;

        std::unique_ptr<Uris> uris;
        std::vector<std::uint32_t> audioInputs, audioOutputs;
        std::vector<std::vector<float>> inputBuffers, outputBuffers;
        std::vector<float> controlValues;
        std::vector<std::uint64_t> atomIn, atomOut;     // 64-bit words: atoms are 8-byte aligned
        std::uint32_t atomInPort = UINT32_MAX, atomOutPort = UINT32_MAX;
        LV2_Atom_Forge forge {};

        struct ParameterChange
        {
            LV2_URID property = 0;
            float value = 0.0f;
        };

        std::array<ParameterChange, 16> pendingParameters {};
        int numPendingParameters = 0;

        struct ValueRequest
        {
            LV2_URID property = 0, subject = 0;     // 0: none
        };

        std::array<ValueRequest, 4> pendingRequests {};
        int numPendingRequests = 0;
        std::vector<ParameterReport> producedReports;
        std::vector<std::int64_t> producedFrames;
        std::size_t outputBytesUsed = 0;
        std::array<MidiEvent, 64> pendingMidi {};
        int numPendingMidi = 0;
        std::vector<MidiEvent> producedMidi;
    };
}
