#pragma once

#include <juce_core/juce_core.h>

/**
    Keeps X errors on the plug-in's own X connections from ending its host.

    Xlib has one error handler per process, and in a plug-in JUCE installs none: an error on
    JUCE's connection (a request on a window the host has just destroyed, such as the focus walk
    JUCE makes while its window closes) reaches the host toolkit's handler, and GDK's ends the
    program whatever connection the error came from. The filter takes the errors of the
    connections given to it and hands every other error to the handler that was there before.

    It is in place only while it holds a connection. When it lets go and another library has
    installed a handler since (which may call ours), that chain is kept: ours then only forwards
    and its library stays loaded, so no handler is left pointing into unloaded code.

    With KVZ_DEBUG_X_ERRORS=1 in the environment, every error taken is written to stderr.
*/
class KvXErrorFilter
{
public:
    /** Takes the errors of JUCE's display from now until JUCE closes it. Nothing in a standalone
        app (JUCE handles its errors itself there) or without a display. Message thread. */
    static void takeJuceDisplayErrors();

    /** Takes the errors of a connection of one's own while it lives; errors of the requests made
        so far are collected before it lets go. */
    class ScopedConnection
    {
    public:
        explicit ScopedConnection (void* xDisplay);
        ~ScopedConnection();

    private:
        void* display;

        JUCE_DECLARE_NON_COPYABLE (ScopedConnection)
    };

    /** Errors taken since the library was loaded. */
    static int errorsTaken() noexcept;

    /** Whether the filter holds the connection now. */
    static bool holds (void* xDisplay) noexcept;
};
