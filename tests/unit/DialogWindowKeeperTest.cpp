#include "GuiTestSupport.h"
#include "StateTestHelpers.h"
#include "editor/KvDialogWindowKeeper.h"
#include <gtest/gtest.h>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib's macros (None, Status, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

using kvz::guitest::waitUntil;
using kvz::test::ScopedEnv;

/* The keeper against a real X server with no window manager: the test plays the window manager's
   part, listing clients in _NET_CLIENT_LIST and receiving _NET_ACTIVE_WINDOW requests, so that
   what the keeper reads and writes is seen as a window manager would see it. */
namespace
{
    bool onVirtualDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("KVZ_XVFB", {}) == "1";
    }

    /** A process that runs until the test ends it, as a dialog does. */
    struct Sleeper
    {
        Sleeper()
        {
            char* argv[] = { const_cast<char*> ("/bin/sleep"), const_cast<char*> ("120"), nullptr };
            if (::posix_spawn (&pid, "/bin/sleep", nullptr, nullptr, argv, environ) != 0)
                pid = -1;
        }

        ~Sleeper()    { end(); }

        void end()
        {
            if (pid > 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
            pid = -1;
        }

        pid_t pid = -1;
    };

    struct FakeWindowManager
    {
        FakeWindowManager() : display (XOpenDisplay (nullptr))
        {
            if (display != nullptr)
                root = DefaultRootWindow (display);
        }

        ~FakeWindowManager()
        {
            if (display == nullptr)
                return;

            XDeleteProperty (display, root, atom ("_NET_CLIENT_LIST"));
            // Children first: a parent takes its children with it.
            for (auto w = made.rbegin(); w != made.rend(); ++w)
                XDestroyWindow (display, *w);
            XCloseDisplay (display);
        }

        Atom atom (const char* name) const    { return XInternAtom (display, name, False); }

        Window makeWindow (Window parent = 0)
        {
            const auto w = XCreateSimpleWindow (display, parent != 0 ? parent : root, 10, 10, 100, 100, 0, 0, 0);
            made.push_back (w);
            return w;
        }

        void setCardinal (Window w, const char* name, long value)
        {
            XChangeProperty (display, w, atom (name), XA_CARDINAL, 32, PropModeReplace,
                             reinterpret_cast<unsigned char*> (&value), 1);
        }

        void setWindows (Window w, Atom name, std::vector<Window> windows)
        {
            std::vector<long> values (windows.begin(), windows.end());
            XChangeProperty (display, w, name, XA_WINDOW, 32, PropModeReplace,
                             reinterpret_cast<unsigned char*> (values.data()), (int) values.size());
        }

        void listClients (std::vector<Window> windows)    { setWindows (root, atom ("_NET_CLIENT_LIST"), windows); XSync (display, False); }

        Window transientFor (Window w) const
        {
            Window owner = 0;
            return XGetTransientForHint (display, w, &owner) ? owner : 0;
        }

        Display* display;
        Window root = 0;
        std::vector<Window> made;
    };
}

TEST (DialogWindowKeeper, TheHostsTopLevelWindowIsTheManagedOneAboveThePlugins)
{
    if (! onVirtualDisplay())
        GTEST_SKIP() << "runs in the xvfb test entry";

    FakeWindowManager wm;
    ASSERT_NE (wm.display, nullptr);

    // root > frame (the window manager's) > host (managed: WM_STATE) > socket > plug-in
    const auto frame = wm.makeWindow();
    const auto host = wm.makeWindow (frame);
    const auto socket = wm.makeWindow (host);
    const auto plugin = wm.makeWindow (socket);
    wm.setCardinal (host, "WM_STATE", 1);
    // Without a window manager nothing carries WM_STATE: the child of the root is the host's.
    const auto bare = wm.makeWindow();
    const auto bareChild = wm.makeWindow (bare);
    XSync (wm.display, False);

    struct Case { const char* what; Window from; Window expected; };
    const Case cases[] = {
        { "embedded plug-in window", plugin, host },
        { "the host's own window", host, host },
        { "unmanaged, under the root", bareChild, bare },
        { "a top-level window itself", bare, bare },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KvDialogWindowKeeper::topLevelWindowOf (c.from), (juce::uint64) c.expected) << c.what;

    // Gone windows and no display: nothing, and the process lives on.
    const auto gone = wm.makeWindow();
    XDestroyWindow (wm.display, gone);
    wm.made.pop_back();
    XSync (wm.display, False);
    EXPECT_EQ (KvDialogWindowKeeper::topLevelWindowOf (gone), 0u);
    EXPECT_EQ (KvDialogWindowKeeper::topLevelWindowOf (0), 0u);

    const ScopedEnv noDisplay ("DISPLAY", ":9876");
    EXPECT_EQ (KvDialogWindowKeeper::topLevelWindowOf (plugin), 0u);
}

TEST (DialogWindowKeeper, TheDialogsWindowIsMadeTransientForTheHostsOnceItIsListed)
{
    if (! onVirtualDisplay())
        GTEST_SKIP() << "runs in the xvfb test entry";

    FakeWindowManager wm;
    ASSERT_NE (wm.display, nullptr);
    Sleeper dialog, stranger;
    ASSERT_GT (dialog.pid, 0);
    ASSERT_GT (stranger.pid, 0);

    const auto host = wm.makeWindow();
    const auto others = wm.makeWindow();       // another program's window
    const auto ours = wm.makeWindow();         // not yet listed: the dialog has not mapped
    const auto question = wm.makeWindow();     // a question the dialog asks over itself
    const auto gone = wm.makeWindow();         // listed, but destroyed already
    wm.setCardinal (others, "_NET_WM_PID", stranger.pid);
    wm.setCardinal (ours, "_NET_WM_PID", dialog.pid);
    wm.setCardinal (question, "_NET_WM_PID", dialog.pid);
    wm.setWindows (question, XA_WM_TRANSIENT_FOR, { ours });
    XDestroyWindow (wm.display, gone);
    wm.made.pop_back();
    wm.listClients ({ host, gone, others });

    KvDialogWindowKeeper keeper;
    keeper.watch (dialog.pid, host);
    // A few rounds with nothing of the dialog's listed (and a destroyed window): nothing changes.
    waitUntil ([] { return false; }, 5 * KvDialogWindowKeeper::pollIntervalMs);
    EXPECT_EQ (keeper.dialogWindow(), 0u);
    EXPECT_EQ (wm.transientFor (others), 0u);

    wm.listClients ({ host, gone, others, question, ours });
    ASSERT_TRUE (waitUntil ([&] { return wm.transientFor (ours) == host; })) << "the dialog's window got no hint";
    EXPECT_EQ (keeper.dialogWindow(), (juce::uint64) ours);
    EXPECT_EQ (wm.transientFor (question), ours) << "the dialog's own question stays over the dialog";
    EXPECT_EQ (wm.transientFor (others), 0u) << "another program's window is left alone";
}

TEST (DialogWindowKeeper, ASecondRequestAsksTheWindowManagerToActivateTheDialog)
{
    if (! onVirtualDisplay())
        GTEST_SKIP() << "runs in the xvfb test entry";

    FakeWindowManager wm;
    ASSERT_NE (wm.display, nullptr);
    // Requests to the window manager come here, as they would to one (no other runs).
    XSelectInput (wm.display, wm.root, SubstructureRedirectMask | SubstructureNotifyMask);
    Sleeper dialog;
    const auto host = wm.makeWindow();
    const auto ours = wm.makeWindow();
    wm.setCardinal (ours, "_NET_WM_PID", dialog.pid);
    wm.listClients ({ host, ours });

    const auto activationFor = [&]() -> Window
    {
        Window asked = 0;
        waitUntil ([&]
        {
            XEvent e;
            while (XCheckTypedEvent (wm.display, ClientMessage, &e))
                if (e.xclient.message_type == wm.atom ("_NET_ACTIVE_WINDOW"))
                    asked = e.xclient.window;
            return asked != 0;
        }, 5000);
        return asked;
    };

    KvDialogWindowKeeper keeper;
    keeper.watch (dialog.pid, host);
    // Asked for at once, before the timer has seen the window: found then, hint and all.
    keeper.bringForward();
    EXPECT_EQ (activationFor(), ours);
    EXPECT_EQ (wm.transientFor (ours), host);

    // Once the dialog has ended, nothing is asked for, whatever window is still listed.
    dialog.end();
    keeper.bringForward();
    EXPECT_EQ (activationFor(), 0u);
}
