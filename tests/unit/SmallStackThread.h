#pragma once

#include <cstddef>
#include <functional>
#include <pthread.h>
#include <stdexcept>

namespace kvz::test
{
    /** The stack of a small host's loading thread: what every read must fit in (the release
        build reads the deepest document in under 128 KiB). AddressSanitizer's red zones and the
        stack traces it takes at each allocation need more than four times as much (512 KiB
        overflowed); the build under it gets eight times the real figure. */
   #if defined (__SANITIZE_ADDRESS__)
    constexpr size_t smallStackBytes = 8 * 256 * 1024;
   #else
    constexpr size_t smallStackBytes = 256 * 1024;
   #endif

    /** Runs the function on a new thread with a stack of the given size and waits for it. A read
        that recurses too deep for it crashes the test program there, as it would crash a host. */
    inline void runOnSmallStack (const std::function<void()>& function, size_t stackBytes = smallStackBytes)
    {
        pthread_attr_t attributes;
        pthread_attr_init (&attributes);
        pthread_attr_setstacksize (&attributes, stackBytes);

        pthread_t thread;
        auto* call = const_cast<std::function<void()>*> (&function);
        const auto started = pthread_create (&thread, &attributes,
                                             [] (void* f) -> void* { (*static_cast<std::function<void()>*> (f))(); return nullptr; },
                                             call);
        pthread_attr_destroy (&attributes);

        if (started != 0)
            throw std::runtime_error ("cannot start a thread");

        pthread_join (thread, nullptr);
    }
}
