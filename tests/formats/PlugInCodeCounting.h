#pragma once

#include "support/AllocationCounter.h"

#include <juce_core/juce_core.h>
#include <algorithm>
#include <cstdint>

namespace kvz::formattest
{
    /** The addresses at which files whose path contains `pathPart` are mapped. */
    inline kvz::alloc::CodeRange mappedRangeOf (const juce::String& pathPart)
    {
        std::uintptr_t begin = UINTPTR_MAX, end = 0;
        for (auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/maps").loadFileAsString()))
        {
            if (! line.contains (pathPart))
                continue;
            const auto range = line.upToFirstOccurrenceOf (" ", false, false);
            begin = std::min (begin, (std::uintptr_t) range.upToFirstOccurrenceOf ("-", false, false).getHexValue64());
            end = std::max (end, (std::uintptr_t) range.fromFirstOccurrenceOf ("-", false, false).getHexValue64());
        }
        return begin < end ? kvz::alloc::CodeRange { (const void*) begin, (const void*) end } : kvz::alloc::CodeRange {};
    }

    /** Counts only what the plug-in's binary does: JUCE's hosting classes fill lists of their
        own in the first blocks and in the callbacks that take the plug-in's MIDI. */
    struct CountingOnlyForPlugIn
    {
        explicit CountingOnlyForPlugIn (const juce::String& binaryPathPart)
        {
            const auto plugIn = mappedRangeOf (binaryPathPart);
            const auto host = mappedRangeOf (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
            found = plugIn.begin != nullptr && host.begin != nullptr;
            if (found)
                kvz::alloc::countOnlyForPlugIn (plugIn, host);
        }

        ~CountingOnlyForPlugIn()  { kvz::alloc::countOnlyForPlugIn ({}, {}); }

        CountingOnlyForPlugIn (const CountingOnlyForPlugIn&) = delete;
        CountingOnlyForPlugIn& operator= (const CountingOnlyForPlugIn&) = delete;

        bool found = false;
    };
}
