// kvzentra-host: plays the plug-in headless through the in-process host and writes what it sent
// as a Standard MIDI File and a readable event list.

#include "MidiExport.h"
#include "KvRegularFile.h"
#include "KvStateCodec.h"
#include "KvXmlFile.h"
#include "KvNumberText.h"
#include "KvzentraAudioProcessor.h"
#include <iostream>

namespace
{
    void printUsage()
    {
        std::cout <<
            "usage: kvzentra-host [options] [parameter_id=value ...]\n"
            "  --tempo BPM        host tempo (default 120)\n"
            "  --bars N           length in 4/4 bars (default 4)\n"
            "  --seconds S        length in seconds (instead of --bars)\n"
            "  --rate HZ          sample rate (default 48000)\n"
            "  --block N          block size in samples (default 256)\n"
            "  --state FILE       restore a saved host state block first\n"
            "  --preset FILE      load a .kvpreset file first\n"
            "  --save-state FILE  write the host state block after the run\n"
            "  --out FILE         MIDI file to write (default kvzentra-out.mid)\n"
            "  --events FILE      event list to write (default: the MIDI file's name with .txt; - for stdout)\n"
            "                     Output files are written whole or not at all, and only where a regular\n"
            "                     file or nothing stands (a symbolic link is written through).\n"
            "  --quiet            print nothing but errors\n"
            "  parameter_id=value sets a parameter to a value in its own range, e.g. zentra_row1_seqspd=2\n";
    }

    struct Options
    {
        double bpm = 120.0, rate = 48000.0, seconds = -1.0;
        int bars = 4, block = 256;
        juce::File stateFile, presetFile, saveStateFile;
        juce::File midiFile { juce::File::getCurrentWorkingDirectory().getChildFile ("kvzentra-out.mid") };
        juce::String eventsPath;
        bool quiet = false;
        juce::StringPairArray parameters;
    };

    /** Every played event is kept in memory until the files are written: the length is bounded. */
    constexpr double maxRunSeconds = 24.0 * 60.0 * 60.0;

    double lengthInSeconds (const Options& o)
    {
        return o.seconds >= 0.0 ? o.seconds : o.bars * 4.0 * 60.0 / o.bpm;
    }

    bool parse (int argc, char** argv, Options& o, juce::String& error)
    {
        auto cwd = juce::File::getCurrentWorkingDirectory();
        for (int i = 1; i < argc; ++i)
        {
            const juce::String arg (argv[i]);
            auto next = [&] () -> juce::String
            {
                if (i + 1 >= argc) { error = "missing value after " + arg; return {}; }
                return juce::String (argv[++i]);
            };

            if (arg == "--help" || arg == "-h")      { printUsage(); std::exit (0); }
            else if (arg == "--tempo")               o.bpm = KvNumberText::readDouble (next());
            else if (arg == "--bars")                o.bars = KvNumberText::readInt (next());
            else if (arg == "--seconds")             o.seconds = KvNumberText::readDouble (next());
            else if (arg == "--rate")                o.rate = KvNumberText::readDouble (next());
            else if (arg == "--block")               o.block = KvNumberText::readInt (next());
            else if (arg == "--state")               o.stateFile = cwd.getChildFile (next());
            else if (arg == "--preset")              o.presetFile = cwd.getChildFile (next());
            else if (arg == "--save-state")          o.saveStateFile = cwd.getChildFile (next());
            else if (arg == "--out")                 o.midiFile = cwd.getChildFile (next());
            else if (arg == "--events")              o.eventsPath = next();
            else if (arg == "--quiet")               o.quiet = true;
            else if (arg.containsChar ('=') && ! arg.startsWith ("-"))
                o.parameters.set (arg.upToFirstOccurrenceOf ("=", false, false), arg.fromFirstOccurrenceOf ("=", false, false));
            else
                error = "unknown argument: " + arg;

            if (error.isNotEmpty())
                return false;
        }

        if (! (o.bpm > 0.0 && o.bpm <= 999.0)) error = "tempo must lie between 0 and 999 bpm";
        else if (! (o.rate >= 8000.0 && o.rate <= 384000.0)) error = "sample rate must lie between 8000 and 384000";
        else if (o.block < 1 || o.block > 65536) error = "block size must lie between 1 and 65536";
        else if (o.seconds < 0.0 && o.bars < 1) error = "bars must be at least 1";
        else if (! std::isfinite (o.seconds)) error = "seconds must be a finite number";
        else if (lengthInSeconds (o) > maxRunSeconds) error = "a run may last at most 24 hours of audio";

        return error.isEmpty();
    }

    bool fail (const juce::String& message)
    {
        std::cerr << "kvzentra-host: " << message << std::endl;
        return false;
    }

    /** The host state block in a file: a regular file of sane size holding a block of ours. */
    bool readStateBlock (const juce::File& file, juce::MemoryBlock& block)
    {
        if (const auto read = KvRegularFile::read (file, KvXmlFile::maxTextBytes + KvStateCodec::minBlockBytes, block); read.failed())
            return fail ("cannot read " + file.getFullPathName() + ": " + read.getErrorMessage());

        const auto element = KvStateCodec::readBlock (block.getData(), (int) block.getSize());
        if (! KvzentraAudioProcessor::isStateElement (element.get()))
            return fail ("not a state block of this plug-in: " + file.getFullPathName());

        return true;
    }

    bool write (const juce::File& file, const juce::Result& written)
    {
        return written.wasOk() || fail ("cannot write " + file.getFullPathName() + ": " + written.getErrorMessage());
    }

    bool runHost (const Options& o)
    {
        const bool eventsToStandardOutput = o.eventsPath == "-";
        const auto eventsFile = o.eventsPath.isEmpty() ? o.midiFile.withFileExtension ("txt")
                                                       : juce::File::getCurrentWorkingDirectory().getChildFile (o.eventsPath);

        // Refused before the run, so that nothing is written when one output cannot be.
        juce::Array<juce::File> outputs { o.midiFile };
        if (! eventsToStandardOutput)
            outputs.add (eventsFile);
        if (o.saveStateFile != juce::File())
            outputs.add (o.saveStateFile);

        for (auto& output : outputs)
            if (! write (output, KvRegularFile::checkReplaceable (output)))
                return false;

        kvz::host::PluginHost::Settings settings;
        settings.sampleRate = o.rate;
        settings.blockSize = o.block;
        settings.bpm = o.bpm;
        kvz::host::PluginHost host (settings);

        if (o.stateFile != juce::File())
        {
            juce::MemoryBlock block;
            if (! readStateBlock (o.stateFile, block))
                return false;
            host.restoreState (block);
        }

        if (o.presetFile != juce::File())
        {
            // Presets come from anywhere: the plug-in's own guarded reader, never the bare parser.
            auto xml = KvXmlFile::parseFile (o.presetFile);
            if (xml == nullptr)
                return fail ("not an XML preset: " + o.presetFile.getFullPathName());
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
            host.restoreState (block);
        }

        for (auto& id : o.parameters.getAllKeys())
        {
            auto* p = host.findParameter (id);
            if (p == nullptr)
                return fail ("no parameter with the ID " + id);
            const auto value = KvNumberText::readDouble (o.parameters[id]);
            if (! std::isfinite (value))
                return fail ("the value of " + id + " is not a finite number: " + o.parameters[id]);
            host.setParameterRaw (id, (float) juce::jlimit (-1.0e30, 1.0e30, value));
        }

        const double seconds = lengthInSeconds (o);
        const auto samples = (juce::int64) std::llround (seconds * o.rate);
        auto events = host.run (samples);

        if (! write (o.midiFile, kvz::host::writeMidiFile (events, o.rate, { { 0, o.bpm } }, o.midiFile)))
            return false;

        const auto list = kvz::host::describeEvents (events, o.rate);
        if (eventsToStandardOutput)
            std::cout << list;
        else if (! write (eventsFile, KvRegularFile::replaceWithText (eventsFile, list)))
            return false;

        if (o.saveStateFile != juce::File() && ! write (o.saveStateFile, KvRegularFile::replace (o.saveStateFile, host.saveState())))
            return false;

        if (! o.quiet)
        {
            int notes = 0;
            for (auto& e : events)
                notes += e.message.isNoteOn() ? 1 : 0;

            std::cout << "Played " << juce::String (seconds, 2) << " s at " << o.bpm << " bpm, "
                      << o.rate << " Hz, blocks of " << o.block << ": "
                      << events.size() << " MIDI events, " << notes << " notes.\n";
            if (notes == 0)
                std::cout << "Nothing played.\n";
            std::cout << "Wrote " << o.midiFile.getFullPathName() << "\n";
        }

        return true;
    }
}

int main (int argc, char** argv)
{
    Options options;
    juce::String error;
    if (! parse (argc, argv, options, error))
    {
        std::cerr << "kvzentra-host: " << error << "\n\n";
        printUsage();
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    return runHost (options) ? 0 : 1;
}
