// The built binaries bypassed through each format's own bypass (VST3's bypass parameter,
// VST2's effSetBypass, LV2's lv2:enabled port), as JUCE's hosting classes drive them.

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include "PlayingPlayHead.h"

namespace
{
    // One sample rate and block size serve both creating and preparing the instance, and the block
    // size also sets how far the transport advances per block.
    constexpr double bypassSampleRate = 48000.0;
    constexpr int bypassBlockSize = 256;

    using Transport = kvz::formattest::PlayingPlayHead;

    // The format name must equal what JUCE's format reports from getName(), so VST2 is "VST" and
    // not "VST2".
    struct Binary
    {
        const char* formatName;
        const char* location;   // file or bundle; for LV2 the bundle's folder
    };

    std::ostream& operator<< (std::ostream& os, const Binary& b) { return os << b.formatName; }

    // Returns an instance that is already prepared with every bus enabled, or null when no format
    // has the name, when the identifier yields anything but exactly one description, or when
    // creation fails; the test's ASSERT_NE then reports the load.
    std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::AudioPluginFormatManager& manager, const Binary& binary)
    {
        for (auto* format : manager.getFormats())
        {
            if (format->getName() != binary.formatName)
                continue;

            juce::String identifier = binary.location;
            if (format->getName() == "LV2")
            {
                // The search has to come first, because for LV2 findAllTypesForFile below is given
                // the URI rather than a path; the list the search returns is not checked here.
                format->searchPathsForPlugins (juce::FileSearchPath (binary.location), true, false);
                identifier = KVZ_LV2_URI;
            }

            juce::OwnedArray<juce::PluginDescription> types;
            format->findAllTypesForFile (types, identifier);
            if (types.size() != 1)
                return {};

            juce::String error;
            auto instance = format->createInstanceFromDescription (*types[0], bypassSampleRate, bypassBlockSize, error);
            if (instance != nullptr)
            {
                // Buses are enabled before prepareToPlay so that the layout being prepared, and
                // the channel counts Session sizes its buffer from, include the input bus.
                instance->enableAllBuses();
                instance->prepareToPlay (bypassSampleRate, bypassBlockSize);
            }
            return instance;
        }

        return {};
    }

    // The format's own bypass parameter is skipped, so only the plug-in's parameters can match;
    // the first name match wins, and the result is null when none matches.
    juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
    {
        for (auto* param : p.getParameters())
            if (param != p.getBypassParameter() && param->getName (100) == name)
                return param;
        return nullptr;
    }

    /** Runs blocks on the transport, bypassed or not, and keeps what the plug-in sends. */
    struct Session
    {
        // The buffer has at least two channels, or more if either bus has more; the plug-in must
        // outlive the Session, which holds only a reference to it.
        explicit Session (juce::AudioPluginInstance& p)
            : plugin (p),
              audio (juce::jmax (2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), bypassBlockSize)
        {
            plugin.setPlayHead (&transport);
        }

        // The play head is cleared so the plug-in keeps no pointer to the transport once the
        // Session is destroyed.
        ~Session()    { plugin.setPlayHead (nullptr); }

        std::vector<juce::MidiMessage> run (int numBlocks, bool bypassed)
        {
            // The bypass value is set once for the whole run, 1 when bypassed and 0 otherwise,
            // before any block is processed.
            if (auto* bypass = plugin.getBypassParameter())
                bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);

            std::vector<juce::MidiMessage> sent;
            for (int b = 0; b < numBlocks; ++b)
            {
                // Clearing both buffers each block leaves in midi only what this block's call
                // produced.
                audio.clear();
                midi.clear();
                if (bypassed)
                    plugin.processBlockBypassed (audio, midi);
                else
                    plugin.processBlock (audio, midi);

                for (const auto m : midi)
                    sent.push_back (m.getMessage());
                // The time carries over between runs, so a later run continues the timeline; after
                // the first 40 blocks it stands 10240 samples further on.
                transport.time += bypassBlockSize;
            }
            return sent;
        }

        juce::AudioPluginInstance& plugin;
        Transport transport { bypassSampleRate };
        juce::AudioBuffer<float> audio;
        juce::MidiBuffer midi;
    };

    class BypassedBinary : public ::testing::TestWithParam<Binary> {};
}

TEST_P (BypassedBinary, ATiedNoteEndsOnceAndPlayResumesAfterwards)
{
    juce::AudioPluginFormatManager manager;
    manager.addDefaultFormats();
    auto instance = instantiate (manager, GetParam());
    ASSERT_NE (instance, nullptr) << "cannot load the built " << GetParam().formatName;
    ASSERT_NE (instance->getBypassParameter(), nullptr) << "the format offers the host no bypass";

    // Names are padded to two digits, so step 7 becomes "SEQ1 Tie07"; the assertion prints the
    // step whose parameter is missing.
    for (int step = 1; step <= 16; ++step)
    {
        auto* tie = parameterNamed (*instance, "SEQ1 Tie" + juce::String (step).paddedLeft ('0', 2));
        ASSERT_NE (tie, nullptr) << step;
        tie->setValueNotifyingHost (1.0f);
    }

    // Play until a note sounds (a tied note lasts until the next step, 6000 samples).
    Session session (*instance);
    auto played = session.run (40, false);
    int sounding = -1;
    // This tracks the last Note On that no matching Note Off has followed; for example On 60, Off
    // 60, On 62 leaves 62, and On 60, Off 60 leaves -1.
    for (auto& m : played)
    {
        if (m.isNoteOn())
            sounding = m.getNoteNumber();
        else if (m.isNoteOff() && m.getNoteNumber() == sounding)
            sounding = -1;
    }
    ASSERT_GE (sounding, 0) << "no note sounding before the bypass";

    // 400 blocks are 102400 samples, about 2.1 seconds at 48 kHz.
    const auto bypassed = session.run (400, true);
    int noteOffs = 0, noteOns = 0;
    for (auto& m : bypassed)
    {
        // Only Note Offs of the note that was sounding are counted; exactly one must end it during
        // the bypass.
        noteOffs += (m.isNoteOff() && m.getNoteNumber() == sounding) ? 1 : 0;
        noteOns += m.isNoteOn() ? 1 : 0;
    }
    EXPECT_EQ (noteOffs, 1) << "400 bypassed blocks after a tied note";
    EXPECT_EQ (noteOns, 0);

    // After the bypass the row plays again, and nothing of the bypassed note is left over.
    const auto after = session.run (400, false);   // over four quarters
    // The first Note On or Note Off for the formerly sounding note after the bypass must be a Note
    // On.
    int notesAfter = 0;
    bool first = true;
    for (auto& m : after)
    {
        if (first && m.getNoteNumber() == sounding && (m.isNoteOn() || m.isNoteOff()))
        {
            EXPECT_TRUE (m.isNoteOn()) << "a stale Note Off after the bypass";
            first = false;
        }
        notesAfter += m.isNoteOn() ? 1 : 0;
    }
    EXPECT_GE (notesAfter, 12);
}

INSTANTIATE_TEST_SUITE_P (Formats, BypassedBinary,
                          ::testing::Values (Binary { "VST3", KVZ_VST3_PATH },
                                             Binary { "LV2", KVZ_LV2_DIR },
                                             Binary { "VST", KVZ_VST2_PATH }),
                          [] (const auto& info) { return std::string (info.param.formatName); });
