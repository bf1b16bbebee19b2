// Loads the built plug-in binaries through JUCE's own hosting classes, as a host would,
// independent of the plug-in's code.

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include "PlayingPlayHead.h"

namespace
{
    // The same rate and block size are used to create, prepare and run every instance.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    // 3 dummy parameters, 7 per step for 16 steps and 15 global ones: 3 + 112 + 15 = 130.
    constexpr int numOwnParameters = 130;

    using PositionHead = kvz::formattest::PlayingPlayHead;

    struct FormatCase
    {
        const char* formatName;
        const char* path;       // file or bundle; for LV2 the bundle's folder
    };

    std::ostream& operator<< (std::ostream& os, const FormatCase& c) { return os << c.formatName; }

    // A fatal assertion in SetUp skips the test body; the loop keeps the last format with a
    // matching name, and the description is copied so it outlives the local types array.
    class LoadedPlugin : public ::testing::TestWithParam<FormatCase>
    {
    protected:
        void SetUp() override
        {
            manager.addDefaultFormats();
            const auto& c = GetParam();

            for (auto* f : manager.getFormats())
                if (f->getName() == c.formatName)
                    format = f;

            ASSERT_NE (format, nullptr) << "host format not compiled in: " << c.formatName;

            juce::String identifier = c.path;
            if (juce::String (c.formatName) == "LV2")
            {
                // LV2 plug-ins are found by URI once their bundle's folder is searched.
                const auto found = format->searchPathsForPlugins (juce::FileSearchPath (c.path), true, false);
                ASSERT_FALSE (found.isEmpty()) << "no LV2 plug-in in " << c.path;
                identifier = KVZ_LV2_URI;
                // A non-fatal check, so that findAllTypesForFile still runs and reports when the
                // URI is missing from the list.
                EXPECT_TRUE (found.contains (identifier)) << found.joinIntoString (", ");
            }

            juce::OwnedArray<juce::PluginDescription> types;
            format->findAllTypesForFile (types, identifier);
            ASSERT_EQ (types.size(), 1) << "cannot read " << identifier;
            description = *types[0];
        }

        // Each call creates a fresh, prepared instance; it uses EXPECT because gtest's fatal
        // assertions need a function returning void, so callers assert on the result themselves.
        std::unique_ptr<juce::AudioPluginInstance> createInstance()
        {
            juce::String error;
            auto instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);
            EXPECT_NE (instance, nullptr) << error;
            if (instance != nullptr)
            {
                instance->enableAllBuses();
                instance->prepareToPlay (sampleRate, blockSize);
            }
            return instance;
        }

        juce::AudioPluginFormatManager manager;
        // Stays null until SetUp finds the format by name.
        juce::AudioPluginFormat* format = nullptr;
        juce::PluginDescription description;
    };

    /** The host-visible parameters that are the plug-in's own (formats may add a bypass), in the
        plug-in's order. JUCE's LV2 host lists them sorted by URI, so they are put back in order
        by name there. */
    juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& p)
    {
        // The bypass parameter is left out, so a format that adds one does not change the count or
        // the indices.
        juce::Array<juce::AudioProcessorParameter*> result;
        for (auto* param : p.getParameters())
            if (param != p.getBypassParameter())
                result.add (param);

        // Only a full LV2 list is reordered; any other count is returned as it is, so the size
        // assertions report it.
        if (result.size() == numOwnParameters && p.getPluginDescription().pluginFormatName == "LV2")
        {
            // Built once, with each name's index as the plug-in's position: "SEQ1 Pitch01" is 3,
            // "SEQ1 Pitch02" is 3 + 7 = 10, "SEQ1 Mute16" is 3 + 15 × 7 + 6 = 114, and "Midi CH
            // Lock" is 129.
            static const juce::StringArray order = []
            {
                juce::StringArray names { "Dummy1", "Dummy2", "Dummy3" };
                const char* words[] = { "Pitch", "Oct", "Velo", "Gate", "Prob", "Tie", "Mute" };
                for (int step = 1; step <= 16; ++step)
                    for (auto* w : words)
                        names.add (juce::String ("SEQ1 ") + w + juce::String (step).paddedLeft ('0', 2));
                names.addArray (juce::StringArray { "SEQ1 Direction", "SEQ1 Speed", "SEQ1 Step Size", "SEQ1 Start Step",
                                                    "Root Note", "Note Scale", "SEQ1 Knob Range", "Global Oct", "Transpose",
                                                    "Swing Polarity", "Swing Amount", "Midi Transp On/Off", "Midi OutCh",
                                                    "Midi Mute", "Midi CH Lock" });
                return names;
            }();

            juce::Array<juce::AudioProcessorParameter*> sorted;
            sorted.resize (numOwnParameters);
            for (auto* param : result)
            {
                // A name missing from the table gives up the reordering and returns the host's own
                // order.
                const int index = order.indexOf (param->getName (100));
                if (index < 0)
                    return result;
                sorted.set (index, param);
            }
            return sorted;
        }

        return result;
    }

    // Runs blocks on a local play head and clears it before returning, since the head is destroyed
    // then; the result is the number of Note Ons, and 400 blocks cover 102400 samples.
    int runBlocks (juce::AudioPluginInstance& p, int numBlocks)
    {
        PositionHead head { sampleRate };
        p.setPlayHead (&head);
        juce::AudioBuffer<float> buffer (juce::jmax (2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        int noteOns = 0;

        for (int b = 0; b < numBlocks; ++b)
        {
            buffer.clear();
            midi.clear();
            p.processBlock (buffer, midi);
            for (const auto m : midi)
                noteOns += m.getMessage().isNoteOn() ? 1 : 0;
            head.time += blockSize;
        }

        p.setPlayHead (nullptr);
        return noteOns;
    }
}

TEST_P (LoadedPlugin, IdentityAndParameters)
{
    EXPECT_EQ (description.manufacturerName, "KV-Plugins");
    // LV2 is left out because it carries no version string, and VST2 reports the version in four
    // parts.
    if (description.pluginFormatName != "LV2")     // LV2 carries no version string; VST2 has four parts
        EXPECT_TRUE (description.version == "1.5.0" || description.version == "1.5.0.0") << description.version;

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "KV-ZENTRA_free");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());

    auto params = ownParameters (*instance);
    ASSERT_EQ (params.size(), numOwnParameters);

    const std::pair<int, const char*> names[] = {
        { 0, "Dummy1" }, { 3, "SEQ1 Pitch01" }, { 10, "SEQ1 Pitch02" }, { 114, "SEQ1 Mute16" },
        { 115, "SEQ1 Direction" }, { 123, "Transpose" }, { 129, "Midi CH Lock" }
    };
    for (auto& [index, name] : names)
        EXPECT_EQ (params[index]->getName (100), name) << index;

    // Defaults as the host sees them.
    EXPECT_NEAR (params[0]->getValue(), 1.0f, 1.0e-6f);
    // Values are normalised as the host sees them: index 5 is "SEQ1 Velo01", and index 116 is
    // "SEQ1 Speed", whose default reads 1/11.
    EXPECT_NEAR (params[5]->getValue(), 0.79f, 1.0e-6f);
    EXPECT_NEAR (params[116]->getValue(), 1.0f / 11.0f, 1.0e-6f);
    EXPECT_NEAR (params[129]->getValue(), 1.0f, 1.0e-6f);

    // addIfNotAlreadyThere keeps only distinct IDs, so a count of 130 means every own parameter is
    // hosted and no two share an ID.
    juce::StringArray ids;
    for (auto* p : params)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            ids.addIfNotAlreadyThere (hosted->getParameterID());
    EXPECT_EQ (ids.size(), numOwnParameters);
}

TEST_P (LoadedPlugin, RunsBlocksWithAndWithoutPlayHead)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // Blocks first run with a play head, then one block without any, then one of zero samples,
    // checking only that none of them crashes.
    runBlocks (*instance, 400);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);                  // no play head
    juce::AudioBuffer<float> empty (2, 0);
    instance->processBlock (empty, midi);                   // a block of no samples
    instance->releaseResources();
}

TEST_P (LoadedPlugin, StateSurvivesSaveAndRestore)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);
    auto params = ownParameters (*first);
    ASSERT_EQ (params.size(), numOwnParameters);

    // Index 115 is "SEQ1 Direction", 116 "SEQ1 Speed", 125 "Swing Amount" and 127 "Midi OutCh", in
    // the order ownParameters gives.
    const std::pair<int, float> edits[] = { { 5, 0.25f }, { 115, 3.0f / 6.0f }, { 116, 2.0f / 11.0f }, { 125, 0.4f }, { 127, 4.0f / 15.0f } };
    for (auto& [index, value] : edits)
        params[index]->setValueNotifyingHost (value);
    runBlocks (*first, 2);      // LV2 hosts hand parameter changes over in the next run

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    // A second, fresh instance restores the saved state, so the values cannot come from the first
    // instance.
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    // LV2 hosts learn restored values from what the plug-in reports in its next run.
    for (int i = 0; i < 3; ++i)
    {
        // Three rounds of two blocks plus 50 ms of message loop give the restored values time to
        // reach the host's parameters.
        runBlocks (*second, 2);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    auto restored = ownParameters (*second);
    for (auto& [index, value] : edits)
        EXPECT_NEAR (restored[index]->getValue(), value, 1.0e-5f) << index;

    juce::MemoryBlock again;
    second->getStateInformation (again);
    // Saving the restored state must give the same bytes again, so nothing is lost or added in the
    // round trip.
    EXPECT_EQ (again, saved) << "a restored state saves differently";

    // State the host never saved: nothing crashes and the values stay.
    const char junk[] = "VC2!\xff\xff\xff\x7fnot xml at all";
    // The restored value at 125 must still read 0.4 after the unreadable state.
    second->setStateInformation (junk, (int) sizeof (junk));
    EXPECT_NEAR (ownParameters (*second)[125]->getValue(), 0.4f, 1.0e-5f);
}

TEST_P (LoadedPlugin, LoadsTheFreshBuild)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // Every file of the plug-in in memory comes from this build, none from an installed copy.
    const auto buildFolder = juce::File (KVZ_ARTEFACTS_DIR);
    // The path on each line of the memory map starts at its first '/'; every mapped file whose
    // path contains the product name must lie under the build's artefacts folder.
    juce::StringArray mapped;
    for (auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/maps").loadFileAsString()))
    {
        const auto path = line.fromFirstOccurrenceOf ("/", true, false).trim();
        if (path.contains ("KV-ZENTRA_free"))
            mapped.addIfNotAlreadyThere (path);
    }

    ASSERT_FALSE (mapped.isEmpty());
    for (auto& path : mapped)
        EXPECT_TRUE (juce::File (path).isAChildOf (buildFolder)) << path;
}

TEST_P (LoadedPlugin, PassesTheHostAudioThroughUnchanged)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_GE (instance->getTotalNumInputChannels(), 2) << "the host could not switch the input bus on";
    ASSERT_GE (instance->getTotalNumOutputChannels(), 2);

    PositionHead head { sampleRate };
    instance->setPlayHead (&head);
    // Only channels 0 and 1 get input; channel 0 is a constant 0.5, and channel 1 is a ramp that
    // repeats every 1000 frames, -0.5 at frame 0 and 0.499 at frame 999.
    juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    const auto inputAt = [] (int channel, juce::int64 frame)
    {
        return channel == 0 ? 0.5f : (float) ((frame % 1000) - 500) / 1000.0f;
    };

    int wrong = 0, noteOns = 0;
    // 800 blocks of 256 samples are 204800 samples, about 4.3 seconds at 48 kHz.
    for (int block = 0; block < 800; ++block)
    {
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, inputAt (c, head.time + i));

        midi.clear();
        instance->processBlock (buffer, midi);
        for (const auto m : midi)
            noteOns += m.getMessage().isNoteOn() ? 1 : 0;

        // The output is compared exactly, frame by frame, against the same input before head.time
        // advances, so any change of a sample counts as wrong.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                wrong += buffer.getSample (c, i) != inputAt (c, head.time + i) ? 1 : 0;

        head.time += blockSize;
    }

    instance->setPlayHead (nullptr);
    EXPECT_EQ (wrong, 0);
    EXPECT_GE (noteOns, 24) << "the transport rolled for four seconds";
}

INSTANTIATE_TEST_SUITE_P (Formats, LoadedPlugin,
                          ::testing::Values (FormatCase { "VST3", KVZ_VST3_PATH },
                                             FormatCase { "LV2", KVZ_LV2_DIR },
                                             FormatCase { "VST", KVZ_VST2_PATH }),
                          [] (const auto& info) { return std::string (info.param.formatName); });

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // The initialiser is created after gtest parses its arguments and lives through all the tests,
    // so the message manager that runDispatchLoopUntil uses exists throughout.
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
