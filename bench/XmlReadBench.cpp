// The readers of outside text on the worst documents they accept: JUCE's XML parser takes time
// quadratic in the character references of one attribute value, so each case fills a document
// of the largest size the readers take with the references that cost most, or holds as many
// names beyond ASCII, entities, defaults or nested elements as they take. Reported per
// document; the bound is 100 ms.

#include "core/KvXmlFile.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <benchmark/benchmark.h>

namespace
{
    enum Filling { asciiAndControlReference, latinAndControlReference, controlReferences, latinReferences, astralAndReference, namedReferences,
                   shortAttributes, nestedComments, instructionsBeforeElements, namesBeyondAscii, entityExpansion,
                   defaultsEverywhere, entityText, deepNesting };

    /** A state element of exactly the readers' largest size, filled with the case's pattern. */
    std::string worstDocument (Filling filling)
    {
        const std::string head = "<KVZENTRAFREE pluginVersion=\"1.18\" presetName=\"", tail = "\"/>";
        const auto room = KvXmlFile::maxTextBytes - head.size() - tail.size() - 64;

        const auto fill = [room] (const std::string& unit)
        {
            std::string s;
            s.reserve (room);
            while (s.size() + unit.size() <= room)
                s += unit;
            return s;
        };

        switch (filling)
        {
            case asciiAndControlReference: return head + fill ("a&#1;") + tail;
            case latinAndControlReference: return head + fill ("\xc3\xa9&#1;") + tail;
            case controlReferences:        return head + fill ("&#1;") + tail;
            case latinReferences:          return head + fill ("&#233;") + tail;
            case astralAndReference:       return head + fill ("\xf0\x9d\x84\x9e&#1;") + tail;
            case namedReferences:          return head + fill ("&amp;") + tail;
            case shortAttributes:          return "<KVZENTRAFREE " + fill ("a=\"\" ").substr (0, room - 8) + "/>";
            case nestedComments:           return "<KVZENTRAFREE>" + fill ("<!--x--><b/>") + "</KVZENTRAFREE>";
            case instructionsBeforeElements: return "<KVZENTRAFREE>" + fill ("<?x?><b/>") + "</KVZENTRAFREE>";
            case namesBeyondAscii:
            {
                // As many as the readers take in one element (each set again by name), then
                // elements of a few each.
                std::string s = "<KVZENTRAFREE";
                for (int k = 0; k < 2040; ++k)
                    s += " \xc3\xa9" + std::to_string (k) + "=\"\"";
                s += ">";
                while (s.size() + 40 < KvXmlFile::maxTextBytes)
                    s += "<\xc3\xa9 \xc3\xa4=\"\" \xc3\xb6=\"\"/>";
                return s + "</KVZENTRAFREE>";
            }
            case entityExpansion:
                return "<!DOCTYPE KVZENTRAFREE [<!ENTITY e \"" + std::string (1000, 'e') + "\">]>"
                     + head + fill ("&e;").substr (0, 3 * 125) + tail;
            case defaultsEverywhere:
                return "<!DOCTYPE KVZENTRAFREE [<!ATTLIST b c CDATA 'd'>]><KVZENTRAFREE>" + fill ("<b/>").substr (0, 4 * 21000) + "</KVZENTRAFREE>";
            case entityText:
                return "<!DOCTYPE KVZENTRAFREE [<!ENTITY e \"&#38;#38;\">]><KVZENTRAFREE>" + fill ("&e;").substr (0, 3 * 12500) + "</KVZENTRAFREE>";
            case deepNesting:
            {
                std::string one;
                for (int k = 1; k < KvXmlFile::maxDepth; ++k)
                    one = "<d>" + one + "</d>";
                return "<KVZENTRAFREE>" + fill (one) + "</KVZENTRAFREE>";
            }
        }

        return {};
    }

    void readerBench (benchmark::State& state)
    {
        const auto document = worstDocument ((Filling) state.range (0));
        bool accepted = false;

        for (auto _ : state)
        {
            auto element = KvXmlFile::parseBytes (document.data(), document.size());
            accepted = element != nullptr;
            benchmark::DoNotOptimize (element);
        }

        // A refused document would measure the refusal, not the parser.
        if (! accepted)
            state.SkipWithError ("the document was refused");

        state.counters["bytes"] = (double) document.size();
    }

    void restoreBench (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        const auto text = worstDocument ((Filling) state.range (0));

        // The host block, as the plug-in writes one: magic, length, the text, a zero byte.
        std::string bytes ("VC2!", 4);
        const auto length = (juce::uint32) text.size();
        bytes.append (reinterpret_cast<const char*> (&length), 4);
        bytes += text;
        bytes.push_back (0);

        for (auto _ : state)
            processor->setStateInformation (bytes.data(), (int) bytes.size());

        state.counters["bytes"] = (double) bytes.size();
    }
}

BENCHMARK (readerBench)->DenseRange (asciiAndControlReference, deepNesting)->Unit (benchmark::kMillisecond);
BENCHMARK (restoreBench)->DenseRange (asciiAndControlReference, shortAttributes)->Unit (benchmark::kMillisecond);
