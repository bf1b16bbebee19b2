// JUCE's own Xlib functions (loaded at run time, as JUCE does): no link to libX11 of our own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "KvDialogWindowKeeper.h"
#include "KvXErrorFilter.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
    // A dialog's window belongs to the process started or one it started itself (a supervisor,
    // a launcher script): a few generations at most.
    constexpr int maxGenerations = 4;
    // The window manager's "pager" source: the user asked for the dialog, so no focus-stealing
    // rule may hold it back.
    constexpr long activationFromUser = 2;

    juce::X11Symbols& x11()    { return *juce::X11Symbols::getInstance(); }

    /** A connection of our own to the display JUCE uses. */
    struct DisplayConnection
    {
        DisplayConnection()
        {
            const char* name = std::getenv ("DISPLAY");
            display = x11().xOpenDisplay (name != nullptr && *name != 0 ? name : ":0.0");
        }

        ~DisplayConnection()
        {
            if (display != nullptr)
                x11().xCloseDisplay (display);
        }

        ::Atom atom (const char* name) const    { return x11().xInternAtom (display, name, True); }
        ::Window root() const    { return x11().xDefaultRootWindow (display); }

        /** A property as the server hands it out, freed when it goes. */
        struct Property
        {
            Property() = default;
            ~Property()    { if (data != nullptr) x11().xFree (data); }

            bool ok = false;
            ::Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned char* data = nullptr;

            JUCE_DECLARE_NON_COPYABLE (Property)
        };

        /** Reads up to `length` 32-bit units of a property of the given type (or any). */
        void read (::Window w, ::Atom name, long length, ::Atom type, Property& into) const
        {
            unsigned long after = 0;
            into.ok = name != None
                      && x11().xGetWindowProperty (display, w, name, 0, length, False, type, &into.type, &into.format,
                                                   &into.count, &after, &into.data) == Success;
        }

        /** A property of 32-bit items (windows, cardinals); empty when missing or on an error. */
        std::vector<unsigned long> property (::Window w, ::Atom name, ::Atom type) const
        {
            Property p;
            read (w, name, 65536, type, p);

            std::vector<unsigned long> values;
            if (p.ok && p.data != nullptr && p.format == 32 && p.type == type)
            {
                // Xlib hands out 32-bit items as longs.
                const auto* items = reinterpret_cast<const unsigned long*> (p.data);
                values.assign (items, items + p.count);
            }

            return values;
        }

        bool hasProperty (::Window w, ::Atom name) const
        {
            Property p;
            read (w, name, 0, AnyPropertyType, p);
            return p.ok && p.type != None;
        }

        ::Display* display = nullptr;

        JUCE_DECLARE_NON_COPYABLE (DisplayConnection)
    };

    pid_t parentOf (pid_t pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), true);
        return fields.size() > 2 ? (pid_t) fields[2].getIntValue() : 0;
    }

    bool runs (pid_t pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        return stat.isNotEmpty() && ! stat.fromLastOccurrenceOf (")", false, false).trim().startsWithChar ('Z');
    }

    bool isOrDescendsFrom (pid_t pid, pid_t ancestor)
    {
        for (int i = 0; i <= maxGenerations && pid > 1; ++i, pid = parentOf (pid))
            if (pid == ancestor)
                return true;

        return false;
    }

    /** The window manager's clients that belong to the process, oldest first. */
    std::vector<::Window> windowsOf (const DisplayConnection& c, pid_t process)
    {
        std::vector<::Window> windows;
        const auto pidAtom = c.atom ("_NET_WM_PID");

        for (const auto w : c.property (c.root(), c.atom ("_NET_CLIENT_LIST"), XA_WINDOW))
        {
            const auto pid = c.property ((::Window) w, pidAtom, XA_CARDINAL);
            if (! pid.empty() && isOrDescendsFrom ((pid_t) pid.front(), process))
                windows.push_back ((::Window) w);
        }

        return windows;
    }

    /** The dialog's own window: one not already transient for another of its windows (a
        question the dialog asks over itself). */
    ::Window mainWindowOf (const DisplayConnection& c, pid_t process)
    {
        const auto windows = windowsOf (c, process);
        for (const auto w : windows)
        {
            const auto owner = c.property (w, XA_WM_TRANSIENT_FOR, XA_WINDOW);
            if (owner.empty() || std::find (windows.begin(), windows.end(), (::Window) owner.front()) == windows.end())
                return w;
        }

        return None;
    }

    /** Finds the dialog's window and makes it transient for the parent (when not 0). */
    ::Window keepAbove (const DisplayConnection& c, pid_t process, juce::uint64 parent)
    {
        const auto w = mainWindowOf (c, process);
        if (w == None)
            return w;

        if (c.property (w, XA_WM_TRANSIENT_FOR, XA_WINDOW) != std::vector<unsigned long> { (unsigned long) parent })
        {
            // The window manager reads the hint again when it changes, also on a mapped window.
            const long value = (long) parent;
            x11().xChangeProperty (c.display, w, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                                   reinterpret_cast<const unsigned char*> (&value), 1);
        }

        return w;
    }
}

KvDialogWindowKeeper::~KvDialogWindowKeeper()
{
    stopTimer();
}

juce::uint64 KvDialogWindowKeeper::topLevelWindowOf (juce::uint64 window)
{
    if (window == 0)
        return 0;

    const DisplayConnection c;
    if (c.display == nullptr)
        return 0;

    const KvXErrorFilter::ScopedConnection trap (c.display);
    const auto wmState = c.atom ("WM_STATE");
    ::Window managed = None, underRoot = None;

    // A reparenting window manager puts a frame of its own under the root: the window it
    // manages, the one a transient hint must name, is the one it marked with WM_STATE.
    for (auto w = (::Window) window; w != None;)
    {
        ::Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (x11().xQueryTree (c.display, w, &root, &parent, &children, &count) == 0)
            return 0;

        if (children != nullptr)
            x11().xFree (children);

        if (c.hasProperty (w, wmState))
            managed = w;

        if (parent == root)
            underRoot = w;

        w = parent == root ? None : parent;
    }

    return managed != None ? managed : underRoot;
}

void KvDialogWindowKeeper::watch (pid_t p, juce::uint64 w)
{
    stop();
    process = p;
    parent = w;
    found = 0;
    deadline = juce::Time::getMillisecondCounter() + (juce::uint32) maxWaitMs;

    // Without a window on screen there is nothing to keep the dialog above, and no display to ask.
    if (process > 0 && parent != 0)
        startTimer (pollIntervalMs);
}

void KvDialogWindowKeeper::stop()
{
    stopTimer();
}

void KvDialogWindowKeeper::timerCallback()
{
    if (const DisplayConnection c; c.display != nullptr)
    {
        const KvXErrorFilter::ScopedConnection trap (c.display);
        found = keepAbove (c, process, parent);
    }

    if (found != 0 || ! runs (process) || juce::Time::getMillisecondCounter() > deadline)
        stopTimer();
}

void KvDialogWindowKeeper::bringForward()
{
    if (process <= 0 || parent == 0 || ! runs (process))
        return;

    const DisplayConnection c;
    if (c.display == nullptr)
        return;

    // Looked for again: the timer may not have seen it yet, or it may have made a new one.
    const KvXErrorFilter::ScopedConnection trap (c.display);
    found = keepAbove (c, process, parent);
    if (found == 0)
        return;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = c.display;
    event.xclient.window = (::Window) found;
    event.xclient.message_type = c.atom ("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = activationFromUser;
    event.xclient.data.l[1] = CurrentTime;

    if (event.xclient.message_type != None)
        x11().xSendEvent (c.display, c.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}
