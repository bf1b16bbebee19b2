#pragma once

#include <X11/Xlib.h>

namespace kvz::test
{
    /** Sends the window a ClientMessage JUCE knows nothing of. With no event mask it goes to the
        program that made the window, whose X connection then has data: JUCE 7 handles input that
        Xlib already read only then. */
    inline void sendWakeEvent (Display* display, ::Window window, Atom wake)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = wake;
        e.xclient.format = 32;
        XSendEvent (display, window, False, NoEventMask, &e);
    }
}
