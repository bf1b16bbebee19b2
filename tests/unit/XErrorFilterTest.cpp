// GoogleTest first: Xlib's macros (None, Bool) would clash with it.
#include <gtest/gtest.h>
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "EditorTestSupport.h"
#include "editor/KvXErrorFilter.h"
#include "hosts/XWakeEvent.h"
#include <X11/Xproto.h>
#include <algorithm>
#include <unistd.h>

/* The plug-in's window embedded in a window of another X connection (the host's), with the
   process's X error handler one that ends the program, as GDK's does. JUCE installs no handler
   in this binary, as in a plug-in. Runs in the xvfb test entry. */
namespace
{
    using kvz::guitest::waitUntil;

    constexpr int hostEndedByXError = 41;
    constexpr int survived = 0;
    constexpr int noErrorProvoked = 42;
    constexpr int setupFailed = 43;
    constexpr int xembedFocusOut = 5;

    bool onVirtualDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("KVZ_XVFB", {}) == "1";
    }

    Display* hostDisplay = nullptr;

    int endLikeGdk (Display* d, XErrorEvent* e)
    {
        std::fprintf (stderr, "host: X error %d (request %d, resource 0x%lx) on %s connection: exiting\n",
                      (int) e->error_code, (int) e->request_code, (unsigned long) e->resourceid,
                      d == hostDisplay ? "the host's" : "another");
        ::_exit (hostEndedByXError);
    }

    /** What a handler installed before the plug-in's saw. */
    struct Seen
    {
        int count = 0;
        Display* display = nullptr;
        int errorCode = 0, requestCode = 0;
    };

    Seen seen;

    int recordError (Display* d, XErrorEvent* e)
    {
        ++seen.count;
        seen.display = d;
        seen.errorCode = e->error_code;
        seen.requestCode = e->request_code;
        return 0;
    }

    /** The host's side: a top-level window with a socket for the plug-in and a window of its own
        that takes the focus. */
    struct HostWindows
    {
        HostWindows() : display (XOpenDisplay (nullptr))
        {
            if (display == nullptr)
                return;

            const auto root = DefaultRootWindow (display);
            top = XCreateSimpleWindow (display, root, 0, 0, 1200, 500, 0, 0, 0);
            socket = XCreateSimpleWindow (display, top, 0, 0, 1126, 432, 0, 0, 0);
            focusTaker = XCreateSimpleWindow (display, top, 0, 440, 50, 50, 0, 0, 0);
            XMapWindow (display, socket);
            XMapWindow (display, focusTaker);
            XMapWindow (display, top);
            XSync (display, False);
        }

        ~HostWindows()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        /** A window id of this connection that no longer exists. */
        Window gone()
        {
            if (goneWindow == 0)
            {
                goneWindow = XCreateSimpleWindow (display, top, 0, 0, 1, 1, 0, 0, 0);
                XDestroyWindow (display, goneWindow);
                XSync (display, False);
            }
            return goneWindow;
        }

        Display* display;
        Window top = 0, socket = 0, focusTaker = 0, goneWindow = 0;
    };

    /** The plug-in's window opened into the host's socket, as a host's wrapper opens it. */
    struct EmbeddedEditor : kvz::editortest::EditorFixture
    {
        explicit EmbeddedEditor (HostWindows& host)
        {
            open();
            editor->addToDesktop (0, reinterpret_cast<void*> (host.socket));
            editor->setVisible (true);

            // The host may send to the window only once the server has it (JUCE's requests may
            // still wait in its buffer): seen from the host's side, among the socket's children.
            embedded = waitUntil ([&] { return isChildOf (host, host.socket); }, 20000);
            if (! embedded)
                std::fprintf (stderr, "the plug-in's window never showed up in the host's socket\n");
        }

        bool isChildOf (HostWindows& host, Window parent) const
        {
            Window root = 0, itsParent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (host.display, parent, &root, &itsParent, &children, &count) == 0)
                return false;

            const auto found = std::find (children, children + count, window()) != children + count;
            if (children != nullptr)
                XFree (children);
            return found;
        }

        ~EmbeddedEditor()
        {
            if (editor != nullptr)
                editor->removeFromDesktop();
        }

        Window window() const    { return (Window) editor->getPeer()->getNativeHandle(); }

        bool embedded = false;
    };

    /* The race as it happens in a host: the window manager's frame, holding the focus, goes away
       while the plug-in's window closes, between JUCE asking which window has the focus and
       asking for that window's parent. The moment is made certain by wrapping JUCE's own
       XGetInputFocus: the host destroys the window right after the server named it. */
    struct FocusRace
    {
        static inline Display* host = nullptr;
        static inline Window target = 0;
        static inline bool destroyed = false, queryFailed = false;
        static inline juce::X11Symbols::XGetInputFocus realGetInputFocus = nullptr;
        static inline juce::X11Symbols::XQueryTree realQueryTree = nullptr;

        static void getInputFocus (Display* d, Window* focus, int* revert)
        {
            realGetInputFocus (d, focus, revert);
            if (*focus == target && ! destroyed)
            {
                XDestroyWindow (host, target);
                XSync (host, False);
                destroyed = true;
            }
        }

        static Status queryTree (Display* d, Window w, Window* root, Window* parent, Window** children, unsigned int* count)
        {
            const auto result = realQueryTree (d, w, root, parent, children, count);
            queryFailed = queryFailed || (w == target && result == 0);
            return result;
        }
    };

    void sendXEmbed (Display* display, Window to, long message)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = to;
        e.xclient.message_type = XInternAtom (display, "_XEMBED", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = message;
        XSendEvent (display, to, False, NoEventMask, &e);
        XSync (display, False);
    }

    /** The whole close in a process of its own; its exit status says how it went. */
    int closeWhileTheFocusedWindowGoes()
    {
        HostWindows host;
        if (host.display == nullptr)
            return setupFailed;

        hostDisplay = host.display;
        XSetErrorHandler (&endLikeGdk);

        EmbeddedEditor plugin (host);
        if (! plugin.embedded)
            return setupFailed;
        auto& x11 = *juce::X11Symbols::getInstance();
        const auto wake = XInternAtom (host.display, "KVZ_WAKE", False);

        XSetInputFocus (host.display, host.focusTaker, RevertToParent, CurrentTime);
        XSync (host.display, False);

        std::fprintf (stderr, "windows: top 0x%lx, socket 0x%lx, focus 0x%lx, plug-in 0x%lx\n",
                      host.top, host.socket, host.focusTaker, plugin.window());
        FocusRace::host = host.display;
        FocusRace::target = host.focusTaker;
        FocusRace::realGetInputFocus = std::exchange (x11.xGetInputFocus, &FocusRace::getInputFocus);
        FocusRace::realQueryTree = std::exchange (x11.xQueryTree, &FocusRace::queryTree);

        sendXEmbed (host.display, plugin.window(), xembedFocusOut);
        const auto handled = waitUntil ([&]
        {
            // Synchronously: the server must have handled it before the window goes at the end.
            kvz::test::sendWakeEvent (host.display, plugin.window(), wake);
            XSync (host.display, False);
            return FocusRace::queryFailed;
        }, 20000);

        x11.xGetInputFocus = FocusRace::realGetInputFocus;
        x11.xQueryTree = FocusRace::realQueryTree;

        if (! handled)
        {
            std::fprintf (stderr, "no failed XQueryTree on the gone window (destroyed: %d)\n", (int) FocusRace::destroyed);
            return noErrorProvoked;
        }

        return survived;
    }
    /** Failed checks of a child process, told on stderr; the count is its exit status. */
    struct ChildChecks
    {
        void expect (bool ok, const juce::String& what)
        {
            if (! ok)
            {
                std::fprintf (stderr, "check failed: %s\n", what.toRawUTF8());
                ++failed;
            }
        }

        int failed = 0;
    };

    /** In a process of its own, so that the host's handler is there before the plug-in's. */
    int errorsReachTheirOwners()
    {
        HostWindows host;
        if (host.display == nullptr)
            return setupFailed;

        XSetErrorHandler (&recordError);
        ChildChecks check;

        // Two windows, one closed: both are JUCE's connection, which stays covered.
        EmbeddedEditor first (host), second (host);
        if (! first.embedded || ! second.embedded)
            return setupFailed;
        first.close();

        auto& x11 = *juce::X11Symbols::getInstance();
        auto* juceDisplay = juce::XWindowSystem::getInstance()->getDisplay();
        if (juceDisplay == nullptr)
            return setupFailed;

        check.expect (KvXErrorFilter::holds (juceDisplay), "JUCE's display is held while a window is open");

        struct Case { const char* what; Display* display; bool reachesHost; };
        const Case cases[] = {
            { "JUCE's display", juceDisplay, false },
            { "the host's display", host.display, true },
        };

        for (const auto& c : cases)
        {
            const juce::String what (c.what);
            seen = {};
            const auto takenBefore = KvXErrorFilter::errorsTaken();

            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            x11.xQueryTree (c.display, host.gone(), &root, &parent, &children, &count);
            x11.xSync (c.display, False);

            check.expect (seen.count == (c.reachesHost ? 1 : 0), what + ": errors the host's handler saw: " + juce::String (seen.count));
            check.expect (KvXErrorFilter::errorsTaken() - takenBefore == (c.reachesHost ? 0 : 1), what + ": taken by the filter");
            if (c.reachesHost)
                check.expect (seen.display == c.display && seen.errorCode == BadWindow && seen.requestCode == X_QueryTree,
                              what + ": the host's handler got the error as it was (error "
                                  + juce::String (seen.errorCode) + ", request " + juce::String (seen.requestCode) + ")");
        }

        // A connection of one's own (the dialog keeper's) is taken while held, and its errors
        // reach the host's handler again once let go; JUCE's stays held.
        Display* own = XOpenDisplay (nullptr);
        if (own == nullptr)
            return setupFailed;

        const auto gone = host.gone();
        const auto failOn = [gone] (Display* d)
        {
            XWindowAttributes a;
            XGetWindowAttributes (d, gone, &a);
            XSync (d, False);
        };

        seen = {};
        {
            const KvXErrorFilter::ScopedConnection held (own);
            failOn (own);
            check.expect (seen.count == 0, "an own connection's error is taken while held");
        }

        check.expect (KvXErrorFilter::holds (juceDisplay), "letting go of one connection keeps JUCE's");
        failOn (own);
        check.expect (seen.count == 1 && seen.requestCode == X_GetWindowAttributes, "an own connection's error reaches the host once let go");
        XCloseDisplay (own);

        return check.failed;
    }
}

TEST (XErrorFilter, FocusOutWhileTheFocusedWindowGoesLeavesTheHostRunning)
{
    if (! onVirtualDisplay())
        GTEST_SKIP() << "runs in the xvfb test entry";

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (std::_Exit (closeWhileTheFocusedWindowGoes()), ::testing::ExitedWithCode (survived), "");
}

TEST (XErrorFilter, OnlyThePluginsOwnConnectionsErrorsAreTaken)
{
    if (! onVirtualDisplay())
        GTEST_SKIP() << "runs in the xvfb test entry";

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (std::_Exit (errorsReachTheirOwners()), ::testing::ExitedWithCode (0), "");
}
