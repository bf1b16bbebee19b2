// Finds, photographs, probes, clicks and closes windows on an X display, for the tests that open
// the plug-in's window in real hosts (Standalone, jalv).
//
//   kvzentra_xprobe find-size W H TIMEOUT_S           prints "id x y w h" of a viewable window of that size
//   kvzentra_xprobe find-name TEXT TIMEOUT_S          the same for a top-level window whose name contains TEXT
//   kvzentra_xprobe shot ID OUT.png                   writes the window's pixels (as on screen) to a PNG
//   kvzentra_xprobe check ID X0 Y0 x,y,RRGGBB,TOL...  compares pixels at (X0 + x, Y0 + y) of the window
//   kvzentra_xprobe close ID                          asks the window to close, as a window manager does
//   kvzentra_xprobe click ID x y                      clicks the left mouse button at (x, y) of the window
//   kvzentra_xprobe drag ID x0 y0 x1 y1               presses at (x0, y0), moves to (x1, y1) in steps, releases
//   kvzentra_xprobe type TEXT                         types the text (printable ASCII) where the keyboard focus is
//   kvzentra_xprobe key NAME                          presses and releases one key by its keysym name (Return),
//                                                     with modifiers before it: ctrl+a, shift+Tab
//   kvzentra_xprobe wake                              sends every window an event its program ignores (below)
//   kvzentra_xprobe clipboard TIMEOUT_S               prints the text of the CLIPBOARD selection, once its owner
//                                                     answers (a box's text after ctrl+a, ctrl+c)
//
// JUCE 7 reads its X connection only when the connection has data: events that Xlib took in while
// JUCE waited for a reply (its timers ask the server where the pointer is) wait in Xlib's queue
// until the next event comes. On a busy machine a click or key can wait there for good. A script
// that waits for what its input did sends "wake" meanwhile, as any desktop's traffic would.
//
// Needs Xlib, XTest and zlib. Exit status 0 on success, 1 on a failed check or a window not
// found, 2 on bad usage.

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "XWakeEvent.h"
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
    struct Found
    {
        Window id = 0;
        int x = 0, y = 0, w = 0, h = 0;
    };

    int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

    bool geometryOf (Display* d, Window w, Found& out)
    {
        XWindowAttributes a {};
        if (! XGetWindowAttributes (d, w, &a) || a.map_state != IsViewable)
            return false;

        Window child = 0;
        int rx = 0, ry = 0;
        XTranslateCoordinates (d, w, DefaultRootWindow (d), 0, 0, &rx, &ry, &child);
        out = { w, rx, ry, a.width, a.height };
        return true;
    }

    std::string nameOf (Display* d, Window w)
    {
        std::string result;
        XTextProperty p {};
        if (XGetWMName (d, w, &p) && p.value != nullptr)
        {
            result.assign (reinterpret_cast<const char*> (p.value), p.nitems);
            XFree (p.value);
        }
        return result;
    }

    void walk (Display* d, Window w, int depth, const std::function<bool (Window, int)>& visit)
    {
        if (! visit (w, depth))
            return;

        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree (d, w, &root, &parent, &children, &n) == 0)
            return;

        std::vector<Window> kids (children, children + n);
        if (children != nullptr)
            XFree (children);

        for (auto k : kids)
            walk (d, k, depth + 1, visit);
    }

    /** Waits for a viewable window that matches; of several, the deepest in the tree (an
        embedded window lies below the host's windows of the same size). */
    bool findWindow (Display* d, double timeoutS, const std::function<bool (Window, int, const Found&)>& matches, Found& result)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeoutS);

        for (;;)
        {
            int bestDepth = -1;
            walk (d, DefaultRootWindow (d), 0, [&] (Window w, int depth)
            {
                Found f;
                if (depth > bestDepth && geometryOf (d, w, f) && matches (w, depth, f))
                {
                    result = f;
                    bestDepth = depth;
                }
                return true;
            });

            if (bestDepth >= 0)
                return true;

            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    }

    /** The window's area of the screen, as 0xRRGGBB values. */
    std::vector<unsigned> grab (Display* d, const Found& f)
    {
        std::vector<unsigned> pixels ((size_t) f.w * (size_t) f.h, 0);
        XImage* image = XGetImage (d, DefaultRootWindow (d), f.x, f.y, (unsigned) f.w, (unsigned) f.h, AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};

        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x)
                pixels[(size_t) y * (size_t) f.w + (size_t) x] = (unsigned) XGetPixel (image, x, y) & 0xffffffu;

        XDestroyImage (image);
        return pixels;
    }

    void putChunk (std::FILE* out, const char* type, const std::vector<unsigned char>& data)
    {
        const unsigned len = (unsigned) data.size();
        const unsigned char lenBytes[] = { (unsigned char) (len >> 24), (unsigned char) (len >> 16), (unsigned char) (len >> 8), (unsigned char) len };
        std::fwrite (lenBytes, 1, 4, out);
        std::fwrite (type, 1, 4, out);
        if (! data.empty())
            std::fwrite (data.data(), 1, data.size(), out);

        uLong crc = crc32 (0, reinterpret_cast<const Bytef*> (type), 4);
        if (! data.empty())
            crc = crc32 (crc, data.data(), (uInt) data.size());
        const unsigned char crcBytes[] = { (unsigned char) (crc >> 24), (unsigned char) (crc >> 16), (unsigned char) (crc >> 8), (unsigned char) crc };
        std::fwrite (crcBytes, 1, 4, out);
    }

    bool writePng (const char* path, const std::vector<unsigned>& pixels, int w, int h)
    {
        std::vector<unsigned char> raw;
        raw.reserve ((size_t) h * (size_t) (1 + 3 * w));
        for (int y = 0; y < h; ++y)
        {
            raw.push_back (0);
            for (int x = 0; x < w; ++x)
            {
                const unsigned p = pixels[(size_t) y * (size_t) w + (size_t) x];
                raw.push_back ((unsigned char) (p >> 16));
                raw.push_back ((unsigned char) (p >> 8));
                raw.push_back ((unsigned char) p);
            }
        }

        uLongf packedSize = compressBound ((uLong) raw.size());
        std::vector<unsigned char> packed (packedSize);
        if (compress2 (packed.data(), &packedSize, raw.data(), (uLong) raw.size(), 6) != Z_OK)
            return false;
        packed.resize (packedSize);

        std::FILE* out = std::fopen (path, "wb");
        if (out == nullptr)
            return false;

        const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        std::fwrite (signature, 1, sizeof (signature), out);
        const std::vector<unsigned char> header = { (unsigned char) (w >> 24), (unsigned char) (w >> 16), (unsigned char) (w >> 8), (unsigned char) w,
                                                    (unsigned char) (h >> 24), (unsigned char) (h >> 16), (unsigned char) (h >> 8), (unsigned char) h,
                                                    8, 2, 0, 0, 0 };
        putChunk (out, "IHDR", header);
        putChunk (out, "IDAT", packed);
        putChunk (out, "IEND", {});
        return std::fclose (out) == 0;
    }

    int channelDistance (unsigned a, unsigned b)
    {
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8)
            worst = std::max (worst, std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)));
        return worst;
    }

    bool windowById (Display* d, const char* text, Found& f)
    {
        return geometryOf (d, (Window) std::strtoul (text, nullptr, 0), f);
    }

    void pause (int ms)    { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

    void moveTo (Display* d, int x, int y)
    {
        XTestFakeMotionEvent (d, DefaultScreen (d), x, y, CurrentTime);
        XFlush (d);
        pause (30);
    }

    void button (Display* d, bool down)
    {
        XTestFakeButtonEvent (d, 1, down ? True : False, CurrentTime);
        XFlush (d);
        pause (60);
    }

    /** Presses and releases the key of a keysym, with Shift when the keysym is on its shifted level,
        while the given modifier keys are held. */
    bool pressKey (Display* d, KeySym keysym, const std::vector<KeySym>& modifiers = {})
    {
        const KeyCode code = XKeysymToKeycode (d, keysym);
        if (code == 0)
            return false;

        std::vector<KeyCode> held;
        for (auto m : modifiers)
        {
            const KeyCode c = XKeysymToKeycode (d, m);
            if (c == 0)
                return false;
            held.push_back (c);
        }

        const bool shifted = XkbKeycodeToKeysym (d, code, 0, 0) != keysym && XkbKeycodeToKeysym (d, code, 0, 1) == keysym;
        if (shifted)
            held.push_back (XKeysymToKeycode (d, XK_Shift_L));

        for (auto c : held)
            XTestFakeKeyEvent (d, c, True, CurrentTime);
        XTestFakeKeyEvent (d, code, True, CurrentTime);
        XTestFakeKeyEvent (d, code, False, CurrentTime);
        for (auto c = held.rbegin(); c != held.rend(); ++c)
            XTestFakeKeyEvent (d, *c, False, CurrentTime);
        XFlush (d);
        pause (30);
        return true;
    }

    /** "ctrl+shift+a" into the keysyms of its modifiers and of its key. */
    bool parseKeyName (const std::string& name, std::vector<KeySym>& modifiers, KeySym& key)
    {
        std::string rest = name;
        for (auto plus = rest.find ('+'); plus != std::string::npos && plus + 1 < rest.size(); plus = rest.find ('+'))
        {
            const auto modifier = rest.substr (0, plus);
            rest = rest.substr (plus + 1);
            if (modifier == "ctrl")        modifiers.push_back (XK_Control_L);
            else if (modifier == "shift")  modifiers.push_back (XK_Shift_L);
            else if (modifier == "alt")    modifiers.push_back (XK_Alt_L);
            else                           return false;
        }
        key = XStringToKeysym (rest.c_str());
        return key != NoSymbol;
    }

    /** Asks the CLIPBOARD selection's owner for its text, again while there is no owner or no
        answer, until the timeout. A request queues behind the events the owner already has, so
        keys sent before it are handled first. */
    bool readClipboard (Display* d, double timeoutS, std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeoutS);
        const Atom clipboard = XInternAtom (d, "CLIPBOARD", False);
        const Atom utf8 = XInternAtom (d, "UTF8_STRING", False);
        const Atom property = XInternAtom (d, "KVZ_XPROBE_CLIPBOARD", False);
        const Window receiver = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 1, 1, 0, 0, 0);

        for (;;)
        {
            XDeleteProperty (d, receiver, property);
            XConvertSelection (d, clipboard, utf8, property, receiver, CurrentTime);
            XFlush (d);

            // The owner's answer, or the server's at once when there is no owner.
            for (int waited = 0; waited < 2000; waited += 20)
            {
                XEvent e {};
                if (XCheckTypedWindowEvent (d, receiver, SelectionNotify, &e))
                {
                    if (e.xselection.property != None)
                    {
                        Atom type = None;
                        int format = 0;
                        unsigned long count = 0, after = 0;
                        unsigned char* data = nullptr;
                        if (XGetWindowProperty (d, receiver, property, 0, 1 << 20, True, AnyPropertyType,
                                                &type, &format, &count, &after, &data) == Success && data != nullptr)
                        {
                            text.assign (reinterpret_cast<const char*> (data), count);
                            XFree (data);
                            XDestroyWindow (d, receiver);
                            return true;
                        }
                    }
                    break;
                }
                if (std::chrono::steady_clock::now() > deadline)
                    break;
                pause (20);
            }

            if (std::chrono::steady_clock::now() > deadline)
            {
                XDestroyWindow (d, receiver);
                return false;
            }
            pause (100);
        }
    }

    /** A ClientMessage JUCE knows nothing of, to every window: with no event mask it goes to the
        program that made the window, whose connection then has data. */
    void wakeEveryWindow (Display* d)
    {
        const Atom wake = XInternAtom (d, "KVZ_XPROBE_WAKE", False);
        walk (d, DefaultRootWindow (d), 0, [&] (Window w, int depth)
        {
            if (depth > 0)
                kvz::test::sendWakeEvent (d, w, wake);
            return true;
        });
        XFlush (d);
    }

    int usage()
    {
        std::fprintf (stderr, "usage: kvzentra_xprobe find-size W H TIMEOUT | find-name TEXT TIMEOUT | shot ID OUT.png"
                              " | check ID X0 Y0 x,y,RRGGBB,TOL... | close ID | click ID x y | drag ID x0 y0 x1 y1"
                              " | type TEXT | key [MOD+]NAME | wake | clipboard TIMEOUT\n");
        return 2;
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();

    Display* d = XOpenDisplay (nullptr);
    if (d == nullptr)
    {
        std::fprintf (stderr, "no X display\n");
        return 1;
    }

    XSetErrorHandler (ignoreXErrors);
    const std::string command = argv[1];
    Found f;

    if (command == "find-size" && argc == 5)
    {
        const int w = std::atoi (argv[2]), h = std::atoi (argv[3]);
        if (! findWindow (d, std::atof (argv[4]), [&] (Window, int, const Found& g) { return g.w == w && g.h == h; }, f))
            return 1;
    }
    else if (command == "find-name" && argc == 4)
    {
        const std::string text = argv[2];
        if (! findWindow (d, std::atof (argv[3]), [&] (Window w, int depth, const Found&)
                          { return depth == 1 && nameOf (d, w).find (text) != std::string::npos; }, f))
            return 1;
    }
    else if (command == "shot" && argc == 4)
    {
        if (! windowById (d, argv[2], f))
            return 1;
        const auto pixels = grab (d, f);
        return ! pixels.empty() && writePng (argv[3], pixels, f.w, f.h) ? 0 : 1;
    }
    else if (command == "check" && argc >= 6)
    {
        if (! windowById (d, argv[2], f))
            return 1;
        const int x0 = std::atoi (argv[3]), y0 = std::atoi (argv[4]);
        const auto pixels = grab (d, f);
        int failures = 0;

        for (int i = 5; i < argc; ++i)
        {
            int x = 0, y = 0, tolerance = 0;
            unsigned expected = 0;
            if (std::sscanf (argv[i], "%d,%d,%x,%d", &x, &y, &expected, &tolerance) != 4)
                return usage();

            const int px = x0 + x, py = y0 + y;
            if (px < 0 || py < 0 || px >= f.w || py >= f.h || pixels.empty())
            {
                std::printf ("(%d,%d) lies outside the %dx%d window\n", x, y, f.w, f.h);
                ++failures;
                continue;
            }

            const unsigned actual = pixels[(size_t) py * (size_t) f.w + (size_t) px];
            const bool ok = channelDistance (actual, expected) <= tolerance;
            std::printf ("(%d,%d) %06x expected %06x: %s\n", x, y, actual, expected, ok ? "ok" : "WRONG");
            failures += ok ? 0 : 1;
        }
        return failures == 0 ? 0 : 1;
    }
    else if (command == "close" && argc == 3)
    {
        if (! windowById (d, argv[2], f))
            return 1;

        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = f.id;
        e.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent (d, f.id, False, NoEventMask, &e);
        XFlush (d);
        XCloseDisplay (d);
        return 0;
    }
    else if (command == "click" && argc == 5)
    {
        if (! windowById (d, argv[2], f))
            return 1;
        moveTo (d, f.x + std::atoi (argv[3]), f.y + std::atoi (argv[4]));
        button (d, true);
        button (d, false);
        XCloseDisplay (d);
        return 0;
    }
    else if (command == "drag" && argc == 7)
    {
        if (! windowById (d, argv[2], f))
            return 1;
        const int x0 = f.x + std::atoi (argv[3]), y0 = f.y + std::atoi (argv[4]);
        const int x1 = f.x + std::atoi (argv[5]), y1 = f.y + std::atoi (argv[6]);
        constexpr int steps = 10;
        moveTo (d, x0, y0);
        button (d, true);
        for (int i = 1; i <= steps; ++i)
            moveTo (d, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        button (d, false);
        XCloseDisplay (d);
        return 0;
    }
    else if (command == "type" && argc == 3)
    {
        // Printable ASCII characters are their own keysyms.
        for (const char* c = argv[2]; *c != 0; ++c)
            if (*c < 0x20 || *c > 0x7e || ! pressKey (d, (KeySym) *c))
                return usage();

        XCloseDisplay (d);
        return 0;
    }
    else if (command == "key" && argc == 3)
    {
        std::vector<KeySym> modifiers;
        KeySym keysym = NoSymbol;
        if (! parseKeyName (argv[2], modifiers, keysym) || ! pressKey (d, keysym, modifiers))
            return usage();

        XCloseDisplay (d);
        return 0;
    }
    else if (command == "wake" && argc == 2)
    {
        wakeEveryWindow (d);
        XCloseDisplay (d);
        return 0;
    }
    else if (command == "clipboard" && argc == 3)
    {
        std::string text;
        if (! readClipboard (d, std::atof (argv[2]), text))
        {
            XCloseDisplay (d);
            return 1;
        }
        std::printf ("%s\n", text.c_str());
        XCloseDisplay (d);
        return 0;
    }
    else
    {
        return usage();
    }

    std::printf ("0x%lx %d %d %d %d\n", (unsigned long) f.id, f.x, f.y, f.w, f.h);
    XCloseDisplay (d);
    return 0;
}
