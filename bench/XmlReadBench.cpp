// The readers of outside text on the worst documents of each shape, accepted or refused: JUCE's
// XML parser takes time quadratic in the references of one attribute value, and its element
// looks through all its attributes for each one set, so each case fills a document of the
// largest size the readers take with what costs most of one kind. Reported per document, with
// the bytes JUCE's parser is handed and the peak memory of one read; the bound is 100 ms, and
// 16 MB over a plain preset.

#include "files/KvXmlFile.h"
#include "PeakMemory.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <benchmark/benchmark.h>
#include <ctime>
#include <limits>

namespace
{
    enum Filling { asciiAndControlReference, latinAndControlReference, controlReferences, latinReferences, astralAndReference, namedReferences,
                   shortAttributes, nestedComments, instructionsBeforeElements, namesBeyondAscii, entityExpansion,
                   defaultsEverywhere, entityText, deepNesting, commentThenNamesBeyondAscii, commentThenElementsBeyondAscii,
                   manyAttributesThenNameBeyondAscii, setAttributesInEveryElement, defaultsUpToTheBound, impliedDeclarations,
                   entityChain, emptyEntities, markupInCdata, overlongMarkup, wideEntityInEveryDefault,
                   layeredEntitiesInEveryDefault, textBetweenReferencesInEveryDefault, defaultsUpToTheAddedBound,
                   defaultsGivenToEveryElement, textBetweenElements, defaultsAndTextInEveryElement, plainPreset };

    /** The most attributes the readers set in each of two elements. */
    constexpr int setAttributesInOne = 2048;
    static_assert (2 * (size_t) setAttributesInOne * setAttributesInOne == KvXmlFile::maxSetAttributeCost);

    const std::string head = "<KVZENTRAFREE pluginVersion=\"1.18\" presetName=\"", tail = "\"/>";

    /** The pattern repeated as often as it fits in 'room' bytes. */
    std::string fill (const std::string& unit, size_t room)
    {
        std::string s;
        s.reserve (room);
        while (s.size() + unit.size() <= room)
            s += unit;
        return s;
    }

    std::string namesBeyondAsciiTag (const char* tag, int count)
    {
        std::string s = std::string ("<") + tag;
        for (int k = 0; k < count; ++k)
            s += " \xc3\xa9" + std::to_string (k) + "=\"\"";
        return s;
    }

    /** An entity that makes ten of the one a level below. */
    std::string layer (int level)
    {
        const auto below = "&e" + std::to_string (level - 1) + ";";
        return "<!ENTITY e" + std::to_string (level) + " '" + fill (below, 10 * below.size()) + "'>";
    }

    /** The entities, then attribute-list declarations of the default up to the size bound, each of
        another element, which the document does not hold. */
    std::string defaultsNaming (const std::string& entities, const std::string& defaultValue)
    {
        std::string s = "<!DOCTYPE KVZENTRAFREE [" + entities;
        for (int k = 0; s.size() + defaultValue.size() + 200 < KvXmlFile::maxTextBytes; ++k)
            s += "<!ATTLIST b" + std::to_string (k) + " a CDATA '" + defaultValue + "'>";
        return s + "]>" + head + "p" + tail;
    }

    /** A state element of at most the readers' largest size, filled with the case's pattern. */
    std::string worstDocument (Filling filling)
    {
        const auto max = KvXmlFile::maxTextBytes;
        const auto room = max - head.size() - tail.size() - 64;

        switch (filling)
        {
            case asciiAndControlReference: return head + fill ("a&#1;", room) + tail;
            case latinAndControlReference: return head + fill ("\xc3\xa9&#1;", room) + tail;
            case controlReferences:        return head + fill ("&#1;", room) + tail;
            case latinReferences:          return head + fill ("&#233;", room) + tail;
            case astralAndReference:       return head + fill ("\xf0\x9d\x84\x9e&#1;", room) + tail;
            case namedReferences:          return head + fill ("&amp;", room) + tail;
            case shortAttributes:          return "<KVZENTRAFREE " + fill ("a=\"\" ", room).substr (0, room - 8) + "/>";
            case nestedComments:           return "<KVZENTRAFREE>" + fill ("<!--x--><b/>", room) + "</KVZENTRAFREE>";
            case instructionsBeforeElements: return "<KVZENTRAFREE>" + fill ("<?x?><b/>", room) + "</KVZENTRAFREE>";
            case namesBeyondAscii:
                // The most the readers set in one element, then elements of a few each.
                return namesBeyondAsciiTag ("KVZENTRAFREE", setAttributesInOne) + ">"
                     + fill ("<\xc3\xa9 \xc3\xa4=\"\" \xc3\xb6=\"\"/>", max - 24 * 1024) + "</KVZENTRAFREE>";
            case entityExpansion:
                return "<!DOCTYPE KVZENTRAFREE [<!ENTITY e \"" + std::string (1000, 'e') + "\">]>"
                     + head + fill ("&e;", 3 * 131) + tail;
            case defaultsEverywhere:
                return "<!DOCTYPE KVZENTRAFREE [<!ATTLIST b c CDATA 'd'>]><KVZENTRAFREE>" + fill ("<b/>", 4 * 13000) + "</KVZENTRAFREE>";
            case entityText:
                return "<!DOCTYPE KVZENTRAFREE [<!ENTITY e \"&#38;#38;\">]><KVZENTRAFREE>" + fill ("&e;", 3 * 12500) + "</KVZENTRAFREE>";
            case deepNesting:
            {
                std::string one;
                for (int k = 1; k < KvXmlFile::maxDepth; ++k)
                    one = "<d>" + one + "</d>";
                return "<KVZENTRAFREE>" + fill (one, room) + "</KVZENTRAFREE>";
            }
            case commentThenNamesBeyondAscii:
                // A stand-in for the names once grew with the longest run of 'q' in the document.
                return "<!--" + std::string (100000, 'q') + "-->" + namesBeyondAsciiTag ("KVZENTRAFREE", 2000) + "/>";
            case commentThenElementsBeyondAscii:
                return "<!--" + std::string (64000, 'q') + "--><KVZENTRAFREE>" + fill ("<\xc3\xa9/>", max - 64000 - 40) + "</KVZENTRAFREE>";
            case manyAttributesThenNameBeyondAscii:
            {
                // JUCE's attributes are reached by index only, each from the first.
                std::string s = "<KVZENTRAFREE";
                for (int k = 0; k < (int) KvXmlFile::maxDistinctNames - 2; ++k)
                    s += " a" + std::to_string (k) + "=\"\"";
                return s + "><\xc3\xa9/></KVZENTRAFREE>";
            }
            case setAttributesInEveryElement:
            {
                // As many elements as fit of the most attributes the readers set in two (refused at the third).
                const auto one = namesBeyondAsciiTag ("b", setAttributesInOne) + "/>";
                return "<KVZENTRAFREE>" + fill (one, max - 40) + "</KVZENTRAFREE>";
            }
            case defaultsUpToTheBound:
            {
                // The most defaults in one element, in two elements.
                std::string declarations;
                for (int k = 0; k < setAttributesInOne; ++k)
                {
                    const auto name = "a" + std::to_string (k);
                    declarations += " " + name + " CDATA ''";
                }
                return "<!DOCTYPE KVZENTRAFREE [<!ATTLIST b" + declarations + ">]><KVZENTRAFREE>"
                     + fill ("<b/>", 4 * 2) + "</KVZENTRAFREE>";
            }
            case impliedDeclarations:
            {
                // Declared attributes that are never given nor defaulted, on every element.
                std::string declarations;
                for (int k = 0; k < 3000; ++k)
                    declarations += " a" + std::to_string (k) + " CDATA #IMPLIED";
                const auto subset = "<!DOCTYPE KVZENTRAFREE [<!ATTLIST b" + declarations + ">]><KVZENTRAFREE>";
                return subset + fill ("<b/>", max - subset.size() - 40) + "</KVZENTRAFREE>";
            }
            case entityChain:
            {
                // Each entity refers to the one before; the last is used throughout (refused at the bound).
                std::string subset = "<!DOCTYPE KVZENTRAFREE [<!ENTITY e0 'x'>";
                for (int k = 1; k < 3000; ++k)
                    subset += "<!ENTITY e" + std::to_string (k) + " '&e" + std::to_string (k - 1) + ";'>";
                subset += "]><KVZENTRAFREE>";
                return subset + fill ("&e2999;", max - subset.size() - 40) + "</KVZENTRAFREE>";
            }
            case emptyEntities:
            {
                // An entity of many references to an empty one, used throughout.
                const auto subset = "<!DOCTYPE KVZENTRAFREE [<!ENTITY e ''><!ENTITY f '" + fill ("&e;", 30000) + "'>]><KVZENTRAFREE>";
                return subset + fill ("&f;", max - subset.size() - 40) + "</KVZENTRAFREE>";
            }
            case markupInCdata:
                // Text JUCE is handed escaped: four bytes for each '<'.
                return "<KVZENTRAFREE><![CDATA[" + std::string (room, '<') + "]]></KVZENTRAFREE>";
            case overlongMarkup:
                // Elements behind overlong '<', which JUCE's decoder would read as markup (refused).
                return "<KVZENTRAFREE>" + fill ("\xc0\xbc" "a>", room) + "</KVZENTRAFREE>";
            case wideEntityInEveryDefault:
                // Attribute-list defaults are expanded where they are declared, given or not.
                return defaultsNaming ("<!ENTITY e '" + std::string (64 * 1024, 'x') + "'>", "&e;");
            case layeredEntitiesInEveryDefault:
                // 80,000 bytes from each default, of 4 bytes written.
                return defaultsNaming ("<!ENTITY e0 '" + std::string (80, 'x') + "'>" + layer (1) + layer (2) + layer (3), "&e3;");
            case textBetweenReferencesInEveryDefault:
                return defaultsNaming ("<!ENTITY e '" + std::string (10000, 'x') + "'>", fill ("t&e;", 4 * 12));
            case defaultsUpToTheAddedBound:
            {
                // Defaults given to no element, adding all the bound allows (read).
                const auto subset = "<!DOCTYPE KVZENTRAFREE [<!ENTITY e '" + std::string (1020, 'x') + "'>"
                                  + fill ("<!ATTLIST b a CDATA '&e;'>", 26 * (KvXmlFile::maxAddedBytes / 1020)) + "]>";
                return subset + head + fill ("p", max - subset.size() - head.size() - tail.size()) + tail;
            }
            case defaultsGivenToEveryElement:
            {
                // A default of an entity given to every element (refused at the bound).
                const auto subset = "<!DOCTYPE KVZENTRAFREE [<!ENTITY e '" + std::string (1000, 'x') + "'><!ATTLIST b a CDATA '&e;'>]><KVZENTRAFREE>";
                return subset + fill ("<b/>", max - subset.size() - 40) + "</KVZENTRAFREE>";
            }
            case textBetweenElements:
                // Every text is kept: one text element for each byte between two empty elements.
                return "<KVZENTRAFREE>" + fill ("x<b/>", room) + "</KVZENTRAFREE>";
            case defaultsAndTextInEveryElement:
            {
                // The same, each element given a default of the subset as well, of a name beyond
                // ASCII, which the reader sets itself (read: the text fills up first).
                const std::string subset = "<!DOCTYPE KVZENTRAFREE [<!ATTLIST b \xc3\xa9 CDATA ''>]><KVZENTRAFREE>";
                return subset + fill ("x<b/>", room - subset.size()) + "</KVZENTRAFREE>";
            }
            case plainPreset:
            {
                // For comparison: a preset's size, one value for each of the 130 parameters.
                std::string s = "<KVZENTRAFREE pluginVersion=\"1.19\" presetName=\"Plain\"";
                for (int k = 0; k < 130; ++k)
                    s += " p" + std::to_string (k) + "=\"0.5\"";
                return s + "/>";
            }
        }

        return {};
    }

    /** What the readers do with each case; a surprise is an error, not a figure. */
    bool isAccepted (Filling filling)
    {
        // Short attributes are all named "a": a name given twice is refused.
        return filling != entityChain && filling != emptyEntities && filling != setAttributesInEveryElement
            && filling != shortAttributes && filling != overlongMarkup && filling != wideEntityInEveryDefault
            && filling != layeredEntitiesInEveryDefault && filling != textBetweenReferencesInEveryDefault
            && filling != defaultsGivenToEveryElement;
    }

    /** The growth of the process's resident memory at its peak during one read, in MB. */
    double peakMegabytesOfOneRead (const std::string& document)
    {
        return kvz::bench::peakMegabytes ([&]
        {
            auto element = KvXmlFile::parseBytes (document.data(), document.size());
            benchmark::DoNotOptimize (element);
        });
    }

    void readerBench (benchmark::State& state)
    {
        const auto filling = (Filling) state.range (0);
        const auto document = worstDocument (filling);
        bool accepted = false;

        for (auto _ : state)
        {
            auto element = KvXmlFile::parseBytes (document.data(), document.size());
            accepted = element != nullptr;
            benchmark::DoNotOptimize (element);
        }

        if (accepted != isAccepted (filling))
            state.SkipWithError (accepted ? "the document was read" : "the document was refused");

        KvXmlFile::ReadCost cost;
        KvXmlFile::parseBytes (document.data(), document.size(), cost);
        state.counters["bytes"] = (double) document.size();
        state.counters["juceBytes"] = (double) cost.juceTextBytes;
        state.counters["addedBytes"] = (double) cost.addedBytes;
        state.counters["peakMB"] = peakMegabytesOfOneRead (document);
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

namespace
{
    /** Names no earlier document of the process held, sorting before all of theirs (the costliest
        place in JUCE's table): two letters for the document, counting down, then a count. */
    std::string newName (int document, size_t k)
    {
        static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        const auto rank = 52 * 52 - 1 - document % (52 * 52);
        std::string name { digits[rank / 52], digits[rank % 52] };
        do { name += digits[k % 62]; k /= 62; } while (k > 0);
        return name;
    }

    /** Elements of new names up to the size bound (about 19,000), or as many as a document may hold. */
    std::string documentOfNewNames (int document, bool fillTheSizeBound)
    {
        std::string s = "<KVZENTRAFREE>";
        const auto names = fillTheSizeBound ? std::numeric_limits<size_t>::max() : KvXmlFile::maxDistinctNames - 1;
        for (size_t k = 0; k < names && s.size() + 32 < KvXmlFile::maxTextBytes; ++k)
            s += "<" + newName (document, k) + "/>";
        return s + "</KVZENTRAFREE>";
    }

    double threadMilliseconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
    }

    /** Twelve documents of names new to the process read one after another, as a project of twelve
        instances or a folder of shared presets brings them: JUCE keeps every name in one sorted
        table, inserting each new one in place. Reported: the first read, the slowest, their ratio. */
    void newNamesInSequenceBench (benchmark::State& state)
    {
        static int documents = 0;
        const bool fillTheSizeBound = state.range (0) != 0;
        double first = 0, slowest = 0;
        size_t bytes = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            std::vector<std::string> texts;
            for (int k = 0; k < 12; ++k)
                texts.push_back (documentOfNewNames (documents++, fillTheSizeBound));
            state.ResumeTiming();

            for (size_t k = 0; k < texts.size(); ++k)
            {
                // The thread's own time: what a busy machine takes away between reads is not the read's.
                const auto start = threadMilliseconds();
                auto element = KvXmlFile::parseBytes (texts[k].data(), texts[k].size());
                if ((element != nullptr) == fillTheSizeBound)
                    state.SkipWithError (fillTheSizeBound ? "a document of too many names was read" : "a document was refused");
                element.reset();
                const auto ms = threadMilliseconds() - start;

                first = k == 0 ? ms : first;
                slowest = std::max (slowest, ms);
            }
            bytes = texts.back().size();
        }

        state.counters["bytes"] = (double) bytes;
        state.counters["firstCpuMs"] = first;
        state.counters["slowestCpuMs"] = slowest;
        state.counters["slowestToFirst"] = first > 0 ? slowest / first : 0;
    }
}

BENCHMARK (newNamesInSequenceBench)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (readerBench)->DenseRange (asciiAndControlReference, plainPreset)->Unit (benchmark::kMillisecond);
BENCHMARK (restoreBench)->DenseRange (asciiAndControlReference, shortAttributes)->Arg (commentThenElementsBeyondAscii)
                        ->Arg (setAttributesInEveryElement)->Unit (benchmark::kMillisecond);
