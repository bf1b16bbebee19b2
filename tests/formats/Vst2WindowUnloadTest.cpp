// The VST2 binary loaded, its window opened in a window of the host's X connection and closed,
// and the binary unloaded, as a plain VST2 host does: the X error handler the host had before
// must still get the host's errors afterwards, also where another library put a handler of its
// own in front while the window was open. Each case runs in a process of its own.

#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <thread>
#include "Vst2RawPlugin.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

using kvz::vst2host::RawPlugin;

namespace
{
    constexpr int setupFailed = 100;
    constexpr auto windowWait = std::chrono::seconds (20);

    bool onVirtualDisplay()
    {
        const char* v = std::getenv ("KVZ_XVFB");
        return v != nullptr && std::string (v) == "1";
    }

    int hostErrors = 0, hostRequest = 0, laterErrors = 0;
    XErrorHandler laterChainsTo = nullptr;

    int hostHandler (Display*, XErrorEvent* e)
    {
        ++hostErrors;
        hostRequest = e->request_code;
        return 0;
    }

    /** Another library's handler, installed after the plug-in's, passing on what it does not want. */
    int laterHandler (Display* d, XErrorEvent* e)
    {
        ++laterErrors;
        return laterChainsTo (d, e);
    }

    int childrenOf (Display* d, Window w)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (d, w, &root, &parent, &children, &count) != 0 && children != nullptr)
            XFree (children);
        return (int) count;
    }

    struct Failures
    {
        void expect (bool ok, const char* what)
        {
            if (! ok)
            {
                std::fprintf (stderr, "check failed: %s\n", what);
                ++count;
            }
        }

        int count = 0;
    };

    int openCloseAndUnload (bool anotherHandlerAfterOpening)
    {
        Display* host = XOpenDisplay (nullptr);
        if (host == nullptr)
            return setupFailed;

        XSetErrorHandler (&hostHandler);
        const auto top = XCreateSimpleWindow (host, DefaultRootWindow (host), 0, 0, 1200, 500, 0, 0, 0);
        XMapWindow (host, top);
        XSync (host, False);

        Failures check;
        {
            RawPlugin plugin;
            if (plugin.effect == nullptr)
            {
                std::fprintf (stderr, "no plug-in: %s\n", dlerror());
                return setupFailed;
            }

            plugin.call (Vst2::effOpen);
            plugin.call (Vst2::effEditOpen, 0, 0, reinterpret_cast<void*> (top));

            const auto end = std::chrono::steady_clock::now() + windowWait;
            while (childrenOf (host, top) == 0 && std::chrono::steady_clock::now() < end)
            {
                plugin.call (Vst2::effEditIdle);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }

            if (childrenOf (host, top) == 0)
            {
                std::fprintf (stderr, "the plug-in's window never appeared in the host's window\n");
                return setupFailed;
            }

            // Read by putting it back at once.
            const auto inPlace = XSetErrorHandler (&hostHandler);
            XSetErrorHandler (inPlace);
            check.expect (inPlace != &hostHandler, "the plug-in's handler is in place while its window is open");

            if (anotherHandlerAfterOpening)
                laterChainsTo = XSetErrorHandler (&laterHandler);

            plugin.call (Vst2::effEditIdle);
            plugin.call (Vst2::effEditClose);
            plugin.call (Vst2::effEditIdle);
        }   // effClose, dlclose

        void* stillLoaded = dlopen (KVZ_VST2_PATH, RTLD_LAZY | RTLD_NOLOAD);
        std::fprintf (stderr, "after dlclose the plug-in is %s\n", stillLoaded != nullptr ? "still loaded" : "unloaded");
        if (stillLoaded != nullptr)
            dlclose (stillLoaded);

        // An error on the host's own connection.
        const auto gone = XCreateSimpleWindow (host, top, 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow (host, gone);
        childrenOf (host, gone);
        XSync (host, False);

        check.expect (hostErrors == 1 && hostRequest == X_QueryTree, "the host's handler got its error");
        if (anotherHandlerAfterOpening)
        {
            check.expect (laterErrors == 1, "the later handler stays first");
            check.expect (stillLoaded != nullptr, "the plug-in the later handler may call stays loaded");
        }
        else
        {
            check.expect (XSetErrorHandler (&hostHandler) == &hostHandler, "the host's handler is the process's again");
        }

        XCloseDisplay (host);
        return check.count;
    }
}

TEST (Vst2WindowUnload, TheHostsErrorHandlerOutlivesThePlugin)
{
    if (! onVirtualDisplay())
        GTEST_SKIP() << "runs in the xvfb test entry";

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (const bool later : { false, true })
    {
        SCOPED_TRACE (later ? "another handler installed after the plug-in's" : "no other handler");
        EXPECT_EXIT (std::_Exit (openCloseAndUnload (later)), ::testing::ExitedWithCode (0), "");
    }
}
