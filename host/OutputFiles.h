#pragma once

#include "KvRegularFile.h"
#include <memory>
#include <vector>

namespace kvz::host
{
    /** One output file of a run, the name the user gave it, and its replacement. Its path is
        walked once, as it is made: what the outputs are compared by, why one cannot be written
        and the leftovers beside it all come from the walk the file is written through, so that
        a folder swapped in between cannot slip past the checks. The temporary file is made only
        by staged.begin(). */
    struct OutputFile
    {
        OutputFile (const juce::File& f, const juce::String& optionName)
            : file (f), name (optionName), staged (f, KvRegularFile::Staged::WalkOnly {}) {}

        const juce::File file;
        const juce::String name;
        KvRegularFile::Staged staged;

        JUCE_DECLARE_NON_COPYABLE (OutputFile)
    };

    using OutputFiles = std::vector<std::unique_ptr<OutputFile>>;

    /** "standard output", "descriptor 7", ... */
    juce::String descriptorName (int fd);

    /** Why the outputs cannot all be written, checked in this order: one names this process's
        own descriptor (replacing what the shell opened there would drop whatever else went into
        it), or two are one file (written twice, one would keep only the output renamed last).
        The message (for exit code 2), or empty. */
    juce::String findOutputClash (const OutputFiles& outputs);

    /** The files of the writer's temporary form beside the outputs, each once. */
    juce::StringArray findLeftovers (const OutputFiles& outputs);
}
