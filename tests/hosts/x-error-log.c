/* Preloaded into a host: every X error that reaches the handler the host installed is written to
   stderr (error code, request, resource) before that handler gets it. Errors a library's own
   handler takes in front of the host's never get here. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdio.h>

typedef XErrorHandler (*SetErrorHandler) (XErrorHandler);

/* The first handler the program installs (GDK's, at start-up), which the logger stands in
   front of; every other handler is installed as asked, so that chains others build stay as
   they are. */
static XErrorHandler hostHandler = NULL;

static int logAndForward (Display* display, XErrorEvent* e)
{
    fprintf (stderr, "x-error-log: X error %d, request %d.%d, resource 0x%lx, serial %lu, display %p\n",
             (int) e->error_code, (int) e->request_code, (int) e->minor_code,
             (unsigned long) e->resourceid, (unsigned long) e->serial, (void*) display);
    fflush (stderr);
    return hostHandler != NULL ? hostHandler (display, e) : 0;
}

XErrorHandler XSetErrorHandler (XErrorHandler handler)
{
    static SetErrorHandler real = NULL;
    if (real == NULL)
        real = (SetErrorHandler) dlsym (RTLD_NEXT, "XSetErrorHandler");

    if (hostHandler == NULL && handler != NULL)
        hostHandler = handler;

    const XErrorHandler before = real (handler != NULL && handler == hostHandler ? logAndForward : handler);
    return before == logAndForward ? hostHandler : before;
}
