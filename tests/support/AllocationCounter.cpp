/*
 * Replaces the C allocation functions, every operator new and delete, pthread_mutex_lock and write
 * with versions that note the call and then pass it on to glibc's own entry points. Each note
 * first asks shouldCount: the thread must have turned counting on and, once countOnlyForPlugIn has
 * set ranges, a stack walk must meet plug-in code before host code. Counted calls bump shared
 * atomic counters and move live and peak bytes by malloc_usable_size, and the first counted
 * allocation or release keeps its stack. takeCounts reads and zeroes everything, so
 * takeFirstCountedStack has to come before it.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <execinfo.h>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

#if ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__) && defined (__GLIBC__)
 // The replacements are compiled only for glibc without ASan or TSan; otherwise the note functions
 // still exist but nothing calls them.
 #define KVZ_COUNT_ALLOCATIONS 1
#else
 #define KVZ_COUNT_ALLOCATIONS 0
#endif

// The counter's own functions go into one section, so that the stack walk can step over them.
#define KVZ_COUNTER_CODE __attribute__ ((section ("kvz_counter_text"), noinline))
// The linker defines these bounds for the named section, so any return address between them is
// counter code that walks skip.
extern "C" const char __start_kvz_counter_text[], __stop_kvz_counter_text[];

namespace kvz::alloc
{
    namespace
    {
        // Per thread: whether counting is on here, and whether a backtrace is running, which stops
        // the counted functions it calls from walking again.
        thread_local bool countingThisThread = false, walkingStack = false;
        // The stack of this thread's last walk, and the first counted allocation's or release's.
        constexpr int maxFrames = 64;
        // Filled by calledByPlugIn and read by keepStackIfFirst on the same thread during one
        // counted call.
        thread_local void* walkedFrames[maxFrames];
        thread_local int walkedFrameCount = 0;
        // Shared; written only by the thread that wins firstCountedTaken, until takeCounts resets
        // it.
        void* firstCountedFrames[maxFrames];
        std::atomic<int> firstCountedFrameCount { 0 };
        std::atomic<bool> firstCountedTaken { false };
        std::atomic<int> allocationCalls { 0 }, releaseCalls { 0 }, mutexLockCalls { 0 }, writeCalls { 0 };
        std::atomic<std::size_t> largestAllocation { 0 };
        std::atomic<long long> liveBytes { 0 }, peakBytes { 0 };

        // The peak only ever rises. Example: live 100 and peak 120, an allocation of 48 makes live
        // 148 and peak 148; a release of 48 then brings live back to 100 while the peak stays 148.
        KVZ_COUNTER_CODE void addLiveBytes (long long delta) noexcept
        {
            const auto now = liveBytes.fetch_add (delta, std::memory_order_relaxed) + delta;
            // On failure compare_exchange_weak reloads peak, so the loop retries only while the
            // new total is still higher than what another thread stored.
            for (auto peak = peakBytes.load(); now > peak && ! peakBytes.compare_exchange_weak (peak, now);)
            {
            }
        }
        // Set by countOnlyForPlugIn; equal begin and end, as before the first call, mean no
        // filtering.
        std::atomic<std::uintptr_t> plugInBegin { 0 }, plugInEnd { 0 }, hostBegin { 0 }, hostEnd { 0 };

        bool within (void* address, const std::atomic<std::uintptr_t>& begin, const std::atomic<std::uintptr_t>& end) noexcept
        {
            return (std::uintptr_t) address >= begin.load() && (std::uintptr_t) address < end.load();
        }

        /** Whether the nearest caller that is either plug-in or host code is the plug-in's. */
        KVZ_COUNTER_CODE bool calledByPlugIn() noexcept
        {
            if (plugInBegin.load() == plugInEnd.load())
                return true;
            if (walkingStack)       // the stack walk's own first-time set-up
                return false;

            // Walking with the flag set makes any counted call that backtrace makes return false
            // at once instead of walking again.
            walkingStack = true;
            void* frames[256];
            const int n = backtrace (frames, 256);
            walkingStack = false;

            // Keeps up to maxFrames frames outside the counter section, for keepStackIfFirst to
            // copy if this call is the first counted one.
            walkedFrameCount = 0;
            for (int i = 0; i < n && walkedFrameCount < maxFrames; ++i)
                if (! ((std::uintptr_t) frames[i] >= (std::uintptr_t) __start_kvz_counter_text
                        && (std::uintptr_t) frames[i] < (std::uintptr_t) __stop_kvz_counter_text))
                    walkedFrames[walkedFrameCount++] = frames[i];

            // Frames run from the innermost caller outward, so the first frame in either range
            // decides. Example: counter, a C++ runtime frame, plug-in, host gives true at the
            // plug-in frame.
            for (int i = 0; i < n; ++i)
            {
                if ((std::uintptr_t) frames[i] >= (std::uintptr_t) __start_kvz_counter_text
                     && (std::uintptr_t) frames[i] < (std::uintptr_t) __stop_kvz_counter_text)
                    continue;       // the counter itself

                if (within (frames[i], plugInBegin, plugInEnd))
                    return true;
                if (within (frames[i], hostBegin, hostEnd))
                    return false;
            }
            // A stack with no frame in either range is not counted.
            return false;
        }

        // Clearing the count first means a call that returns before walking, when counting is off
        // or no ranges are set, leaves no stale stack from an earlier walk.
        KVZ_COUNTER_CODE bool shouldCount() noexcept
        {
            walkedFrameCount = 0;
            return countingThisThread && calledByPlugIn();
        }

        /** Keeps the stack of the first counted allocation or release since takeCounts. */
        KVZ_COUNTER_CODE void keepStackIfFirst() noexcept
        {
            // The exchange lets exactly one thread store its stack per takeCounts period.
            if (firstCountedTaken.exchange (true))
                return;
            for (int i = 0; i < walkedFrameCount; ++i)
                firstCountedFrames[i] = walkedFrames[i];
            firstCountedFrameCount = walkedFrameCount;
        }
    }

    bool isCounting() noexcept                          { return KVZ_COUNT_ALLOCATIONS != 0; }
    void countOnThisThread (bool shouldCount) noexcept  { countingThisThread = shouldCount; }

    int takeFirstCountedStack (void** frames, int capacity) noexcept
    {
        // Returns 0 after takeCounts, which zeroes the stored count.
        const int n = std::min (capacity, firstCountedFrameCount.load());
        for (int i = 0; i < n; ++i)
            frames[i] = firstCountedFrames[i];
        return n;
    }

    Counts takeCounts() noexcept
    {
        // Resetting liveBytes makes the next peak measure growth beyond what is held now; each
        // counter is exchanged on its own, not as one snapshot.
        liveBytes = 0;
        firstCountedFrameCount = 0;
        firstCountedTaken = false;
        return { allocationCalls.exchange (0), releaseCalls.exchange (0), mutexLockCalls.exchange (0), writeCalls.exchange (0),
                 largestAllocation.exchange (0), peakBytes.exchange (0) };
    }

    void countOnlyForPlugIn (CodeRange plugIn, CodeRange host) noexcept
    {
        void* frames[4];
        backtrace (frames, 4);      // loads what the stack walk needs now, not while counting
        plugInBegin = (std::uintptr_t) plugIn.begin;
        plugInEnd = (std::uintptr_t) plugIn.end;
        hostBegin = (std::uintptr_t) host.begin;
        hostEnd = (std::uintptr_t) host.end;
    }

    /** 'bytes': what the allocation holds (its usable size), 'releasedBytes' what it gave back (realloc). */
    KVZ_COUNTER_CODE void noteAllocation (std::size_t size, std::size_t bytes = 0, std::size_t releasedBytes = 0) noexcept
    {
        if (! shouldCount())
            return;

        keepStackIfFirst();
        addLiveBytes ((long long) bytes - (long long) releasedBytes);
        allocationCalls.fetch_add (1, std::memory_order_relaxed);
        // Same retry pattern as the peak: the largest size only ever rises.
        for (auto largest = largestAllocation.load(); size > largest && ! largestAllocation.compare_exchange_weak (largest, size);)
        {
        }
    }

    KVZ_COUNTER_CODE void noteMutexLock() noexcept
    {
        if (shouldCount())
            mutexLockCalls.fetch_add (1, std::memory_order_relaxed);
    }

    KVZ_COUNTER_CODE void noteWrite() noexcept
    {
        if (shouldCount())
            writeCalls.fetch_add (1, std::memory_order_relaxed);
    }

    /** Freeing nothing (free (nullptr), delete nullptr) does no work and is not counted. */
    KVZ_COUNTER_CODE void noteRelease (const void* p, std::size_t bytes = 0) noexcept
    {
        // The null test comes first, so freeing null costs no stack walk.
        if (p != nullptr && shouldCount())
        {
            keepStackIfFirst();
            releaseCalls.fetch_add (1, std::memory_order_relaxed);
            addLiveBytes (-(long long) bytes);
        }
    }
}

#if KVZ_COUNT_ALLOCATIONS
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
    ssize_t __write (int, const void*, size_t);
    // The library's own lock, under the name it keeps for compatibility.
    int kvzRealMutexLock (pthread_mutex_t*);
    __asm__ (".symver kvzRealMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
}

namespace
{
    using kvz::alloc::noteAllocation;
    using kvz::alloc::noteRelease;

    // Zero for null, so a failed allocation adds no live bytes.
    KVZ_COUNTER_CODE size_t usableBytes (void* p) noexcept
    {
        return p != nullptr ? malloc_usable_size (p) : 0;
    }

    /** The allocation, noted once made. */
    KVZ_COUNTER_CODE void* noted (size_t size, void* p) noexcept
    {
        // A failed allocation is still noted as a call, with zero bytes.
        noteAllocation (size, usableBytes (p));
        return p;
    }

    KVZ_COUNTER_CODE void* allocate (size_t size) noexcept
    {
        // operator new of zero bytes must return a distinct non-null pointer, so one byte is asked
        // for while 0 is reported as the size.
        return noted (size, __libc_malloc (size == 0 ? 1 : size));
    }

    KVZ_COUNTER_CODE void* allocateAligned (size_t size, std::align_val_t alignment) noexcept
    {
        return noted (size, __libc_memalign ((size_t) alignment, size == 0 ? 1 : size));
    }

    // Only the throwing forms of new go through this; the nothrow forms return null as is.
    KVZ_COUNTER_CODE void* orThrow (void* p)
    {
        if (p == nullptr)
            throw std::bad_alloc();
        return p;
    }

    // The usable size is read before the block is freed, since it cannot be asked for afterwards.
    KVZ_COUNTER_CODE void release (void* p) noexcept
    {
        noteRelease (p, usableBytes (p));
        __libc_free (p);
    }
}

extern "C"
{
    // Unlike operator new, malloc passes a zero size through unchanged.
    KVZ_COUNTER_CODE void* malloc (size_t size)                { return noted (size, __libc_malloc (size)); }
    // The size reported is the product count times size.
    KVZ_COUNTER_CODE void* calloc (size_t count, size_t size)  { return noted (count * size, __libc_calloc (count, size)); }
    KVZ_COUNTER_CODE void* memalign (size_t a, size_t size)    { return noted (size, __libc_memalign (a, size)); }
    KVZ_COUNTER_CODE void* aligned_alloc (size_t a, size_t size)  { return noted (size, __libc_memalign (a, size)); }
    KVZ_COUNTER_CODE void free (void* p)                       { release (p); }

    KVZ_COUNTER_CODE void* realloc (void* p, size_t size)
    {
        // Measured before the call, because realloc may free the old block; a null p gives 0, as
        // for malloc.
        const auto before = usableBytes (p);
        auto* result = __libc_realloc (p, size);
        // A failed realloc keeps the block it was given.
        noteAllocation (size, result != nullptr ? usableBytes (result) : before, before);
        return result;
    }

    // Locking goes through glibc's versioned alias instead of the name, which this replacement now
    // owns and would call itself.
    KVZ_COUNTER_CODE int pthread_mutex_lock (pthread_mutex_t* m)   { kvz::alloc::noteMutexLock(); return kvzRealMutexLock (m); }
    // glibc's internal __write performs the write without coming back here.
    KVZ_COUNTER_CODE ssize_t write (int fd, const void* data, size_t size)  { kvz::alloc::noteWrite(); return __write (fd, data, size); }

    KVZ_COUNTER_CODE int posix_memalign (void** result, size_t alignment, size_t size)
    {
        // An alignment below pointer size or not a power of two is refused, still noted as one
        // allocation call with no bytes, and *result is left unchanged.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        {
            noteAllocation (size);
            return EINVAL;
        }
        auto* p = noted (size, __libc_memalign (alignment, size));
        // On failure *result is left unchanged as well.
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }
}

// Each form of new ends in allocate or allocateAligned; the throwing ones add orThrow on top.
KVZ_COUNTER_CODE void* operator new (size_t size)                                                     { return orThrow (allocate (size)); }
KVZ_COUNTER_CODE void* operator new[] (size_t size)                                                   { return orThrow (allocate (size)); }
KVZ_COUNTER_CODE void* operator new (size_t size, const std::nothrow_t&) noexcept                     { return allocate (size); }
KVZ_COUNTER_CODE void* operator new[] (size_t size, const std::nothrow_t&) noexcept                   { return allocate (size); }
KVZ_COUNTER_CODE void* operator new (size_t size, std::align_val_t a)                                 { return orThrow (allocateAligned (size, a)); }
KVZ_COUNTER_CODE void* operator new[] (size_t size, std::align_val_t a)                               { return orThrow (allocateAligned (size, a)); }
KVZ_COUNTER_CODE void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept    { return allocateAligned (size, a); }
KVZ_COUNTER_CODE void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept  { return allocateAligned (size, a); }

// Every delete form frees through release: the size and alignment arguments are ignored, because
// the bytes come from the block's usable size.
KVZ_COUNTER_CODE void operator delete (void* p) noexcept                                              { release (p); }
KVZ_COUNTER_CODE void operator delete[] (void* p) noexcept                                            { release (p); }
KVZ_COUNTER_CODE void operator delete (void* p, const std::nothrow_t&) noexcept                       { release (p); }
KVZ_COUNTER_CODE void operator delete[] (void* p, const std::nothrow_t&) noexcept                     { release (p); }
KVZ_COUNTER_CODE void operator delete (void* p, size_t) noexcept                                      { release (p); }
KVZ_COUNTER_CODE void operator delete[] (void* p, size_t) noexcept                                    { release (p); }
KVZ_COUNTER_CODE void operator delete (void* p, std::align_val_t) noexcept                            { release (p); }
KVZ_COUNTER_CODE void operator delete[] (void* p, std::align_val_t) noexcept                          { release (p); }
KVZ_COUNTER_CODE void operator delete (void* p, size_t, std::align_val_t) noexcept                    { release (p); }
KVZ_COUNTER_CODE void operator delete[] (void* p, size_t, std::align_val_t) noexcept                  { release (p); }
KVZ_COUNTER_CODE void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept     { release (p); }
KVZ_COUNTER_CODE void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept   { release (p); }
#endif
