/*
 * Checks a run's output files before anything is written and gathers what earlier runs left beside
 * them. Each check reads the destination that the output's staged writer recorded when it walked
 * the path, not the path text. The descriptor check runs over all outputs before any pair is
 * compared, so its message comes first even when two outputs also share a file.
 */
#include "OutputFiles.h"
#include "KvShownName.h"
#include <unistd.h>

namespace kvz::host
{
    juce::String descriptorName (int fd)
    {
        switch (fd)
        {
            case STDIN_FILENO:  return "standard input";
            case STDOUT_FILENO: return "standard output";
            case STDERR_FILENO: return "standard error";
            default:            return "descriptor " + juce::String (fd);
        }
    }

    juce::String findOutputClash (const OutputFiles& outputs)
    {
        // A non-negative descriptor means the walk ended at one of this process's open descriptors
        // rather than at a file path.
        for (const auto& output : outputs)
            if (const int fd = output->staged.getDestination().descriptor; fd >= 0)
                return output->name + " " + KvShownName::of (output->file.getFullPathName()) + " names this process's own " + descriptorName (fd)
                       + ", not a file; to send the event list to standard output use --events -; nothing was written";

        for (size_t i = 0; i < outputs.size(); ++i)
        {
            const auto& later = outputs[i]->staged.getDestination();
            // Each pair is compared once (j < i), and the earlier output's name comes first in the
            // message.
            for (size_t j = 0; j < i; ++j)
            {
                const auto& earlier = outputs[j]->staged.getDestination();
                // A pair where either destination has no path is never reported as one file.
                if (later.path.isNotEmpty() && earlier.path.isNotEmpty() && later.isSameFileAs (earlier))
                    return outputs[j]->name + " and " + outputs[i]->name + " name one file: " + KvShownName::of (later.path) + "; nothing was written";
            }
        }

        return {};
    }

    juce::StringArray findLeftovers (const OutputFiles& outputs)
    {
        juce::StringArray leftovers;
        // addIfNotAlreadyThere lists a leftover once even when several outputs share a folder and
        // so report it more than once.
        for (const auto& output : outputs)
            for (const auto& name : output->staged.findLeftovers())
                leftovers.addIfNotAlreadyThere (name);

        return leftovers;
    }
}
