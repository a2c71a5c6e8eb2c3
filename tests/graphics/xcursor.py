"""A scripted graphics cursor for KEB's X11 window on a private Xvfb server
(start_xvfb in termtest.py), for the tests of the commands that read keys
and typed lines at the cursor.

The window device reads a key only while it waits for one: it rings the
bell, then selects key presses on the plot area, and selects them off again
once the key came. A key sent at any other time is lost. So every key and
every typed line is sent only when the program waits for it: the cursor
counts the bells the program rings (XKB bell events; keep the bell on) and
then waits until key presses are selected on the plot area. One bell is one
wait, so nothing is sent twice into the same wait.

    cur = ScriptedCursor(display)     before the program starts (so that
                                      no bell goes unheard); the window is
                                      looked for at the first key
    cur.key("L", 0.2, 0.3)            the key with the pointer at that
                                      view-space point
    cur.keyat("L", col, row)          ... at that pixel of the plot area
    cur.key("Q")                      the pointer stays where it is
    cur.line("some text")             a typed line and Return
    cur.size                          (W, H) of the plot area in pixels
    cur.pixel(x, y)                   the pixel of a view-space point:
                                      column x(W-1), row (H-1) - y(W-1)
    cur.viewspace(col, row)           the view-space point of a pixel
    cur.picture()                     once the program waits for the next
                                      key: the plot area's pixels (rows of
                                      RGB, NumPy), read with xwd; the key
                                      sent next answers that same wait
    cur.askclose()                    the window manager's request to
                                      close the program's window
                                      (WM_DELETE_WINDOW)
    cur.close()

Keys and lines go through xdotool (the pointer moved to the pixel, then
the keys typed, so they reach the window under the pointer). Each wait
times out after `timeout` seconds with a RuntimeError naming the step.
"""
import ctypes
import subprocess
import time

_x = ctypes.CDLL("libX11.so.6")
_x.XOpenDisplay.restype = ctypes.c_void_p
_x.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x.XDefaultRootWindow.restype = ctypes.c_ulong
_x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x.XkbQueryExtension.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_int)] * 5
_x.XkbSelectEvents.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_x.XPending.argtypes = [ctypes.c_void_p]
_x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                          ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                          ctypes.POINTER(ctypes.c_uint)]
_x.XFree.argtypes = [ctypes.c_void_p]
_x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
_x.XInternAtom.restype = ctypes.c_ulong
_x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_x.XFlush.argtypes = [ctypes.c_void_p]

_XKB_USE_CORE_KBD = 0x100
_XKB_BELL_NOTIFY = 8
_KEY_PRESS_MASK = 1
# XWindowAttributes on LP64: width and height at 8 and 12, all_event_masks
# at 96; 136 bytes in all.
_ATTR_SIZE = 136

# Characters that xdotool knows by keysym name only.
_KEYSYMS = {"[": "bracketleft", "]": "bracketright", "*": "asterisk", " ": "space", "@": "at"}


class ScriptedCursor:
    def __init__(self, display, timeout=60.0, window=None):
        self.display = display
        self.timeout = timeout
        # A server whose last client has just left resets itself and takes
        # no connection for a moment.
        end = time.time() + timeout
        self.dpy = _x.XOpenDisplay(display.encode())
        while not self.dpy and time.time() < end:
            time.sleep(0.05)
            self.dpy = _x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display %s" % display)
        opcode, event, error = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        major, minor = ctypes.c_int(1), ctypes.c_int(0)
        if not _x.XkbQueryExtension(self.dpy, ctypes.byref(opcode), ctypes.byref(event), ctypes.byref(error),
                                    ctypes.byref(major), ctypes.byref(minor)):
            raise RuntimeError("the X server has no XKB: bells cannot be counted")
        self.xkbevent = event.value
        _x.XkbSelectEvents(self.dpy, _XKB_USE_CORE_KBD, 1 << _XKB_BELL_NOTIFY, 1 << _XKB_BELL_NOTIFY)
        _x.XSync(self.dpy, 0)
        self.bells = 0   # bells heard
        self.waits = 0   # waits answered
        self._pending = False  # a wait found by picture(), not yet answered
        self._window = window
        self._size = None

    def close(self):
        if self.dpy:
            _x.XCloseDisplay(self.dpy)
            self.dpy = None

    # --- The window -------------------------------------------------------
    @property
    def window(self):
        if self._window is None:
            self._window = self._findplotarea()
        return self._window

    @property
    def size(self):
        """The plot area's size in pixels, as it was when first asked."""
        if self._size is None:
            self._size = self._attributes()[0:2]
        return self._size

    def _children(self, w):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not _x.XQueryTree(self.dpy, w, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                             ctypes.byref(n)):
            return []
        out = [kids[i] for i in range(n.value)]
        if kids:
            _x.XFree(kids)
        return out

    def _attributes(self, w=None):
        buf = ctypes.create_string_buffer(_ATTR_SIZE)
        if not _x.XGetWindowAttributes(self.dpy, self.window if w is None else w, buf):
            return (0, 0, 0)
        raw = buf.raw
        width = int.from_bytes(raw[8:12], "little", signed=True)
        height = int.from_bytes(raw[12:16], "little", signed=True)
        masks = int.from_bytes(raw[96:104], "little", signed=True)
        return (width, height, masks)

    def _findplotarea(self):
        """The plot area of the program's first window: of the two children
        of a top-level window (title bar and plot area), the taller."""
        end = time.time() + self.timeout
        while time.time() < end:
            for top in self._children(_x.XDefaultRootWindow(self.dpy)):
                kids = self._children(top)
                if len(kids) == 2:
                    return max(kids, key=lambda w: self._attributes(w)[1])
            time.sleep(0.05)
        raise RuntimeError("no window of the program appeared")

    def pixel(self, x, y):
        w, h = self.size
        return int(round(x * (w - 1))), int(round((h - 1) - y * (w - 1)))

    def viewspace(self, col, row):
        w, h = self.size
        return col / (w - 1), ((h - 1) - row) / (w - 1)

    # --- Waiting for the program --------------------------------------------
    def _countbells(self):
        buf = ctypes.create_string_buffer(192)
        while _x.XPending(self.dpy):
            _x.XNextEvent(self.dpy, buf)
            kind = int.from_bytes(buf.raw[0:4], "little")
            xkbkind = int.from_bytes(buf.raw[40:44], "little")
            if kind == self.xkbevent and xkbkind == _XKB_BELL_NOTIFY:
                self.bells += 1

    def waitforinput(self, what="input"):
        """Returns once the program waits for the next key or line."""
        end = time.time() + self.timeout
        while time.time() < end:
            self._countbells()
            if self.bells > self.waits and self._attributes()[2] & _KEY_PRESS_MASK:
                self.waits += 1
                return
            _x.XSync(self.dpy, 0)
            time.sleep(0.005)
        raise RuntimeError("the program did not wait for %s (bells %d, waits answered %d)"
                           % (what, self.bells, self.waits))

    # --- Sending ----------------------------------------------------------
    def _xdotool(self, *args):
        subprocess.run(["xdotool"] + list(args), check=True, env={"DISPLAY": self.display, "PATH": "/usr/bin:/bin"})

    def _press(self, char):
        if char in _KEYSYMS:
            self._xdotool("key", _KEYSYMS[char])
        else:
            self._xdotool("type", "--delay", "0", char)

    def keyat(self, char, col=None, row=None):
        if not self._pending:
            self.waitforinput("the key %r" % char)
        self._pending = False
        if col is not None:
            self._xdotool("mousemove", "--window", str(self.window), str(col), str(row))
        self._press(char)

    def key(self, char, x=None, y=None):
        if x is None:
            self.keyat(char)
        else:
            self.keyat(char, *self.pixel(x, y))

    def line(self, text):
        if not self._pending:
            self.waitforinput("the line %r" % text)
        self._pending = False
        if text:
            self._xdotool("type", "--delay", "0", text)
        self._xdotool("key", "Return")

    # --- Reading the window ---------------------------------------------------
    def picture(self):
        """The plot area as the program left it when it began to wait: its
        requests before the bell were all carried out when the bell came."""
        import numpy as np
        if not self._pending:
            self.waitforinput("a picture")
            self._pending = True
        env = {"DISPLAY": self.display, "PATH": "/usr/bin:/bin"}
        xwd = subprocess.run(["xwd", "-id", str(self.window), "-silent", "-nobdrs"], check=True, capture_output=True,
                             env=env).stdout
        ppm = subprocess.run(["xwdtopnm"], input=xwd, check=True, capture_output=True).stdout
        fields, at = [], 0
        while len(fields) < 4:
            end = ppm.index(b"\n", at)
            fields += ppm[at:end].split(b"#", 1)[0].split()
            at = end + 1
        w, h, top = int(fields[1]), int(fields[2]), int(fields[3])
        size = 2 if top > 255 else 1
        data = np.frombuffer(ppm[at:at + w * h * 3 * size], ">u2" if size == 2 else np.uint8)
        return data.reshape(h, w, 3).astype(np.int64) * 255 // top

    def toplevel(self):
        """The program's top-level window: the plot area's parent."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        _x.XQueryTree(self.dpy, self.window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                      ctypes.byref(n))
        if kids:
            _x.XFree(kids)
        return parent.value

    def askclose(self):
        """A ClientMessage WM_PROTOCOLS / WM_DELETE_WINDOW to the top-level
        window, as a window manager's close button sends it."""
        top = self.toplevel()
        protocols = _x.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        delete = _x.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        # XClientMessageEvent on LP64: type, serial, send_event, display,
        # window, message_type, format, then data.l[5] from byte 56.
        ev = ctypes.create_string_buffer(192)
        ctypes.memmove(ctypes.addressof(ev), (33).to_bytes(4, "little"), 4)
        for at, value in ((32, top), (40, protocols), (56, delete), (64, 0)):
            ctypes.memmove(ctypes.addressof(ev) + at, value.to_bytes(8, "little"), 8)
        ctypes.memmove(ctypes.addressof(ev) + 48, (32).to_bytes(4, "little"), 4)
        _x.XSendEvent(self.dpy, top, 0, 0, ev)
        _x.XFlush(self.dpy)

    def forget(self):
        """Looks for the program's window anew at the next key (a window
        made after the last one went)."""
        self._window = None
        self._size = None
