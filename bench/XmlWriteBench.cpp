// Writing the documents the plug-in keeps, on the worst shapes the readers take (each read from at
// most 128 KiB) and on an ordinary preset: the plug-in's writer, whole and stopped at 128 KiB as
// the settings and presets are, and JUCE's XmlElement::writeTo for comparison (one iteration:
// on the first shape it builds 225 MB). Reported per document, with the bytes read, the bytes
// written and the peak memory of one write.

#include "files/KvXmlFile.h"
#include "files/KvXmlWriter.h"
#include "unit/LargeXmlFixtures.h"
#include "PeakMemory.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <benchmark/benchmark.h>

namespace
{
    enum Shape { quotesAfterLongName, shortAttributesAfterLongName, deepNesting, plainPreset };

    /** The state element the plug-in saves in a preset, as a text. */
    std::string presetText()
    {
        juce::ScopedJuceInitialiser_GUI juce;
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    }

    std::string textOf (Shape shape)
    {
        switch (shape)
        {
            case quotesAfterLongName:           return kvz::test::quotesSettingsText();
            case shortAttributesAfterLongName:  return kvz::test::longNameSettingsText();
            case deepNesting:                   return kvz::test::deepNestingText();
            case plainPreset:                   return presetText();
        }
        return {};
    }

    using kvz::bench::peakMegabytes;

    struct Document
    {
        explicit Document (Shape shape) : text (textOf (shape)), element (KvXmlFile::parseBytes (text.data(), text.size())) {}

        std::string text;
        std::unique_ptr<juce::XmlElement> element;
    };

    size_t writeWithThePlugIn (const juce::XmlElement& element, size_t maxBytes, bool& complete)
    {
        KvXmlWriter::Options options;
        options.maxBytes = maxBytes;
        juce::MemoryOutputStream out;
        const auto outcome = KvXmlWriter::write (element, out, options);
        complete = outcome.complete;
        return out.getDataSize();
    }

    void writerBench (benchmark::State& state)
    {
        const Document document ((Shape) state.range (0));
        const auto bound = state.range (1) != 0 ? KvXmlFile::maxTextBytes : std::numeric_limits<size_t>::max();
        if (document.element == nullptr)
        {
            state.SkipWithError ("the readers refused the document");
            return;
        }

        size_t written = 0;
        bool complete = false;
        for (auto _ : state)
            written = writeWithThePlugIn (*document.element, bound, complete);

        state.counters["bytesRead"] = (double) document.text.size();
        state.counters["bytesWritten"] = (double) written;
        state.counters["complete"] = complete ? 1.0 : 0.0;
        state.counters["peakMB"] = peakMegabytes ([&] { writeWithThePlugIn (*document.element, bound, complete); });
    }

    void juceWriterBench (benchmark::State& state)
    {
        const Document document ((Shape) state.range (0));
        if (document.element == nullptr)
        {
            state.SkipWithError ("the readers refused the document");
            return;
        }

        auto write = [&]
        {
            juce::MemoryOutputStream out;
            document.element->writeTo (out, juce::XmlElement::TextFormat());
            return out.getDataSize();
        };

        size_t written = 0;
        for (auto _ : state)
            written = write();

        state.counters["bytesRead"] = (double) document.text.size();
        state.counters["bytesWritten"] = (double) written;
        state.counters["peakMB"] = peakMegabytes (write);
    }
}

// Second argument: 1 stops at 128 KiB, as settings and presets are written.
BENCHMARK (writerBench)->ArgsProduct ({ benchmark::CreateDenseRange (quotesAfterLongName, plainPreset, 1), { 0, 1 } })
                       ->Unit (benchmark::kMillisecond);
BENCHMARK (juceWriterBench)->DenseRange (quotesAfterLongName, plainPreset)->Iterations (1)->Unit (benchmark::kMillisecond);
