#pragma once

// Counts calls to the allocation functions (malloc family, every operator new and delete), to
// pthread_mutex_lock and to write made on threads that asked for it. The program that links
// AllocationCounter.cpp replaces those functions; linked with
// -Wl,--dynamic-list=allocation-functions.list it also exports them, so plug-in binaries it
// loads call them too.

#include <cstddef>

namespace kvz::alloc
{
    /** False under a sanitizer, which owns the allocator: nothing is counted then. */
    bool isCounting() noexcept;

    void countOnThisThread (bool shouldCount) noexcept;

    struct CodeRange
    {
        const void* begin = nullptr;
        const void* end = nullptr;
    };

    /** From now on, counts a call only when, walking up the stack, code of the plug-in comes
        before code of the host: the plug-in's own allocations, also inside library functions
        it calls, but not the host's, nor those the host makes in callbacks from the plug-in.
        Empty ranges count every call again. */
    void countOnlyForPlugIn (CodeRange plugIn, CodeRange host) noexcept;

    struct Counts
    {
        int allocations = 0;    // malloc, calloc, realloc, memalign & co., every operator new
        int releases = 0;       // free, every operator delete (of something)
        int mutexLocks = 0;     // pthread_mutex_lock
        int writes = 0;         // write
        /** The most bytes one allocation asked for (realloc: the new size; calloc: the product). */
        std::size_t largestAllocation = 0;
        /** The most memory (usable sizes of the blocks) the counting threads held at once beyond
            what they held at the last takeCounts. */
        long long peakBytes = 0;
        /** Allocations and releases. */
        int total() const noexcept  { return allocations + releases; }
    };

    /** The return addresses (the counter's own left out) of the first allocation or release
        counted since the last takeCounts, walked only while counting for the plug-in alone
        (countOnlyForPlugIn); call it before takeCounts. Returns how many it wrote. */
    int takeFirstCountedStack (void** frames, int capacity) noexcept;

    /** What was counted since the last call, on every thread. */
    Counts takeCounts() noexcept;

    /** Counts on this thread while it lives. */
    struct ScopedCounting
    {
        ScopedCounting() noexcept   { countOnThisThread (true); }
        ~ScopedCounting()           { countOnThisThread (false); }
        ScopedCounting (const ScopedCounting&) = delete;
        ScopedCounting& operator= (const ScopedCounting&) = delete;
    };
}
