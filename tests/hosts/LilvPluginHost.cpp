/*
 * Hosts one LV2 plug-in through lilv, restricted to a single bundle folder, and drives it one
 * block at a time. The constructor builds the URID map, the options and the feature list,
 * instantiates the plug-in, connects every port to buffers owned here and activates it. Before
 * each block, callers queue MIDI, patch:Set changes and patch:Get requests into fixed arrays.
 * prepareBlock forges those, after a time:Position object, into the input sequence and resets the
 * output atom. runPrepared runs the plug-in, and collectOutput parses the output sequence into
 * MIDI, parameter reports and event frames; runBlock calls those three in that order.
 */
#include "LilvPluginHost.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kvz::lv2host
{
    namespace
    {
        // Size of the input sequence buffer, and the floor for both the advertised sequenceSize
        // and the number of output events reserved.
        constexpr std::size_t atomBufferBytes = 65536;
        constexpr std::uint32_t noPort = UINT32_MAX;

        /** Frees a lilv node when it goes out of scope. */
        struct Node
        {
            // Takes ownership of the node; copying is deleted so each node is freed by exactly one
            // destructor.
            explicit Node (LilvNode* n) : node (n) {}
            ~Node() { lilv_node_free (node); }
            Node (const Node&) = delete;
            Node& operator= (const Node&) = delete;
            LilvNode* node;
        };
    }

    // URIDs mapped once at construction, so the per-block code compares integers instead of
    // mapping strings.
    struct LilvPluginHost::Uris
    {
        explicit Uris (LilvPluginHost& h)
            : atomSequence (h.map (LV2_ATOM__Sequence)), atomChunk (h.map (LV2_ATOM__Chunk)),
              atomObject (h.map (LV2_ATOM__Object)), midiEvent (h.map (LV2_MIDI__MidiEvent)),
              timePosition (h.map (LV2_TIME__Position)), timeSpeed (h.map (LV2_TIME__speed)),
              timeFrame (h.map (LV2_TIME__frame)), timeBpm (h.map (LV2_TIME__beatsPerMinute)),
              timeBeat (h.map (LV2_TIME__beat)), timeBar (h.map (LV2_TIME__bar)),
              timeBarBeat (h.map (LV2_TIME__barBeat)), timeBeatUnit (h.map (LV2_TIME__beatUnit)),
              timeBeatsPerBar (h.map (LV2_TIME__beatsPerBar)), patchSet (h.map (LV2_PATCH__Set)),
              patchProperty (h.map (LV2_PATCH__property)), patchValue (h.map (LV2_PATCH__value)),
              patchGet (h.map (LV2_PATCH__Get)), patchSubject (h.map (LV2_PATCH__subject)), atomUrid (h.map (LV2_ATOM__URID)), atomFloat (h.map (LV2_ATOM__Float))
        {}

        const LV2_URID atomSequence, atomChunk, atomObject, midiEvent, timePosition, timeSpeed, timeFrame,
                       timeBpm, timeBeat, timeBar, timeBarBeat, timeBeatUnit, timeBeatsPerBar, patchSet,
                       patchProperty, patchValue, patchGet, patchSubject, atomUrid, atomFloat;
    };

    // New ids are nameByUrid.size() + 1, so id n is stored at index n - 1 and 0 is never handed
    // out; e.g. the first URI mapped gets 1 at index 0. A URI already present is not inserted
    // again and keeps its id.
    LV2_URID LilvPluginHost::map (const char* uri)
    {
        const auto [it, added] = uridByName.try_emplace (uri, (LV2_URID) nameByUrid.size() + 1);
        if (added)
            nameByUrid.emplace_back (uri);
        return it->second;
    }

    // The handle is the host pointer stored in mapFeatureData, so the plug-in's map calls land in
    // the same table as the host's own.
    LV2_URID LilvPluginHost::mapCallback (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<LilvPluginHost*> (handle)->map (uri);
    }

    const char* LilvPluginHost::unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto& names = static_cast<LilvPluginHost*> (handle)->nameByUrid;
        // Returns null for 0 and for any id this host never gave out.
        return urid >= 1 && urid <= names.size() ? names[urid - 1].c_str() : nullptr;
    }

    // On failure the constructor records error and returns early with instance still null, which
    // is what isLoaded reports.
    LilvPluginHost::LilvPluginHost (const std::string& lv2Folder, const std::string& uri, Settings s)
        : settings (s)
    {
        world = lilv_world_new();
        {
            // Only this folder: an installed copy elsewhere must never stand in for the build.
            Node path (lilv_new_string (world, lv2Folder.c_str()));
            lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path.node);
        }
        // Runs after the path option is set, so only bundles in lv2Folder are discovered.
        lilv_world_load_all (world);

        Node pluginUri (lilv_new_uri (world, uri.c_str()));
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri.node);
        if (plugin == nullptr)
        {
            error = "no plug-in " + uri + " in " + lv2Folder;
            return;
        }

        // If the library URI does not parse as a file path, libraryPath stays empty.
        if (char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), nullptr))
        {
            libraryPath = path;
            lilv_free (path);
        }

        // Both features carry this object as their handle, so they are valid only while the host
        // lives.
        mapFeatureData = { this, &LilvPluginHost::mapCallback };
        unmapFeatureData = { this, &LilvPluginHost::unmapCallback };
        uris = std::make_unique<Uris> (*this);

        // The options below point at these members rather than holding values, so they must not
        // change while the instance exists.
        maxBlock = (std::int32_t) settings.maxBlockSize;
        // Never less than atomBufferBytes: with outputBytes 4096 the plug-in is still told 65536.
        sequenceSize = (std::int32_t) std::max<std::size_t> (atomBufferBytes, (std::size_t) settings.outputBytes);
        sampleRateOption = (float) settings.sampleRate;
        const auto intType = map (LV2_ATOM__Int), floatType = map (LV2_ATOM__Float);
        // The all-zero last entry terminates the options array.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType, &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__sequenceSize), sizeof (std::int32_t), intType, &sequenceSize },
            { LV2_OPTIONS_INSTANCE, 0, map ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float), floatType, &sampleRateOption },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
        };

        // The URID map must stay first: getUridMapFeature returns featureStore.data().
        featureStore = {
            { LV2_URID__map, &mapFeatureData },
            { LV2_URID__unmap, &unmapFeatureData },
            { LV2_OPTIONS__options, options.data() },
            { LV2_BUF_SIZE__boundedBlockLength, nullptr }
        };
        // features holds pointers into featureStore, so featureStore must not be resized after
        // this; the trailing null ends the list.
        for (auto& f : featureStore)
            features.push_back (&f);
        features.push_back (nullptr);

        instance = lilv_plugin_instantiate (plugin, settings.sampleRate, features.data());
        if (instance == nullptr)
        {
            error = "lilv_plugin_instantiate failed";
            return;
        }

        Node audioClass (lilv_new_uri (world, LV2_CORE__AudioPort));
        Node controlClass (lilv_new_uri (world, LV2_CORE__ControlPort));
        Node atomClass (lilv_new_uri (world, LV2_ATOM__AtomPort));
        Node inputClass (lilv_new_uri (world, LV2_CORE__InputPort));
        Node enabledDesignation (lilv_new_uri (world, LV2_CORE__enabled));

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        controlValues.assign (numPorts, 0.0f);
        std::vector<float> defaults (numPorts, 0.0f);
        // lilv fills NaN for ports without a default, handled when control ports are set below.
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        // 65536 bytes held as 8192 eight-byte words.
        atomIn.assign (atomBufferBytes / sizeof (std::uint64_t), 0);
        // Rounded up to whole words; the plug-in is told only the bytes asked for.
        atomOut.assign (((std::size_t) settings.outputBytes + sizeof (std::uint64_t) - 1) / sizeof (std::uint64_t), 0);

        for (std::uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            // Any port not marked as input is treated as an output.
            const bool isInput = lilv_port_is_a (plugin, port, inputClass.node);

            if (lilv_port_is_a (plugin, port, audioClass.node))
            {
                (isInput ? audioInputs : audioOutputs).push_back (i);
            }
            else if (lilv_port_is_a (plugin, port, atomClass.node))
            {
                (isInput ? atomInPort : atomOutPort) = i;
                // Every atom input shares atomIn and every atom output shares atomOut; atomInPort
                // and atomOutPort keep the last index seen.
                lilv_instance_connect_port (instance, i, isInput ? atomIn.data() : atomOut.data());
            }
            else if (lilv_port_is_a (plugin, port, controlClass.node))
            {
                controlValues[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                lilv_instance_connect_port (instance, i, &controlValues[i]);
            }
            else
            {
                // Ports of any other class are connected to null.
                lilv_instance_connect_port (instance, i, nullptr);
            }
        }

        // The enabled port is found by its designation, which is not a port property.
        if (const auto* enabledPort = lilv_plugin_get_port_by_designation (plugin, inputClass.node, enabledDesignation.node))
            controlValues[lilv_port_get_index (plugin, enabledPort)] = 1.0f;

        // Buffers hold maxBlockSize samples, so a block longer than that must not be run.
        inputBuffers.assign (audioInputs.size(), std::vector<float> ((size_t) settings.maxBlockSize, 0.0f));
        outputBuffers.assign (audioOutputs.size(), std::vector<float> ((size_t) settings.maxBlockSize, 0.0f));

        // Connected only after the assign above, because assigning would move the buffers the
        // ports point at.
        for (size_t c = 0; c < audioInputs.size(); ++c)
            lilv_instance_connect_port (instance, audioInputs[c], settings.connectAudio ? inputBuffers[c].data() : nullptr);
        for (size_t c = 0; c < audioOutputs.size(); ++c)
            lilv_instance_connect_port (instance, audioOutputs[c], settings.connectAudio ? outputBuffers[c].data() : nullptr);

        // With the default sizes this is 65536 / 16 = 4096 events. collectOutput stops at the
        // reserved capacity, so it never reallocates.
        const auto maxEvents = std::max<std::size_t> (atomBufferBytes, (std::size_t) settings.outputBytes) / sizeof (LV2_Atom_Event);
        producedMidi.reserve (maxEvents);
        producedReports.reserve (maxEvents);
        producedFrames.reserve (maxEvents);
        lv2_atom_forge_init (&forge, &mapFeatureData);
        // Activated only after every port is connected.
        lilv_instance_activate (instance);
    }

    LilvPluginHost::~LilvPluginHost()
    {
        if (instance != nullptr)
        {
            // Deactivated before it is freed; both are skipped when instantiation failed.
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        uris.reset();
        lilv_world_free (world);
    }

    void* LilvPluginHost::getHandle() const noexcept
    {
        return instance != nullptr ? lilv_instance_get_handle (instance) : nullptr;
    }

    std::pair<std::string, std::string> LilvPluginHost::getWindowUriAndBinary() const
    {
        std::pair<std::string, std::string> result;
        // Without a loaded plug-in or any UI, the pair stays empty.
        auto* windows = plugin != nullptr ? lilv_plugin_get_uis (plugin) : nullptr;
        if (windows == nullptr)
            return result;

        LILV_FOREACH (uis, i, windows)
        {
            const auto* window = lilv_uis_get (windows, i);
            // The first UI whose binary URI converts to a file path wins; UIs without one are
            // skipped.
            if (char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (window)), nullptr))
            {
                result = { lilv_node_as_uri (lilv_ui_get_uri (window)), path };
                lilv_free (path);
                break;
            }
        }

        lilv_uis_free (windows);
        return result;
    }

    bool LilvPluginHost::isAudioPortOptional (bool isInput, int channel) const
    {
        const auto& ports = isInput ? audioInputs : audioOutputs;
        Node optional (lilv_new_uri (world, LV2_CORE__connectionOptional));
        // channel must be a valid index into the chosen port list; it is not range-checked here.
        return lilv_port_has_property (plugin, lilv_plugin_get_port_by_index (plugin, ports[(size_t) channel]), optional.node);
    }

    std::string LilvPluginHost::unmap (std::uint32_t urid) const
    {
        return urid >= 1 && urid <= nameByUrid.size() ? nameByUrid[urid - 1] : std::string();
    }

    std::vector<std::pair<std::string, float>> LilvPluginHost::getDescribedParameters() const
    {
        std::vector<std::pair<std::string, float>> result;
        if (plugin == nullptr)
            return result;

        Node writable (lilv_new_uri (world, LV2_PATCH__writable));
        Node defaultValue (lilv_new_uri (world, LV2_CORE__default));
        // Every object of patch:writable on the plug-in's URI, from the data lilv loaded.
        auto* parameters = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable.node, nullptr);

        LILV_FOREACH (nodes, i, parameters)
        {
            const auto* parameter = lilv_nodes_get (parameters, i);
            auto* value = lilv_world_get (world, parameter, defaultValue.node, nullptr);
            // NaN marks a parameter without lv2:default.
            result.emplace_back (lilv_node_as_uri (parameter), value != nullptr ? lilv_node_as_float (value) : NAN);
            lilv_node_free (value);
        }

        lilv_nodes_free (parameters);
        return result;
    }

    void LilvPluginHost::addMidi (std::int64_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept
    {
        // Messages past the 64th in a block are dropped without notice.
        if (numPendingMidi < (int) pendingMidi.size())
            pendingMidi[(size_t) numPendingMidi++] = { frame, { status, data1, data2 } };
    }

    void LilvPluginHost::setParameter (const std::string& parameterUri, float value)
    {
        // Maps the URI here, so a URI never seen before gets a new URID.
        if (numPendingParameters < (int) pendingParameters.size())
            pendingParameters[(size_t) numPendingParameters++] = { map (parameterUri.c_str()), value };
    }

    void LilvPluginHost::requestValues (const std::string& propertyUri, const std::string& subjectUri)
    {
        if (numPendingRequests < (int) pendingRequests.size())
            pendingRequests[(size_t) numPendingRequests++] = { propertyUri.empty() ? 0 : map (propertyUri.c_str()),
                                                               subjectUri.empty() ? 0 : map (subjectUri.c_str()) };
    }

    // The sample count is unused; the block length matters only to runPrepared.
    void LilvPluginHost::prepareBlock (int, const Transport& t) noexcept
    {
        // Input: a sequence holding the position and the parameter changes at frame 0, then the queued MIDI.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (atomIn.data()), atomBufferBytes);
        LV2_Atom_Forge_Frame sequence;
        // Unit 0 makes the event times frames.
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, uris->timePosition);
        // Position within the bar; e.g. beat 9.5 with 4 beats per bar gives bar floor(9.5 / 4) = 2
        // and barBeat 9.5 - 8 = 1.5.
        const double beatInBar = t.beat - std::floor (t.beat / t.beatsPerBar) * t.beatsPerBar;
        lv2_atom_forge_key (&forge, uris->timeFrame);        lv2_atom_forge_long (&forge, t.frame);
        lv2_atom_forge_key (&forge, uris->timeSpeed);        lv2_atom_forge_float (&forge, t.playing ? 1.0f : 0.0f);
        lv2_atom_forge_key (&forge, uris->timeBpm);          lv2_atom_forge_float (&forge, (float) t.bpm);
        lv2_atom_forge_key (&forge, uris->timeBeat);         lv2_atom_forge_double (&forge, t.beat);
        lv2_atom_forge_key (&forge, uris->timeBar);          lv2_atom_forge_long (&forge, (std::int64_t) std::floor (t.beat / t.beatsPerBar));
        lv2_atom_forge_key (&forge, uris->timeBarBeat);      lv2_atom_forge_float (&forge, (float) beatInBar);
        // The beat unit is always a quarter note.
        lv2_atom_forge_key (&forge, uris->timeBeatUnit);     lv2_atom_forge_int (&forge, 4);
        lv2_atom_forge_key (&forge, uris->timeBeatsPerBar);  lv2_atom_forge_float (&forge, (float) t.beatsPerBar);
        lv2_atom_forge_pop (&forge, &object);

        // Each queued change becomes a patch:Set at frame 0, after the position object; the queue
        // is emptied for the next block.
        for (int i = 0; i < numPendingParameters; ++i)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame set;
            lv2_atom_forge_object (&forge, &set, 0, uris->patchSet);
            lv2_atom_forge_key (&forge, uris->patchProperty);  lv2_atom_forge_urid (&forge, pendingParameters[(size_t) i].property);
            lv2_atom_forge_key (&forge, uris->patchValue);     lv2_atom_forge_float (&forge, pendingParameters[(size_t) i].value);
            lv2_atom_forge_pop (&forge, &set);
        }
        numPendingParameters = 0;

        for (int i = 0; i < numPendingRequests; ++i)
        {
            const auto& request = pendingRequests[(size_t) i];
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame get;
            lv2_atom_forge_object (&forge, &get, 0, uris->patchGet);
            // A patch:Get with neither key asks for every value.
            if (request.subject != 0)
            {
                lv2_atom_forge_key (&forge, uris->patchSubject);
                lv2_atom_forge_urid (&forge, request.subject);
            }
            if (request.property != 0)
            {
                lv2_atom_forge_key (&forge, uris->patchProperty);
                lv2_atom_forge_urid (&forge, request.property);
            }
            lv2_atom_forge_pop (&forge, &get);
        }
        numPendingRequests = 0;

        // MIDI goes in queue order with the frames as given, after everything at frame 0; it is
        // not sorted.
        for (int i = 0; i < numPendingMidi; ++i)
        {
            const auto& m = pendingMidi[(size_t) i];
            lv2_atom_forge_frame_time (&forge, m.frame);
            // Always three bytes, even for shorter messages.
            lv2_atom_forge_atom (&forge, 3, uris->midiEvent);
            lv2_atom_forge_write (&forge, m.bytes.data(), 3);
        }
        numPendingMidi = 0;
        // Closing the frame writes the sequence's final size into its header.
        lv2_atom_forge_pop (&forge, &sequence);

        // Output: an empty chunk of the whole capacity, for the plug-in to write into.
        auto* out = reinterpret_cast<LV2_Atom*> (atomOut.data());
        // The body size tells the plug-in its capacity: the room given less the 8-byte atom
        // header, e.g. 4096 becomes 4088. The plug-in replaces this chunk with its sequence.
        out->size = (std::uint32_t) ((std::size_t) settings.outputBytes - sizeof (LV2_Atom));
        out->type = uris->atomChunk;
    }

    // Kept out of line so the lilv call remains a separate function.
    __attribute__ ((noinline)) void LilvPluginHost::runPrepared (int numSamples) noexcept
    {
        lilv_instance_run (instance, (std::uint32_t) numSamples);
    }

    // The returned vectors are reused: their contents are replaced on every call.
    const std::vector<MidiEvent>& LilvPluginHost::collectOutput() noexcept
    {
        producedMidi.clear();
        producedReports.clear();
        producedFrames.clear();
        outputBytesUsed = 0;
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atomOut.data());
        // If the output is still the chunk, the plug-in wrote no sequence and every result stays
        // empty with 0 bytes used.
        if (sequence->atom.type != uris->atomSequence)
            return producedMidi;

        // Header included; e.g. an empty sequence with its 8-byte body header counts 16 bytes.
        outputBytesUsed = sizeof (LV2_Atom) + sequence->atom.size;
        if (outputBytesUsed > (std::size_t) settings.outputBytes)
            return producedMidi;    // written beyond the room given: not read (the caller sees the size)

        LV2_ATOM_SEQUENCE_FOREACH (sequence, ev)
        {
            // Every event's frame is recorded, MIDI or not, up to the reserved capacity.
            if (producedFrames.size() < producedFrames.capacity())
                producedFrames.push_back (ev->time.frames);

            // Objects never reach the MIDI branch; only patch:Set objects whose property is a URID
            // become reports.
            if (ev->body.type == uris->atomObject && producedReports.size() < producedReports.capacity())
            {
                const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get (object, uris->patchProperty, &property, uris->patchValue, &value, 0);

                if (object->body.otype == uris->patchSet && property != nullptr && property->type == uris->atomUrid)
                {
                    ParameterReport report;
                    report.frame = ev->time.frames;
                    report.property = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
                    report.isFloat = value != nullptr && value->type == uris->atomFloat;
                    // Non-float values are reported as NaN with isFloat false.
                    report.value = report.isFloat ? reinterpret_cast<const LV2_Atom_Float*> (value)->body : NAN;
                    producedReports.push_back (report);
                }
                continue;
            }

            // Only non-empty MIDI events are kept, and only until the reserved capacity is
            // reached.
            if (ev->body.type != uris->midiEvent || ev->body.size == 0 || producedMidi.size() == producedMidi.capacity())
                continue;

            MidiEvent m;
            m.frame = ev->time.frames;
            // Copies at most three bytes; a shorter message leaves the default zeros in the rest.
            std::memcpy (m.bytes.data(), LV2_ATOM_BODY_CONST (&ev->body), std::min<std::size_t> (3, ev->body.size));
            producedMidi.push_back (m);
        }

        return producedMidi;
    }

    // The three steps in their required order: forge input, run, then read output.
    const std::vector<MidiEvent>& LilvPluginHost::runBlock (int numSamples, const Transport& transport)
    {
        prepareBlock (numSamples, transport);
        runPrepared (numSamples);
        return collectOutput();
    }
}
