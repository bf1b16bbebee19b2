#pragma once

#include <malloc.h>
#include <cstring>
#include <fstream>
#include <string>

namespace kvz::bench
{
    /** A field of /proc/self/status in kB, or -1. */
    inline long statusKilobytes (const char* field)
    {
        std::ifstream status ("/proc/self/status");
        std::string line;
        while (std::getline (status, line))
            if (line.rfind (field, 0) == 0)
                return std::stol (line.substr (std::strlen (field)));
        return -1;
    }

    /** The growth of the process's resident memory at its peak while 'work' runs once, in MB. */
    template <typename Work>
    double peakMegabytes (Work&& work)
    {
        malloc_trim (0);
        std::ofstream ("/proc/self/clear_refs") << "5";   // the peak starts again from here
        const auto before = statusKilobytes ("VmRSS:");
        work();
        const auto peak = statusKilobytes ("VmHWM:");
        return before < 0 || peak < 0 ? -1.0 : (double) (peak - before) / 1024.0;
    }
}
