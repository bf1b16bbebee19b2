// JUCE's Xlib declarations; Xlib itself is reached through the library JUCE has loaded.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "KvXErrorFilter.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

namespace
{
    using SetErrorHandler = XErrorHandler (*) (XErrorHandler);
    using Sync = int (*) (::Display*, Bool);

    // JUCE's display and the dialog keeper's short-lived connection, with room to spare.
    constexpr size_t maxConnections = 4;
    constexpr const char* xlibName = "libX11.so.6";
    constexpr const char* debugVariable = "KVZ_DEBUG_X_ERRORS";

    /** Constant-initialised, so the handler finds it whatever the order of static construction
        and destruction. Everything but the handler's reads is under `lock`. */
    struct FilterState
    {
        std::mutex lock;
        std::array<std::atomic<::Display*>, maxConnections> held {};
        std::atomic<XErrorHandler> previous { nullptr };
        std::atomic<int> taken { 0 };
        std::atomic<bool> logging { false };

        void* xlib = nullptr;
        SetErrorHandler setHandler = nullptr;
        Sync sync = nullptr;
        bool installed = false, pinned = false;
        ::Display* juceDisplay = nullptr;
    };

    FilterState state;

    bool isHeld (::Display* d) noexcept
    {
        for (auto& h : state.held)
            if (h.load() == d)
                return true;

        return false;
    }

    bool holdsAny() noexcept
    {
        for (auto& h : state.held)
            if (h.load() != nullptr)
                return true;

        return false;
    }

    void log (const XErrorEvent& e) noexcept
    {
        char line[160];
        const auto n = std::snprintf (line, sizeof (line),
                                      "KvXErrorFilter: X error %d taken (request %d.%d, resource 0x%lx, serial %lu)\n",
                                      (int) e.error_code, (int) e.request_code, (int) e.minor_code,
                                      (unsigned long) e.resourceid, (unsigned long) e.serial);
        if (n > 0)
            [[maybe_unused]] const auto written = ::write (STDERR_FILENO, line, (size_t) std::min (n, (int) sizeof (line) - 1));
    }

    int onError (::Display* d, XErrorEvent* e)
    {
        if (d != nullptr && isHeld (d))
        {
            state.taken.fetch_add (1);
            if (state.logging.load() && e != nullptr)
                log (*e);
            return 0;
        }

        // Only in the instant between our handler going in and the one before being noted.
        const auto previous = state.previous.load();
        return previous != nullptr ? previous (d, e) : 0;
    }

    /** Our handler goes in front of the one there now; false without Xlib. */
    bool install()
    {
        if (state.installed)
            return true;

        // Our own reference keeps Xlib (and the handler before ours, maybe Xlib's default) loaded
        // while we may call it, whatever JUCE does with its own.
        state.xlib = ::dlopen (xlibName, RTLD_LAZY | RTLD_NOLOAD);
        if (state.xlib == nullptr)
            return false;

        state.setHandler = reinterpret_cast<SetErrorHandler> (::dlsym (state.xlib, "XSetErrorHandler"));
        state.sync = reinterpret_cast<Sync> (::dlsym (state.xlib, "XSync"));
        if (state.setHandler == nullptr || state.sync == nullptr)
        {
            ::dlclose (state.xlib);
            state.xlib = nullptr;
            return false;
        }

        const char* debug = std::getenv (debugVariable);
        state.logging = debug != nullptr && std::strcmp (debug, "1") == 0;
        state.previous = state.setHandler (&onError);
        state.installed = true;
        return true;
    }

    /** Steps out of the chain once nothing is held. If a handler came after ours, it may call
        ours: it stays first, ours only forwards, and this library stays loaded. */
    void uninstallIfIdle()
    {
        if (! state.installed || state.pinned || holdsAny())
            return;

        const auto current = state.setHandler (state.previous.load());
        if (current != &onError)
        {
            state.setHandler (current);

            Dl_info self {};
            if (::dladdr (reinterpret_cast<void*> (&onError), &self) != 0 && self.dli_fname != nullptr)
                ::dlopen (self.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);

            state.pinned = true;
            return;
        }

        state.installed = false;
        state.previous = nullptr;
        state.setHandler = nullptr;
        state.sync = nullptr;
        ::dlclose (state.xlib);
        state.xlib = nullptr;
    }

    bool hold (::Display* d)
    {
        if (d == nullptr || isHeld (d) || ! install())
            return false;

        for (auto& h : state.held)
        {
            ::Display* empty = nullptr;
            if (h.compare_exchange_strong (empty, d))
                return true;
        }

        jassertfalse;    // more connections than expected: their errors go on as before
        uninstallIfIdle();
        return false;
    }

    void release (::Display* d)
    {
        if (d == nullptr || ! isHeld (d))
            return;

        // Errors of the requests made so far arrive while they are still taken.
        state.sync (d, False);

        for (auto& h : state.held)
        {
            auto expected = d;
            h.compare_exchange_strong (expected, nullptr);
        }

        uninstallIfIdle();
    }

    /** Lets go of JUCE's display just before JUCE closes it: JUCE's display system is deleted
        at shutdown, and objects of that kind go in the reverse order of their making. */
    struct JuceDisplayRelease : juce::DeletedAtShutdown
    {
        ~JuceDisplayRelease() override
        {
            const std::scoped_lock sl (state.lock);
            release (state.juceDisplay);
            state.juceDisplay = nullptr;
        }
    };

    /** Where the library is unloaded without JUCE's shutdown having run. */
    struct UnloadRelease
    {
        ~UnloadRelease()
        {
            const std::scoped_lock sl (state.lock);
            for (auto& h : state.held)
                h = nullptr;

            state.juceDisplay = nullptr;
            uninstallIfIdle();
        }
    };

    UnloadRelease unloadRelease;
}

void KvXErrorFilter::takeJuceDisplayErrors()
{
    if (juce::JUCEApplicationBase::isStandaloneApp())
        return;

    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    const std::scoped_lock sl (state.lock);
    if (display == nullptr || display == state.juceDisplay)
        return;

    if (hold (display))
    {
        state.juceDisplay = display;
        // Made after JUCE's display system, so deleted before it closes the display.
        new JuceDisplayRelease();
    }
}

KvXErrorFilter::ScopedConnection::ScopedConnection (void* xDisplay) : display (nullptr)
{
    const std::scoped_lock sl (state.lock);
    if (hold (static_cast<::Display*> (xDisplay)))
        display = xDisplay;
}

KvXErrorFilter::ScopedConnection::~ScopedConnection()
{
    const std::scoped_lock sl (state.lock);
    release (static_cast<::Display*> (display));
}

int KvXErrorFilter::errorsTaken() noexcept
{
    return state.taken.load();
}

bool KvXErrorFilter::holds (void* xDisplay) noexcept
{
    return xDisplay != nullptr && isHeld (static_cast<::Display*> (xDisplay));
}
