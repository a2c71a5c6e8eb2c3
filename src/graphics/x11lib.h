// The entries of the X11 client library (libX11.so.6) that the X11 window
// device calls, loaded when a device first opens a display.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "runtime/syslib.h"

namespace keb {

#define KEB_X11_ENTRIES(E) E(XAllocColor) E(XAllocColorCells) E(XBell) E(XChangeGC) E(XClearWindow) \
    E(XCloseDisplay) E(XCreateBitmapFromData) E(XCreateColormap) E(XCreateFontCursor) E(XCreateGC) \
    E(XCreateImage) E(XCreateWindow) E(XDefineCursor) E(XDestroyWindow) E(XDisplayCells) E(XDrawImageString) \
    E(XDrawLine) E(XDrawLines) E(XDrawString) E(XFlush) E(XFree) E(XFreeColormap) E(XFreeColors) E(XFreeFont) \
    E(XFreeFontInfo) E(XFreeGC) E(XFreePixmap) E(XGetErrorDatabaseText) E(XGetErrorText) \
    E(XGetWindowAttributes) E(XInternAtom) E(XListPixmapFormats) E(XLoadQueryFont) E(XLookupKeysym) E(XLookupString) \
    E(XMapWindow) E(XMaxRequestSize) E(XMoveResizeWindow) E(XNextEvent) E(XOpenDisplay) E(XPending) \
    E(XPutImage) E(XQueryColors) E(XQueryPointer) E(XSelectInput) E(XSetBackground) E(XSetDashes) \
    E(XSetErrorHandler) E(XSetFont) E(XSetForeground) E(XSetIOErrorExitHandler) E(XSetIOErrorHandler) \
    E(XSetWMHints) E(XSetWMNormalHints) E(XSetWMProtocols) E(XSetWindowColormap) E(XStoreColors) E(XSync) E(XTextWidth)

struct X11Entries {
    KEB_X11_ENTRIES(KEB_SYSLIB_MEMBER)
    bool bind(void* handle, std::string* why) { return true KEB_X11_ENTRIES(KEB_SYSLIB_BIND); }
};

// The library, loaded on first use.
extern SystemLibrary<X11Entries> x11library;

}  // namespace keb
