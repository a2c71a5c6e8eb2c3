/*
 * Draws plots in X11 windows behind a table of function pointers that the device manager calls.
 * The connection is opened first, then a window is created and made current; drawing calls without
 * a current window do nothing. Requests are asynchronous: a failure is only noted in xerror by the
 * handler and reported at the next synchronise, while a lost connection is noted in lostdisplay
 * and ends the device at a later entry. Events are read between frames and during the cursor
 * waits, where they end the wait, move the crosshair, resize the windows or mark one as closed.
 */
#include "graphics/x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/ctable.h"
#include "graphics/drivers.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/x11lib.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"
#include "runtime/heldsettings.h"

namespace keb {

namespace {

// Rows of the title bar. The base window is this much plus one border width taller than the plot
// area, and resized takes the same amount off again.
constexpr int TITLEHEIGHT = 25;
constexpr int NPIXDEF = 256;
constexpr int MTEXTCURSOR = 132;  // typed line: 131 characters and a NUL

// The X11 client library's entries, loaded when a device first opens a
// display; every request goes through them.
const X11Entries* xlib = nullptr;

// One X window with its drawing context. The width and height are this program's copy, which the
// coordinate scaling uses, so they must follow each change of size on the screen. A fresh XWin{}
// means absent, which is how windows are cleared.
struct XWin {
    Window win = 0;
    int width = 0;
    int height = 0;
    int status = 1;  // 1 absent, 0 present
    GC wingc = nullptr;
};

// One colour entry: the pixel value that is drawn with, and the intensities it stands for. The
// flags tell XStoreColors to set all three components.
struct PixDef {
    unsigned long pixel = 0;
    unsigned short red = 0, green = 0, blue = 0;
    char flags = DoRed | DoGreen | DoBlue;
};

// --- X errors -------------------------------------------------------------
// Xlib's error handlers are process-wide: the handler records the first
// error since the last report and how many followed; the synchronising
// entries report it.
struct XErrorRecord {
    int count = 0;
    unsigned char error_code = 0, request_code = 0, minor_code = 0;
    XID resourceid = 0;
    Display* display = nullptr;
};
// Shared by all connections of the process, so a reader must compare its display with his own
// before using it.
XErrorRecord xerror;
// A display whose connection was lost (its device is ended at the next
// entry; no further request is sent on it).
Display* lostdisplay = nullptr;

// Runs inside Xlib, where no further request may be made, so it only notes what happened.
// Returning lets the program go on, where Xlib's default handler would end the process.
int recorderror(Display* dpy, XErrorEvent* ev) {
    // An error of another connection in this process (a front end's) does
    // not hide the next one of the device's.
    if (xerror.display != dpy) xerror = XErrorRecord{};
    // Only the first error is kept in detail, since later ones are often its consequences. Three
    // failures in a row leave count 3 and are reported as the first "(and 2 more)".
    if (xerror.count++ == 0) {
        xerror.error_code = ev->error_code;
        xerror.request_code = ev->request_code;
        xerror.minor_code = ev->minor_code;
        xerror.resourceid = ev->resourceid;
        xerror.display = dpy;
    }
    return 0;
}

// Xlib calls this when a connection breaks and, after it returns, the exit handler set for that
// display. The default exit handler would end the process; ioerrorexit only records the display,
// so the interrupted Xlib call returns and its caller has to test live().
int ioerror(Display*) { return 0; }
void ioerrorexit(Display* dpy, void*) { lostdisplay = dpy; }

// The current line style patterns (on/off lengths in pixels) of styles 2..6.
const char dash_list[7][6] = {{0}, {0}, {3, 1}, {3, 4, 3, 1}, {4, 4}, {3, 4, 3, 1, 3, 1}, {4, 7}};
// The number of lengths in use for each style. It is needed because the rows of dash_list are
// filled up with zeros, and X refuses a dash length of zero.
const int dash_list_length[7] = {0, 0, 2, 4, 2, 6, 2};

// The icon: a framed seismogram trace, 64 x 64 bits, least significant bit
// first; the label goes below the trace.
const std::vector<unsigned char>& keb_bits() {
    // Built at the first call and kept, so the address stays valid for the life of the program.
    static const std::vector<unsigned char> bits = [] {
        std::vector<unsigned char> b(64 * 64 / 8, 0);
        auto set = [&b](int x, int y) {
            // Each row takes 8 bytes: the point (10, 2) is bit 2 of byte 17. Points outside the 64
            // x 64 square are dropped.
            if (x >= 0 && x < 64 && y >= 0 && y < 64) b[static_cast<size_t>(y * 8 + x / 8)] |= 1u << (x % 8);
        };
        for (int i = 0; i < 64; ++i) {
            set(i, 0);
            set(i, 63);
            set(0, i);
            set(63, i);
        }
        int last = 24;
        for (int x = 4; x < 60; ++x) {
            const double t = (x - 14) / 6.0;
            // Left of column 14 a ripple of at most one row; from there on an oscillation that
            // starts with a factor of 16 rows and decays, around row 24.
            const double a = x < 14 ? 0.6 * std::sin(x * 1.7) : 16.0 * std::exp(-0.35 * t) * std::sin(2.6 * t);
            const int y = 24 - static_cast<int>(std::lround(a));
            // Fills the column from the previous row to the new one, so that steep parts of the
            // trace have no gaps.
            for (int k = std::min(last, y); k <= std::max(last, y); ++k) set(x, k);
            last = y;
        }
        return b;
    }();
    return bits;
}

// Clamps a pixel coordinate into the X protocol's 16-bit range before it is
// truncated to an integer.
int pixelcoord(double v) {
    // Written as a negated comparison so that a NaN also ends here instead of reaching the integer
    // conversion, which is undefined for it.
    if (!(v > -32768.0)) return -32768;
    if (v > 32767.0) return 32767;
    return static_cast<int>(v);
}

// --- One X11 device -----------------------------------------------------
struct X11Driver {
    X11Driver(const char* s, bool own, int n) : suffix(s), ownwindows(own), nwindows(n) {}

    const char* suffix;  // "3" or "5", in messages
    bool ownwindows;     // slot 3: windows and connection of its own
    int nwindows;        // windows 1..nwindows

    Display* display = nullptr;
    int scr_width = 0, scr_height = 0;
    XFontStruct* title_font = nullptr;
    // Window numbers start at 1 and element 0 stays absent. The title and plot windows are
    // children of the base window, so destroying the base removes all three on the server.
    XWin basew[MWINDOWS + 1], titlew[MWINDOWS + 1], plotw[MWINDOWS + 1];
    GC cursorgc[MWINDOWS + 1] = {};
    // The window that drawing goes to; 0 when there is none.
    int c_win = 0;
    int borderwidth = 4;
    Cursor crosscursor = 0;  // the crosshair pointer shape
    int num_wins = 0;  // slot 5: the windows the front end created

    int current_x = 0, current_y = 0;  // column, and y x (W - 1) before rows flip
    unsigned long color = 0;

    // After setctable, entry i holds device colour i. After setpsctable with n device colours,
    // entries 0..6 copy the screen's first colours, device colour i is at 7 + i and image colour j
    // at n + 7 + j. With n = 8 and 128 image colours the image part is 15..142.
    PixDef pixdef[NPIXDEF];
    // The private map for image colours on screens with colour cells; 0 until setpsctable has made
    // one.
    Colormap colormap = 0;
    // How many image colours the table holds now. changectable needs it to free the old cells,
    // because cmgdm.npsct may already give the new number.
    int npscolors = 0;

    // Set by cursorwait for the length of a wait. The event code ends the wait by clearing them,
    // both when an answer came and when the window was closed.
    bool cursor_on = false, cursortext_on = false;
    // A window of ours that another client destroyed, or that the window
    // manager asked to close, since the events were last looked at (0:
    // none), and whether its top-level window is gone already.
    int closedwin = 0;
    bool closedbase = false;
    Atom wmprotocols = 0, wmdelete = 0;
    // Where the crosshair was last drawn. Erasing it means drawing the same lines again, so this
    // may change only between an erase and the next draw.
    int mouse_x = 0, mouse_y = 0;
    int xcursor = 0, ycursor = 0;
    char char_cursor = '0';
    char text_cursor[MTEXTCURSOR] = " ";
    int textlen = 0;

    // The visual adapter.
    Visual* visual = nullptr;
    int depth = 0;
    int vclass = 0;
    // The size of one pixel in the image buffers; it must agree with the server's pixmap format
    // for the screen's depth.
    int bytesperpixel = 1;
    int byteorder = LSBFirst;
    unsigned long rmask = 0, gmask = 0, bmask = 0;
    std::vector<XPoint> ptlist;

    // Whether the screen has colour cells whose contents can be changed. If not, a pixel value has
    // to be found for each colour, and entries carry that value instead of a cell number.
    bool cells() const { return vclass == PseudoColor || vclass == GrayScale; }
    int screen() const { return DefaultScreen(display); }
    // False from the moment the exit handler has recorded the loss, even while display is still
    // set. Code that made a blocking Xlib call tests it again afterwards.
    bool live() const { return display != nullptr && display != lostdisplay; }
    // The guard of the drawing entries: connection alive, window number in range and window
    // present.
    bool current() const { return live() && c_win >= 1 && c_win <= nwindows && plotw[c_win].status == 0; }

    // Forgets windows and waits without freeing anything on the server, so the windows must have
    // been freed or the connection closed before.
    void init() {
        for (int i = 0; i <= MWINDOWS; ++i) basew[i] = titlew[i] = plotw[i] = XWin{};
        c_win = 0;
        borderwidth = 4;
        cursor_on = cursortext_on = false;
        char_cursor = '0';
        std::strcpy(text_cursor, " ");
    }

    // --- Errors ---------------------------------------------------------
    // Sends everything, waits for the server, and reports what failed since
    // the last report; returns whether anything failed. A lost connection
    // ends the device.
    bool synchronise() {
        if (!live()) {
            connectionlost();
            return true;
        }
        // False keeps the queued events for dispatchevent. The connection may turn out to be lost
        // during this round trip, hence the second test below.
        xlib->XSync(display, False);
        if (display == lostdisplay) {
            connectionlost();
            return true;
        }
        return reporterrors();
    }

    bool reporterrors() {
        // An error of another connection is left in the record and not reported here.
        if (xerror.count == 0 || xerror.display != display) return false;
        char text[160] = "", request[80] = "", code[16];
        xlib->XGetErrorText(display, xerror.error_code, text, sizeof text);
        std::snprintf(code, sizeof code, "%d", xerror.request_code);
        // Used when the error database has no name for the request: code 12 would read "request
        // 12".
        std::string fallback = "request " + std::string(code);
        xlib->XGetErrorDatabaseText(display, "XRequest", code, fallback.c_str(), request, sizeof request);
        const XID bad = xerror.resourceid;
        const int more = xerror.count - 1;
        // Cleared before anything else is sent, because forgetwindow makes requests of its own
        // that may fail. What is still needed has been copied above.
        xerror = XErrorRecord{};
        setmsg("WARNING", 2206);
        apcmsg(text, static_cast<int>(std::strlen(text)) + 1);
        std::string where = "in " + std::string(request);
        if (more > 0) where += " (and " + std::to_string(more) + " more)";
        apcmsg(where.c_str(), static_cast<int>(where.size()) + 1);
        outmsg();
        clrmsg();
        forgetwindow(bad);
        return true;
    }

    // A window of ours named by a failed request no longer exists (another
    // client destroyed it): what is left of it goes, and the window is
    // marked absent, so that the next frame makes it anew.
    void forgetwindow(XID id) {
        if (!ownwindows || id == 0) return;
        for (int w = 1; w <= nwindows; ++w) {
            if (basew[w].status != 0) continue;
            if (plotw[w].win != id && titlew[w].win != id && basew[w].win != id) continue;
            // Destroying a window that is already gone fails in turn. The round trip brings that
            // error in and the record is wiped, so it is not reported as a new one.
            freewindow(w, true);
            xlib->XSync(display, False);
            xerror = XErrorRecord{};
        }
    }

    // Drawing contexts do not go with a window and have to be freed one by one. Pass destroy as
    // false when the base window no longer exists or the connection is about to be closed.
    void freewindow(int w, bool destroy) {
        if (destroy) xlib->XDestroyWindow(display, basew[w].win);
        for (XWin* t : {&basew[w], &titlew[w], &plotw[w]}) {
            if (t->wingc) xlib->XFreeGC(display, t->wingc);
            *t = XWin{};
        }
        if (cursorgc[w]) xlib->XFreeGC(display, cursorgc[w]);
        cursorgc[w] = nullptr;
    }

    // May be called again without harm to the state: once display is null it returns at once, so
    // the warning appears only once for a connection.
    void connectionlost() {
        if (display == nullptr) return;
        setmsg("WARNING", 2207);
        outmsg();
        clrmsg();
        // Closing a connection that failed sends nothing; it frees what
        // Xlib holds for it.
        for (int w = 1; w <= nwindows; ++w)
            if (basew[w].status == 0) freewindow(w, false);
        // Frees the font's data in this process only, whereas XFreeFont would also send a request
        // on the broken connection.
        if (title_font) xlib->XFreeFontInfo(nullptr, title_font, 1);
        xlib->XCloseDisplay(display);
        // Cleared because a later connection could be given the same address and would then be
        // taken for lost.
        if (lostdisplay == display) lostdisplay = nullptr;
        display = nullptr;
        title_font = nullptr;
        colormap = 0;
        crosscursor = 0;
        for (int w = 0; w <= MWINDOWS; ++w) {
            basew[w] = titlew[w] = plotw[w] = XWin{};
            cursorgc[w] = nullptr;
        }
        c_win = 0;
        cursor_on = cursortext_on = false;
        // Tells the device manager that its device is off, so that the state it derives from the
        // device flags is worked out again.
        if (ownwindows && Lgdon(3)) {
            Lgdon(3) = 0;
            calstatus();
        }
    }

    // A window closed while a key or a line was awaited: no key can come
    // from it, so the device ends as at a lost connection, and the wait
    // returns.
    void windowclosed() {
        closedwin = 0;
        closedbase = false;
        if (display == nullptr) return;
        setmsg("WARNING", 2208);
        outmsg();
        clrmsg();
        int e = 0;
        // Ends the whole device, not just this window: the connection is closed and the other
        // windows go with it.
        enddevice(&e);
        if (ownwindows && Lgdon(3)) {
            Lgdon(3) = 0;
            calstatus();
        }
    }

    // A window closed between waits is forgotten, what is left of it
    // destroyed; the next frame makes it anew.
    void forgetclosed() {
        // Both notes are copied and cleared first, so that the next close is recorded afresh even
        // when this one returns early.
        const int w = closedwin;
        const bool destroyed = closedbase;
        closedwin = 0;
        closedbase = false;
        if (w < 1 || w > nwindows || basew[w].status != 0) return;
        // After a mere request to close, or when only a child window went, the base window still
        // exists and has to be destroyed here.
        freewindow(w, !destroyed);
        xlib->XSync(display, False);
        if (xerror.display == display) xerror = XErrorRecord{};
    }

    // --- Visual adapter -------------------------------------------------
    void learnvisual() {
        const int s = screen();
        visual = DefaultVisual(display, s);
        depth = DefaultDepth(display, s);
        vclass = visual->c_class;
        rmask = visual->red_mask;
        gmask = visual->green_mask;
        bmask = visual->blue_mask;
        byteorder = ImageByteOrder(display);
        int nformats = 0;
        // A first guess, replaced below by the server's own format for this depth: depth 24 is
        // commonly stored in 32 bits, which gives 4. Formats below 8 bits are passed over because
        // putpixel writes whole bytes.
        bytesperpixel = depth <= 8 ? 1 : 4;
        if (XPixmapFormatValues* f = xlib->XListPixmapFormats(display, &nformats)) {
            for (int i = 0; i < nformats; ++i)
                if (f[i].depth == depth && f[i].bits_per_pixel >= 8) bytesperpixel = f[i].bits_per_pixel / 8;
            xlib->XFree(f);
        }
    }

    // Moves the top bits of a 16-bit intensity to the place of the mask. For mask 0xF800 the shift
    // is 11 and there are 5 bits, so 65535 becomes 31 and then 0xF800. An empty mask returns
    // early, since the search for its lowest bit would never end.
    static unsigned long scale(unsigned short v, unsigned long mask) {
        if (mask == 0) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        int bits = 0;
        while ((mask >> (shift + bits)) & 1) ++bits;
        return (static_cast<unsigned long>(v) >> (16 - std::min(bits, 16))) << shift;
    }

    // The pixel of a colour on a screen without colour cells.
    unsigned long visualpixel(unsigned short r, unsigned short g, unsigned short b) {
        // True colour pixels are worked out from the masks without asking the server. Other
        // screens need a round trip for each colour, and a refused one becomes black.
        if (vclass == TrueColor) return scale(r, rmask) | scale(g, gmask) | scale(b, bmask);
        XColor c{};
        c.red = r;
        c.green = g;
        c.blue = b;
        c.flags = DoRed | DoGreen | DoBlue;
        if (xlib->XAllocColor(display, DefaultColormap(display, screen()), &c)) return c.pixel;
        return BlackPixel(display, screen());
    }

    void setentry(int i, unsigned long pixel, unsigned short r, unsigned short g, unsigned short b) {
        pixdef[i].pixel = pixel;
        pixdef[i].red = r;
        pixdef[i].green = g;
        pixdef[i].blue = b;
        pixdef[i].flags = DoRed | DoGreen | DoBlue;
    }

    // Maps 0..1 to 0..65535, cutting off the fraction (0.5 gives 32767) and limiting values
    // outside the range.
    static unsigned short intensity(float v) {
        const double s = static_cast<double>(v) * 65535.0;
        return static_cast<unsigned short>(s < 0.0 ? 0.0 : (s > 65535.0 ? 65535.0 : s));
    }

    // Copies entries first..first + count - 1 into the cells of a map. Their pixel fields must
    // already name cells of that map which this program has allocated for writing, or the server
    // refuses the request.
    void storeentries(Colormap map, int first, int count) {
        std::vector<XColor> c(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const PixDef& p = pixdef[first + i];
            c[static_cast<size_t>(i)].pixel = p.pixel;
            c[static_cast<size_t>(i)].red = p.red;
            c[static_cast<size_t>(i)].green = p.green;
            c[static_cast<size_t>(i)].blue = p.blue;
            c[static_cast<size_t>(i)].flags = static_cast<char>(p.flags);
        }
        xlib->XStoreColors(display, map, c.data(), count);
    }

    // Sets image colour j in the given entry: kind 2 takes it from the cmpsct tables, any other
    // kind a grey scale from light to dark. With cells the caller has to put the cell number into
    // pixel; otherwise the pixel is derived here.
    void imagecolour(int entry, int j, int kind) {
        unsigned short r, g, b;
        if (kind == 2) {
            r = static_cast<unsigned short>(std::clamp(cmpsct.psred[j], 0, 65535));
            g = static_cast<unsigned short>(std::clamp(cmpsct.psgreen[j], 0, 65535));
            b = static_cast<unsigned short>(std::clamp(cmpsct.psblue[j], 0, 65535));
        } else {
            // j = 0 gives 65023, j = 253 gives 255, and from j = 254 on the negative value is cut
            // to 0.
            r = g = b = static_cast<unsigned short>(std::clamp((254 - j) * 256 - 1, 0, 65535));
        }
        pixdef[entry].red = r;
        pixdef[entry].green = g;
        pixdef[entry].blue = b;
        pixdef[entry].flags = DoRed | DoGreen | DoBlue;
        if (!cells()) pixdef[entry].pixel = visualpixel(r, g, b);
    }

    // --- Entries ----------------------------------------------------------
    void begindevice(int* nerr) {
        *nerr = 0;
        if (!ownwindows) return;
        // A second call keeps the open connection and its windows.
        if (display) return;
        xlib = x11library.get();
        // Without a display the user is told where plots can go instead.
        const char* hint = "- BEGINDEVICES KGF draws to a file instead";
        if (xlib == nullptr) {
            *nerr = 203;
            setmsg("ERROR", *nerr);
            apcmsg(x11library.why());
            apcmsg(hint);
            return;
        }
        display = xlib->XOpenDisplay(nullptr);
        if (display == nullptr) {
            *nerr = 203;
            setmsg("ERROR", *nerr);
            apcmsg(hint);
            return;
        }
        // The handlers are installed as soon as there is a connection, before the requests below
        // can fail.
        xlib->XSetErrorHandler(recorderror);
        xlib->XSetIOErrorHandler(ioerror);
        xlib->XSetIOErrorExitHandler(display, ioerrorexit, nullptr);
        const int s = screen();
        scr_width = DisplayWidth(display, s);
        scr_height = DisplayHeight(display, s);
        learnvisual();
        // "9x15", else "fixed", else the titles go without text.
        title_font = xlib->XLoadQueryFont(display, "9x15");
        if (title_font == nullptr) title_font = xlib->XLoadQueryFont(display, "fixed");
        ptlist.reserve(102);
        init();
    }

    void enddevice(int* nerr) {
        *nerr = 0;
        c_win = 0;
        if (!ownwindows) {
            for (int w = 1; w <= std::min(num_wins, nwindows); ++w) plotw[w].status = 1;
            return;
        }
        // On a lost connection nothing is freed through the server.
        if (display != nullptr && display != lostdisplay) {
            // The windows need not be destroyed one by one: the server removes them when the
            // connection closes.
            for (int w = 1; w <= nwindows; ++w)
                if (basew[w].status == 0) freewindow(w, false);
            if (title_font) xlib->XFreeFont(display, title_font);
            xlib->XCloseDisplay(display);
        }
        display = nullptr;
        title_font = nullptr;
        colormap = 0;
        crosscursor = 0;
        // The record holds the address of the closed display, which a new connection might get
        // again.
        xerror = XErrorRecord{};
        init();
    }

    // Makes window w from limits given as fractions of the screen, replacing one of the same
    // number. It does not make it current; beginwindow does. Failure leaves the window absent and
    // sets nerr.
    void createwindow(int w, float xmin, float xmax, float ymin, float ymax, int* nerr) {
        *nerr = 0;
        if (!ownwindows) return;
        if (!live()) {
            connectionlost();
            *nerr = 1;
            return;
        }
        if (w < 1 || w > nwindows) {
            *nerr = 1;
            return;
        }
        if (basew[w].status == 0) freewindow(w, true);
        // Errors of earlier requests are reported before this window's own.
        synchronise();
        // synchronise ends the device when the connection is gone, so display may be null from
        // here on.
        if (!live()) {
            *nerr = 1;
            return;
        }
        const int s = screen();
        const Window root = RootWindow(display, s);
        const double sw = scr_width - 1, sh = scr_height - 1;
        // On a 1920 x 1080 screen, x limits 0..0.5 give W = 959, and y limits 0.5..1 give H = 539
        // with y = 0, as X counts rows from the top. The base window is then 568 rows high.
        const int W = static_cast<int>(sw * static_cast<double>(xmax - xmin));
        const int H = static_cast<int>(sh * static_cast<double>(ymax - ymin));
        const int x = static_cast<int>(sw * static_cast<double>(xmin));
        const int y = static_cast<int>(sh * static_cast<double>(1.0f - ymax));
        // X refuses windows without width or height.
        if (W < 1 || H < 1) {
            *nerr = 1;
            return;
        }

        XSetWindowAttributes attrs{};
        attrs.background_pixel = WhitePixel(display, s);
        // Asks the server to keep covered parts of the picture, because nothing here redraws a
        // plot when it is exposed. A server is free to ignore this.
        attrs.backing_store = Always;
        const unsigned long mask = CWBackPixel | CWBackingStore;

        Window base = xlib->XCreateWindow(display, root, x, y, static_cast<unsigned>(W),
                                          static_cast<unsigned>(H + TITLEHEIGHT + borderwidth),
                                          static_cast<unsigned>(borderwidth), CopyFromParent, InputOutput,
                                          CopyFromParent, mask, &attrs);
        // Marked present at once, so that freewindow and forgetwindow can clean up if one of the
        // later requests fails.
        basew[w] = XWin{base, W, H + TITLEHEIGHT + borderwidth, 0, xlib->XCreateGC(display, base, 0, nullptr)};

        // Icon with its label, and the window-manager hints.
        const auto& bits = keb_bits();
        Pixmap icon = xlib->XCreateBitmapFromData(display, root, reinterpret_cast<const char*>(bits.data()), 64, 64);
        if (XFontStruct* fixed = xlib->XLoadQueryFont(display, "fixed")) {
            // A context fits only drawables of its own depth, so the one-bit icon needs its own.
            GC igc = xlib->XCreateGC(display, icon, 0, nullptr);
            xlib->XSetForeground(display, igc, 1);
            xlib->XSetBackground(display, igc, 0);
            xlib->XSetFont(display, igc, fixed->fid);
            char label[32];
            make_label3("KEB ", w, label, sizeof label);
            const int len = static_cast<int>(std::strlen(label));
            const int tw = xlib->XTextWidth(fixed, label, len);
            // Centres the label on column 32 of the 64. Image strings also paint their background,
            // so the label stays readable over anything below it.
            xlib->XDrawImageString(display, icon, igc, 32 - tw / 2, 59, label, len);
            xlib->XFreeGC(display, igc);
            xlib->XFreeFont(display, fixed);
        }
        XWMHints hints{};
        hints.flags = InputHint | StateHint | IconPixmapHint;
        hints.input = True;
        hints.initial_state = NormalState;
        hints.icon_pixmap = icon;
        xlib->XSetWMHints(display, base, &hints);
        XSizeHints size{};
        // Presents place and size as chosen by the user, which window managers normally respect
        // instead of placing the window themselves.
        size.flags = USPosition | USSize;
        size.x = x;
        size.y = y;
        size.width = W;
        size.height = H + TITLEHEIGHT + borderwidth;
        xlib->XSetWMNormalHints(display, base, &size);

        // The offset of minus one border width pushes the outer borders out of the base window.
        // With a border of 4, the title fills rows 0..24, its lower border and the plot's upper
        // border share rows 25..28, and the plot starts at row 29, which leaves it exactly H rows.
        Window title = xlib->XCreateWindow(display, base, -borderwidth, -borderwidth, static_cast<unsigned>(W),
                                           TITLEHEIGHT, static_cast<unsigned>(borderwidth), CopyFromParent,
                                           InputOutput, CopyFromParent, mask, &attrs);
        XGCValues v{};
        v.foreground = BlackPixel(display, s);
        v.background = WhitePixel(display, s);
        unsigned long vmask = GCForeground | GCBackground;
        if (title_font) {
            // The font is named only if one was loaded; the mask must match the fields that are
            // set.
            v.font = title_font->fid;
            vmask |= GCFont;
        }
        titlew[w] = XWin{title, W, TITLEHEIGHT, 0, xlib->XCreateGC(display, title, vmask, &v)};

        Window plot = xlib->XCreateWindow(display, base, -borderwidth, TITLEHEIGHT, static_cast<unsigned>(W),
                                          static_cast<unsigned>(H), static_cast<unsigned>(borderwidth), CopyFromParent,
                                          InputOutput, CopyFromParent, mask, &attrs);
        plotw[w] = XWin{plot, W, H, 0, xlib->XCreateGC(display, plot, GCForeground | GCBackground, &v)};
        XGCValues xv{};
        // Exclusive-or drawing: the same line drawn twice gives back the pixels that were there
        // before, so the crosshair needs no saved picture.
        xv.function = GXxor;
        cursorgc[w] = xlib->XCreateGC(display, plot, GCFunction, &xv);

        // Keys and pointer movements are not asked for here; cursorwait selects them on the plot
        // window while it waits.
        xlib->XSelectInput(display, base, ExposureMask | StructureNotifyMask);
        // A window manager's close button asks first (WM_DELETE_WINDOW).
        if (wmdelete == 0) {
            wmprotocols = xlib->XInternAtom(display, "WM_PROTOCOLS", False);
            wmdelete = xlib->XInternAtom(display, "WM_DELETE_WINDOW", False);
        }
        // With this the close button arrives as a ClientMessage, which closing recognises, instead
        // of the window manager cutting the connection.
        xlib->XSetWMProtocols(display, base, &wmdelete, 1);
        xlib->XMapWindow(display, base);
        xlib->XMapWindow(display, title);
        xlib->XMapWindow(display, plot);
        xlib->XFlush(display);
        // True throws away the events queued so far, among them those caused by mapping the new
        // windows.
        xlib->XSync(display, True);
        xlib->XFreePixmap(display, icon);

        char label[40];
        make_label3("Graphics Window:  ", w, label, sizeof label);
        if (title_font)
            xlib->XDrawString(display, title, titlew[w].wingc, 6, 17, label, static_cast<int>(std::strlen(label)));

        // One pointer shape serves all windows of the connection.
        if (crosscursor == 0) crosscursor = xlib->XCreateFontCursor(display, XC_crosshair);
        xlib->XDefineCursor(display, base, crosscursor);
        // Only this round trip shows whether the requests above succeeded. Reporting an error may
        // already have freed the window through forgetwindow, so its status decides whether
        // anything is left to free.
        if (synchronise() || basew[w].status != 0) {
            // A window that could not be made is not used.
            if (basew[w].status == 0) freewindow(w, true);
            *nerr = 1;
            return;
        }
        int e = 0;
        dispatchevent(&e);
        if (closedwin != 0) forgetclosed();
    }

    void beginwindow(int w, int* nerr) {
        *nerr = 0;
        if (!ownwindows) {
            plotw[1].status = 0;
            c_win = 1;
            return;
        }
        // A refused number leaves the window that was current before in place.
        if (w < 1 || w > nwindows || basew[w].status != 0) {
            *nerr = 1;
            return;
        }
        c_win = w;
    }

    void getwindowstat(int w, int* exists) {
        if (!ownwindows) {
            *exists = plotw[1].status == 0 ? 1 : 0;
            return;
        }
        *exists = w >= 1 && w <= nwindows && basew[w].status == 0 ? 1 : 0;
    }

    // Height over width of the plot area, the top of the y range in view-space units, since both
    // axes are scaled by the width. Without a current window ratio is left as it was.
    void getratio(float* ratio) {
        if (!current()) return;
        const XWin& p = plotw[c_win];
        *ratio = static_cast<float>(p.height) / static_cast<float>(p.width);
    }

    void getdevicerat(float* ratio) {
        if (scr_width > 0) *ratio = static_cast<float>(scr_height) / static_cast<float>(scr_width);
    }

    void beginframe(int* nerr) {
        *nerr = 0;
        if (!ownwindows) {
            erase(nerr);
            return;
        }
        if (display != nullptr && !live()) connectionlost();
        if (!live()) return;
        // Old errors and closed windows are dealt with before the frame starts, because either can
        // make the current window absent.
        synchronise();
        int e = 0;
        dispatchevent(&e);
        if (closedwin != 0) forgetclosed();
        // A current window that another client destroyed is made anew with
        // the device manager's limits and colour table.
        if (c_win >= 1 && basew[c_win].status != 0) {
            const int w = c_win;
            createwindow(w, Xwindowmin(w), Xwindowmax(w), Ywindowmin(w), Ywindowmax(w), nerr);
            if (*nerr != 0) return;
            // The new window's table covers colours 0..nctmax, hence the + 1.
            setctable(w, cmgdm.nctmax + 1, cmgdm.ctred, cmgdm.ctgreen, cmgdm.ctblue);
            c_win = w;
        }
        erase(nerr);
        // Takes in a change of size that has arrived meanwhile, so that the first coordinates of
        // the frame are scaled to the new width.
        dispatchevent(nerr);
        if (closedwin != 0) forgetclosed();
    }

    void endframe(int* nerr) {
        *nerr = 0;
        if (display == nullptr) return;
        synchronise();
    }

    // Waits for the server rather than only sending, so failed drawing requests are reported here.
    void flushbuffer(int*) {
        if (display == nullptr) return;
        synchronise();
    }

    void erase(int*) {
        if (!current()) return;
        // Paints only the plot area with its white background; the title bar keeps its text.
        xlib->XClearWindow(display, plotw[c_win].win);
        xlib->XFlush(display);
    }

    // Both coordinates are scaled by the width minus 1, which keeps the units square. In a window
    // of 1001 x 751, x = 0.5 gives column 500 and y = 0.75 gives 750, which draw turns into row 0.
    void move(double x, double y) {
        if (!current()) return;
        const double wm1 = plotw[c_win].width - 1;
        current_x = pixelcoord(x * wm1);
        current_y = pixelcoord(y * wm1);
    }

    void draw(double x, double y) {
        if (!current()) return;
        const XWin& p = plotw[c_win];
        const double wm1 = p.width - 1;
        const int nx = pixelcoord(x * wm1), ny = pixelcoord(y * wm1);
        // setcolor only stores the pixel value, so each drawing call puts it into the window's
        // context.
        xlib->XSetForeground(display, p.wingc, color);
        xlib->XDrawLine(display, p.win, p.wingc, current_x, p.height - 1 - current_y, nx, p.height - 1 - ny);
        current_x = nx;
        current_y = ny;
    }

    // Takes no part in the pen position: a draw after it starts from the last move or draw, not
    // from the end of the polyline.
    void drawpoly(const float* x, const float* y, int n) {
        if (!current() || n < 1) return;
        const XWin& p = plotw[c_win];
        const double wm1 = p.width - 1;
        const int hm1 = p.height - 1;
        ptlist.resize(static_cast<size_t>(n));
        // Rows as draw makes them, so that a polyline and the same points
        // drawn one by one meet the same pixels.
        XPoint* pt = ptlist.data();
        for (int i = 0; i < n; ++i) {
            pt[i].x = static_cast<short>(pixelcoord(x[i] * wm1));
            // Turning the rows over can leave the 16-bit range again: height - 1 minus -32768 is
            // above 32767, hence the second clamp.
            pt[i].y = static_cast<short>(std::clamp(hm1 - pixelcoord(y[i] * wm1), -32768, 32767));
        }
        xlib->XSetForeground(display, p.wingc, color);
        // Pieces within the request limit, each starting where the last
        // ended, so that the line stays connected.
        const long limit = std::max(16L, xlib->XMaxRequestSize(display) - 3L);
        int start = 0;
        while (true) {
            const int count = static_cast<int>(std::min<long>(limit, n - start));
            xlib->XDrawLines(display, p.win, p.wingc, ptlist.data() + start, count, CoordModeOrigin);
            if (start + count >= n) break;
            // Steps back by one so that the last point is sent again. With a limit of 16 and 40
            // points the pieces start at 0, 15 and 30. The lower bound of 16 makes sure that each
            // round gets further.
            start += count - 1;
        }
    }

    void setcolor(int index) {
        if (!live()) return;
        const int cells = xlib->XDisplayCells(display, screen());
        // With image colours in use the device colours lie 7 entries higher, so index 3 is entry
        // 10. This must agree with the layout that setpsctable makes.
        const int entry = index + (icolmode != 0 ? 7 : 0);
        if (index >= 0 && index < cells && entry < NPIXDEF) color = pixdef[entry].pixel;
        else color = BlackPixel(display, screen());
    }

    void setlinestyle(int* style) {
        // A style outside 1..6 is corrected in the caller's variable too, even when there is no
        // window.
        if (*style < 1 || *style > 6) *style = 1;
        if (!current()) return;
        const XWin& p = plotw[c_win];
        XGCValues v{};
        if (*style == 1) {
            v.line_style = LineSolid;
            xlib->XChangeGC(display, p.wingc, GCLineStyle, &v);
        } else {
            // Only the "on" lengths are drawn; the gaps leave what is already there.
            v.line_style = LineOnOffDash;
            xlib->XChangeGC(display, p.wingc, GCLineStyle, &v);
            xlib->XSetDashes(display, p.wingc, 0, dash_list[*style], dash_list_length[*style]);
        }
    }

    void setwidth(int width) {
        if (!current()) return;
        XGCValues v{};
        // Width 0 is X's quick one-pixel line; negative widths are cut to it.
        v.line_width = std::max(0, width);
        xlib->XChangeGC(display, plotw[c_win].wingc, GCLineWidth, &v);
    }

    // Fills the table with n device colours, where the first always draws with the screen's white
    // pixel and the last with its black one. Only the n - 2 between them need cells or pixels of
    // their own. The window number is not used.
    void setctable(int, int n, const float* red, const float* green, const float* blue) {
        if (!live() || n < 1) return;
        n = std::min(n, NPIXDEF);
        const int s = screen();
        const unsigned long white = WhitePixel(display, s), black = BlackPixel(display, s);
        if (depth == 1) {
            setentry(0, white, 65535, 65535, 65535);
            for (int i = 1; i < n; ++i) setentry(i, black, 0, 0, 0);
            return;
        }
        if (cells()) {
            std::vector<unsigned long> k(static_cast<size_t>(std::max(n - 2, 1)));
            // When the shared map has too few free cells, the table stays as it was.
            if (n > 2 && !xlib->XAllocColorCells(display, DefaultColormap(display, s), True, nullptr, 0, k.data(),
                                                 static_cast<unsigned>(n - 2)))
                return;
            for (int i = 1; i <= n - 2; ++i)
                setentry(i, k[static_cast<size_t>(i - 1)], intensity(red[i]), intensity(green[i]), intensity(blue[i]));
            if (n > 2) storeentries(DefaultColormap(display, s), 1, n - 2);
        } else {
            for (int i = 1; i <= n - 2; ++i) {
                const unsigned short r = intensity(red[i]), g = intensity(green[i]), b = intensity(blue[i]);
                setentry(i, visualpixel(r, g, b), r, g, b);
            }
        }
        setentry(n - 1, black, intensity(red[n - 1]), intensity(green[n - 1]), intensity(blue[n - 1]));
        // Comes after the black entry on purpose: with n = 1 both are entry 0, and white has to
        // win.
        setentry(0, white, intensity(red[0]), intensity(green[0]), intensity(blue[0]));
        xlib->XFlush(display);
    }

    // Sets up device and image colours together. On screens with cells they live in a private map
    // that is then given to the window; elsewhere the entries just receive fixed pixel values.
    void setpsctable(int w, int n, const float* red, const float* green, const float* blue, int* nerr) {
        *nerr = 0;
        if (!live() || n < 1) return;
        if (depth == 1) {
            setctable(w, n, red, green, blue);
            return;
        }
        const int m = cmgdm.npsct;
        const int T = n + m + 7;
        // Too many colours for the table: nothing is changed and no error is returned.
        if (T > NPIXDEF) return;
        const int s = screen();
        std::vector<unsigned long> k(static_cast<size_t>(T));
        Colormap map = 0;
        if (cells()) {
            map = xlib->XCreateColormap(display, RootWindow(display, s), visual, AllocNone);
            // All cells are claimed before the old map is touched, so a refusal leaves the colours
            // in force as they were.
            if (!xlib->XAllocColorCells(display, map, True, nullptr, 0, k.data(), static_cast<unsigned>(T))) {
                xlib->XFreeColormap(display, map);
                return;
            }
        }
        npscolors = m;
        // The cells in the order the entries take them: entries 0..6 keep
        // the pixel values 0..6 where those cells were allocated, so that
        // the screen's black and white pixels (window backgrounds) show the
        // same colours in the private map as in the default one; then device
        // colour 0, device colour n - 1, device colours 1..n - 2 and the image
        // colours.
        std::vector<unsigned long> order;
        if (cells()) {
            std::vector<unsigned long> rest;
            unsigned long low[7];
            bool have[7] = {};
            for (unsigned long c : k) {
                // The server may hand out the cells in any order, so the low ones are picked out
                // by value.
                if (c < 7) {
                    have[c] = true;
                    low[c] = c;
                } else {
                    rest.push_back(c);
                }
            }
            size_t next = 0;
            // If cell 2 was not given, entry 2 takes the first of the remaining cells and the
            // device colours begin with the one after it.
            for (int i = 0; i < 7; ++i) order.push_back(have[i] ? low[i] : rest[next++]);
            order.insert(order.end(), rest.begin() + static_cast<long>(next), rest.end());
        } else {
            // Placeholders: without cells the device and image entries work out their own pixels,
            // and entries 0..6 use the values 0..6.
            order.assign(static_cast<size_t>(T), 0);
        }
        XColor first[7];
        for (int i = 0; i < 7; ++i) first[i].pixel = static_cast<unsigned long>(i);
        // Reads what the first seven pixels look like in the screen's default map, to be copied
        // into the private one.
        xlib->XQueryColors(display, DefaultColormap(display, s), first, 7);
        for (int i = 0; i < 7; ++i)
            setentry(i, cells() ? order[static_cast<size_t>(i)] : first[i].pixel, first[i].red, first[i].green,
                     first[i].blue);
        auto device = [&](int entry, int colour, unsigned long cell) {
            const unsigned short r = intensity(red[colour]), g = intensity(green[colour]), b = intensity(blue[colour]);
            setentry(entry, cells() ? cell : visualpixel(r, g, b), r, g, b);
        };
        device(7, 0, order[7]);
        // Left out for n = 1, where the last colour is also the first. It takes cell 8, so device
        // colour c takes cell c + 8 below; with n = 8 these end at 14 and the image colours start
        // at 15.
        if (n > 1) device(n + 6, n - 1, order[8]);
        for (int c = 1; c <= n - 2; ++c) device(7 + c, c, order[static_cast<size_t>(c + 8)]);
        for (int j = 0; j < m; ++j) {
            pixdef[n + 7 + j].pixel = order[static_cast<size_t>(n + 7 + j)];
            imagecolour(n + 7 + j, j, 2);
        }
        if (cells()) {
            storeentries(map, 0, T);
            // The previous private map goes only now that the new one is filled.
            if (colormap) xlib->XFreeColormap(display, colormap);
            colormap = map;
            // The plot area and title bar share the base window's map, so
            // that a window manager and a screen capture see the same colours.
            if (ownwindows && w >= 1 && w <= nwindows && basew[w].status == 0) {
                xlib->XSetWindowColormap(display, basew[w].win, map);
                xlib->XSetWindowColormap(display, titlew[w].win, map);
                xlib->XSetWindowColormap(display, plotw[w].win, map);
            } else if (!ownwindows && plotw[1].status == 0) {
                xlib->XSetWindowColormap(display, plotw[1].win, map);
            }
        }
        xlib->XFlush(display);
    }

    // Replaces just the image colours; the device colours and entries 0..6 keep their cells. On
    // screens without cells, pictures already on the screen do not change, because the pixel
    // values were written into them when they were filled.
    void changectable(int n, int kind) {
        if (!live() || depth == 1) return;
        const int m = cmgdm.npsct;
        if (n + m + 7 > NPIXDEF || n < 1) return;
        if (cells()) {
            if (colormap == 0) return;
            std::vector<unsigned long> old;
            // Counts with npscolors, the number allocated earlier, since m may differ from it.
            for (int j = 0; j < npscolors && n + 7 + j < NPIXDEF; ++j)
                old.push_back(pixdef[n + 7 + j].pixel);
            if (!old.empty()) xlib->XFreeColors(display, colormap, old.data(), static_cast<int>(old.size()), 0);
            npscolors = m;
            std::vector<unsigned long> k(static_cast<size_t>(std::max(m, 1)));
            if (m > 0 &&
                !xlib->XAllocColorCells(display, colormap, True, nullptr, 0, k.data(), static_cast<unsigned>(m)))
                return;
            for (int j = 0; j < m; ++j) {
                pixdef[n + 7 + j].pixel = k[static_cast<size_t>(j)];
                imagecolour(n + 7 + j, j, kind);
            }
            if (m > 0) storeentries(colormap, n + 7, m);
        } else {
            npscolors = m;
            for (int j = 0; j < m; ++j) imagecolour(n + 7 + j, j, kind);
        }
        xlib->XFlush(display);
    }

    // --- Events -----------------------------------------------------------
    int windowof(Window win) const {
        // Any of the three X windows leads to its number; 0 stands for a window that is not, or no
        // longer, ours.
        for (int w = 1; w <= nwindows; ++w) {
            if (plotw[w].status != 0) continue;
            if (plotw[w].win == win || basew[w].win == win || titlew[w].win == win) return w;
        }
        return 0;
    }

    // Drawing it a second time at the same place removes it. Rows count from the top here, as in X
    // events, so nothing is turned over.
    void crosshair(int w, int x, int y) {
        const XWin& p = plotw[w];
        xlib->XDrawLine(display, p.win, cursorgc[w], 0, y, p.width - 1, y);
        xlib->XDrawLine(display, p.win, cursorgc[w], x, 0, x, p.height - 1);
    }

    // The crosshair is drawn by exclusive-or with the current colour and
    // the white pixel, so that on the white background it shows in the
    // current colour on any visual.
    void crosshaircolour(int w) {
        xlib->XSetForeground(display, cursorgc[w], color ^ WhitePixel(display, screen()));
    }

    bool inside(int w, int x, int y) const {
        return x >= 0 && x < plotw[w].width && y >= 0 && y < plotw[w].height;
    }

    // Waits until the connection has something to read (or is lost).
    bool waitinput() {
        if (!live()) return false;
        // Events that Xlib has already read are no longer visible to poll, so they must be asked
        // for first or the wait could sleep on an answer it already has. XPending also sends the
        // requests still buffered.
        if (xlib->XPending(display) > 0) return live();
        if (!live()) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        // Waits without a time limit and starts again when a signal interrupts it.
        while (::poll(&fd, 1, -1) < 0) {
        }
        return live();
    }

    void dispatchevent(int* nerr) {
        *nerr = 0;
        if (!ownwindows || !live()) return;
        // Reading a typed line takes events of its own, so the queue is
        // asked again before each event.
        while (xlib->XPending(display) > 0 && live()) {
            XEvent ev;
            xlib->XNextEvent(display, &ev);
            // Stops early when the connection is lost or an event ends the dispatch; the remaining
            // events stay queued.
            if (!live() || !handle(ev, nerr)) return;
        }
    }

    // Acts on one event; false ends the dispatch.
    bool handle(XEvent& ev, int* nerr) {
        const int w = windowof(ev.xany.window);
        // Late events of windows already freed are skipped.
        if (w == 0) return true;
        const bool inplot = ev.xany.window == plotw[w].win;
        const bool waiting = cursor_on || cursortext_on;
        switch (ev.type) {
        case KeyPress:
        case ButtonPress:
            if (!inplot) break;
            // Pressing Shift or Control alone is not an answer; the key that follows is.
            if (ev.type == KeyPress && IsModifierKey(xlib->XLookupKeysym(&ev.xkey, 0))) break;
            if (cursor_on) {
                // The place comes from the event, not from the pointer's present position, so a
                // moving mouse does not shift the pick.
                xcursor = ev.type == KeyPress ? ev.xkey.x : ev.xbutton.x;
                ycursor = ev.type == KeyPress ? ev.xkey.y : ev.xbutton.y;
                if (ev.type == KeyPress) {
                    char c = 0;
                    // A button, or a key without a single character, leaves char_cursor at the
                    // value the caller passed in, but still ends the wait.
                    if (xlib->XLookupString(&ev.xkey, &c, 1, nullptr, nullptr) == 1) char_cursor = c;
                }
                cursor_on = false;
            } else if (cursortext_on) {
                readline(ev);
            }
            break;
        case MotionNotify:
        case EnterNotify: {
            if (!inplot || !waiting) break;
            Window rootw, child;
            int rx, ry, x, y;
            unsigned int keys;
            // Asks where the pointer is now instead of using the event, so the crosshair catches
            // up when many movements are queued. The call fails when the pointer is on another
            // screen.
            if (!xlib->XQueryPointer(display, plotw[w].win, &rootw, &child, &rx, &ry, &x, &y, &keys)) {
                *nerr = 1;
                return false;
            }
            crosshaircolour(w);
            // Only a movement has an old crosshair to erase; when the pointer enters, the one
            // before was removed as it left.
            if (ev.type == MotionNotify) crosshair(w, mouse_x, mouse_y);
            mouse_x = x;
            mouse_y = y;
            crosshair(w, mouse_x, mouse_y);
            xlib->XFlush(display);
            break;
        }
        case LeaveNotify:
            if (!inplot || !waiting) break;
            crosshair(w, mouse_x, mouse_y);
            xlib->XFlush(display);
            break;
        case Expose:
        case ConfigureNotify:
            // Both events serve only to notice a new size; resized compares it with the stored
            // one.
            if (ev.xany.window == basew[w].win) resized(w);
            break;
        case DestroyNotify:
        case ClientMessage:
            // Ending the dispatch lets the caller look at closedwin before any more events are
            // taken.
            if (closing(ev, w)) return false;
            break;
        default:
            break;
        }
        return true;
    }

    // A destroyed window of ours or the window manager's request to close
    // one is noted in closedwin; a wait for a key or a line ends. True when
    // the event was such.
    bool closing(const XEvent& ev, int w) {
        if (ev.type == DestroyNotify) {
            const Window gone = ev.xdestroywindow.window;
            if (gone != basew[w].win && gone != plotw[w].win && gone != titlew[w].win) return false;
            // Added up over several events: a child's notice may come before or after that of the
            // base window, and must not undo it.
            closedbase = closedbase || gone == basew[w].win;
        } else if (ev.type == ClientMessage) {
            // Other client messages, from drag and drop for instance, are not a request to close.
            if (ev.xclient.message_type != wmprotocols || ev.xclient.format != 32 ||
                static_cast<Atom>(ev.xclient.data.l[0]) != wmdelete)
                return false;
        } else {
            return false;
        }
        closedwin = w;
        // Ends the loop in cursorwait, which then finds closedwin set and gives no answer.
        cursor_on = cursortext_on = false;
        return true;
    }

    void resized(int w) {
        XWindowAttributes a;
        if (!xlib->XGetWindowAttributes(display, basew[w].win, &a)) return;
        // Most calls end here, as an exposure or a mere move does not change the size.
        if (a.width == basew[w].width && a.height == basew[w].height) return;
        // A base window 600 rows high leaves 571 for the plot. At least one row is kept because X
        // refuses a height of 0.
        const int h = std::max(1, a.height - TITLEHEIGHT - borderwidth);
        xlib->XMoveResizeWindow(display, titlew[w].win, -borderwidth, -borderwidth, static_cast<unsigned>(a.width),
                                TITLEHEIGHT);
        xlib->XMoveResizeWindow(display, plotw[w].win, -borderwidth, TITLEHEIGHT, static_cast<unsigned>(a.width),
                                static_cast<unsigned>(h));
        // From here on coordinates are scaled to the new width. What is already drawn is not
        // redrawn at the new size.
        basew[w].width = titlew[w].width = plotw[w].width = a.width;
        basew[w].height = a.height;
        plotw[w].height = h;
    }

    // Reads the typed line, starting with the event at hand; characters past
    // the line's room are dropped until Return.
    void readline(XEvent ev) {
        // A button press may start the line without adding a character. The position returned is
        // that of the first character typed, or of Return itself when the line is empty.
        textlen = 0;
        bool first = true;
        while (true) {
            char c = 0;
            if (ev.type == KeyPress && xlib->XLookupString(&ev.xkey, &c, 1, nullptr, nullptr) == 1) {
                if (first) {
                    xcursor = ev.xkey.x;
                    ycursor = ev.xkey.y;
                    first = false;
                }
                if (c == '\r') break;
                // One place is kept for the closing NUL, so textlen never passes 131.
                if (textlen < MTEXTCURSOR - 1) text_cursor[textlen++] = c;
            }
            if (!waitinput()) break;
            xlib->XNextEvent(display, &ev);
            const int w = windowof(ev.xany.window);
            // Other events, such as pointer movements, are dropped while a line is typed, so the
            // crosshair stands still. A closed window ends the line as far as it was typed.
            if (w != 0 && closing(ev, w)) break;
        }
        text_cursor[textlen] = '\0';
        cursortext_on = false;
    }

    // The common part of the cursor waits; flag is cursor_on or
    // cursortext_on. Returns false when the outputs stay as they were.
    bool cursorwait(bool& flag, bool bell) {
        if (!current()) return false;
        const int w = c_win;
        const XWin& p = plotw[w];
        // A window closed before the wait gives no key either.
        if (ownwindows) {
            int e = 0;
            dispatchevent(&e);
            // windowclosed ends the device, so nothing may be sent after it.
            if (closedwin != 0) {
                windowclosed();
                return false;
            }
        }
        Window rootw, child;
        int rx, ry, x, y;
        unsigned int keys;
        // Done before the flag is set: a failure here leaves no wait behind.
        if (!xlib->XQueryPointer(display, p.win, &rootw, &child, &rx, &ry, &x, &y, &keys)) return false;
        flag = true;
        mouse_x = x;
        mouse_y = y;
        if (inside(w, x, y)) {
            crosshaircolour(w);
            crosshair(w, x, y);
            xlib->XFlush(display);
        }
        if (bell) xlib->XBell(display, 25);
        // Keys, buttons and movements are asked for only now, so anything typed before the wait is
        // not taken as its answer.
        xlib->XSelectInput(display, p.win,
                           KeyPressMask | ButtonPressMask | EnterWindowMask | LeaveWindowMask | PointerMotionMask |
                               ExposureMask | StructureNotifyMask);
        // On slot 5 the dispatch handles nothing: the front end's event
        // handling clears the flag.
        while (flag) {
            int e = 0;
            dispatchevent(&e);
            // The queue is worked off before sleeping, and the flag is tested in between, because
            // the event just handled may have been the answer.
            if (!flag || !waitinput()) break;
        }
        flag = false;
        // The loss of the connection is dealt with first, since the steps below would send
        // requests on it.
        if (!live()) {
            connectionlost();
            return false;
        }
        if (closedwin != 0) {
            windowclosed();
            return false;
        }
        if (plotw[w].status != 0) return false;
        // Back to the events needed between waits, so that later keystrokes do not pile up for the
        // next one.
        xlib->XSelectInput(display, p.win, ExposureMask | StructureNotifyMask);
        if (inside(w, mouse_x, mouse_y)) {
            crosshair(w, mouse_x, mouse_y);
        }
        xlib->XFlush(display);
        return true;
    }

    void position(float* x, float* y) const {
        const XWin& p = plotw[c_win];
        // The reverse of move: in a window of 1001 x 751, column 500 and row 250 give x = 0.5 and
        // y = 0.5. A window one pixel wide divides by 1 instead of 0.
        const float wm1 = static_cast<float>(p.width - 1 > 0 ? p.width - 1 : 1);
        *x = static_cast<float>(xcursor) / wm1;
        *y = static_cast<float>(p.height - 1 - ycursor) / wm1;
    }

    void cursor(float* x, float* y, char* key) {
        if (!current()) return;
        // The caller's key is the answer for a button press. If the wait ends without an answer,
        // x, y and key stay unchanged.
        char_cursor = *key;
        if (!cursorwait(cursor_on, !ownwindows || bellON != 0)) return;
        position(x, y);
        *key = char_cursor;
    }

    void cursortext(float* x, float* y, char* text, int size) {
        if (!current()) return;
        std::strcpy(text_cursor, "");
        if (!cursorwait(cursortext_on, true)) return;
        position(x, y);
        if (size > 0) {
            // A line longer than the caller's room is cut, and the result ends with a NUL. With
            // size 0 only the position is returned.
            const size_t n = std::min(std::strlen(text_cursor), static_cast<size_t>(size - 1));
            std::memcpy(text, text_cursor, n);
            text[n] = '\0';
        }
    }

    // --- Images -----------------------------------------------------------
    void getgeometry(int w, unsigned* width, unsigned* height, int* nerr) {
        *nerr = 0;
        if (w < 1 || w > nwindows || plotw[w].status != 0) return;
        *width = static_cast<unsigned>(plotw[w].width);
        *height = static_cast<unsigned>(plotw[w].height);
    }

    void putpixel(unsigned char* p, unsigned long v) const {
        for (int i = 0; i < bytesperpixel; ++i) {
            // The pixel 0x00112233 in 4 bytes becomes 33 22 11 00 with the least significant byte
            // first, and 00 11 22 33 otherwise.
            const int shift = byteorder == MSBFirst ? 8 * (bytesperpixel - 1 - i) : 8 * i;
            p[i] = static_cast<unsigned char>((v >> shift) & 0xff);
        }
    }

    // Turns data values into a packed buffer of pixels, which then belongs to the caller until
    // putimage takes it. An image without rows or columns is reported like a failed allocation,
    // with nerr 193 and a null pointer.
    void* fillimage(int rows, int cols, const float* data, double vmin, double range, int nc, int a, int b,
                    int* nerr) {
        *nerr = 0;
        const size_t bpp = static_cast<size_t>(bytesperpixel);
        const size_t size = static_cast<size_t>(std::max(rows, 0)) * static_cast<size_t>(std::max(cols, 0)) * bpp;
        // It has to come from malloc, because putimage and XDestroyImage release it with free.
        auto* bytes = size > 0 ? static_cast<unsigned char*>(std::malloc(size)) : nullptr;
        if (bytes == nullptr) {
            std::printf("error allocating image data byte array--fill_image%s\n", suffix);
            *nerr = 193;
            return nullptr;
        }
        // Constant data would otherwise divide by zero.
        const double r = range == 0.0 ? 0.000001 : range;
        // First and last entry of the image colours. With nc = 128 and a = b = 7 these are 15 and
        // 142. The value vmin maps to 15, the middle of the range to 79, and the top would reach
        // 143 and is cut to 142.
        const double lo = a + 1 + b, hi = nc + a + b;
        unsigned char* out = bytes;
        // The last data row is written first, so that row 0 of the data appears at the bottom of
        // the picture.
        for (int i = rows - 1; i >= 0; --i) {
            for (int j = 0; j < cols; ++j) {
                const float v = data[static_cast<size_t>(i) * static_cast<size_t>(cols) + static_cast<size_t>(j)];
                if (!std::isfinite(v)) {
                    // No value: the window's white background shows.
                    putpixel(out, WhitePixel(display, screen()));
                    out += bpp;
                    continue;
                }
                double f = (v - vmin) / r * nc + lo;
                // Negated so that a NaN from vmin or the range also ends at the first image
                // colour.
                if (!(f >= lo)) f = lo;
                if (f > hi) f = hi;
                const int e = std::clamp(static_cast<int>(f), 0, NPIXDEF - 1);
                putpixel(out, pixdef[e].pixel);
                out += bpp;
            }
        }
        return bytes;
    }

    void* fillclrbar(int m, int k, int a, int b, int* nerr) {
        *nerr = 0;
        const size_t bpp = static_cast<size_t>(bytesperpixel);
        const size_t size = static_cast<size_t>(std::max(m, 0)) * static_cast<size_t>(std::max(k, 0)) * bpp;
        auto* bytes = size > 0 ? static_cast<unsigned char*>(std::malloc(size)) : nullptr;
        if (bytes == nullptr) {
            std::printf("error allocating colorbar byte array--fill_clrbar%s\n", suffix);
            *nerr = 301;
            return nullptr;
        }
        unsigned char* out = bytes;
        for (int row = 0; row < m; ++row) {
            // The bar runs from the last image colour at the top to the first at the bottom: with
            // m = 128 and a = b = 7, row 0 takes entry 142 and row 127 entry 15, the same limits
            // as in fillimage.
            const int e = std::clamp(a + b + m - row, 0, NPIXDEF - 1);
            for (int j = 0; j < k; ++j, out += bpp) putpixel(out, pixdef[e].pixel);
        }
        return bytes;
    }

    // Takes over the buffer: it is freed on each way out, drawn or not, and the caller must not
    // use it again.
    void putimage(void* buffer, unsigned x, unsigned y, unsigned width, unsigned height, int* nerr) {
        *nerr = 0;
        const int w = ownwindows ? cmgdm.iwindow : 1;
        if (buffer == nullptr) return;
        if (!live() || w < 1 || w > nwindows || plotw[w].status != 0 || width == 0 || height == 0) {
            std::free(buffer);
            return;
        }
        // A row alignment of 8 bits and a row length of 0 mean rows that follow each other without
        // padding, as the fill methods write them.
        XImage* image = xlib->XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                           static_cast<char*>(buffer), width, height, 8, 0);
        if (image == nullptr) {
            std::free(buffer);
            return;
        }
        // Declares the order in which putpixel wrote the bytes, whatever the order of this
        // machine.
        image->byte_order = byteorder;
        xlib->XPutImage(display, plotw[w].win, plotw[w].wingc, image, 0, 0, static_cast<int>(x), static_cast<int>(y),
                        width, height);
        xlib->XFlush(display);
        // Frees the pixel buffer along with the image.
        XDestroyImage(image);
    }
};

// Has static storage, which makedevice needs in order to take its address as a template argument.
X11Driver x3{"3", true, MWINDOWS};

namespace {
const NotSettings x3state{{settingsof(x3)}};  // the device
}  // namespace
X11Driver x5{"5", false, 1};

// Builds the table of entries for one driver. The driver is a template argument because a lambda
// converts to a plain function pointer only when it captures nothing.
template <X11Driver* D>
GdDevice makedevice() {
    GdDevice d;
    d.widunit = 0.00095f;
    d.textslot = 3;
    d.unitwindows = 1;
    d.ctablemode = 0;
    d.images = 1;
    // Matches putimage, which frees the buffer itself.
    d.imagetakesbuffer = 1;
    d.begindevice = [](int* nerr) { D->begindevice(nerr); };
    d.enddevice = [](int* nerr) { D->enddevice(nerr); };
    d.beginframe = [](int* nerr) { D->beginframe(nerr); };
    d.endframe = [](int* nerr) { D->endframe(nerr); };
    d.getwindowstat = [](int w, int* exists) { D->getwindowstat(w, exists); };
    d.getdevicerat = [](float* r) { D->getdevicerat(r); };
    d.getratio = [](float* r) { D->getratio(r); };
    d.createwindow = [](int w, float x0, float x1, float y0, float y1, int* nerr) {
        D->createwindow(w, x0, x1, y0, y1, nerr);
    };
    d.setctable = [](int w, int n, const float* r, const float* g, const float* b) { D->setctable(w, n, r, g, b); };
    d.beginwindow = [](int w, int* nerr) { D->beginwindow(w, nerr); };
    d.erase = [](int* nerr) { D->erase(nerr); };
    d.flushbuffer = [](int* nerr) { D->flushbuffer(nerr); };
    d.getalphainfo = terminalpage;
    d.move = [](double x, double y) { D->move(x, y); };
    d.draw = [](double x, double y) { D->draw(x, y); };
    d.drawpoly = [](const float* x, const float* y, int n) { D->drawpoly(x, y, n); };
    d.setcolor = [](int i) { D->setcolor(i); };
    d.setlinestyle = [](int* s) { D->setlinestyle(s); };
    d.setwidth = [](int w) { D->setwidth(w); };
    // The driver keeps no text size, so this entry has nothing to do.
    d.settextsize = [](double, double) {};
    d.cursor = [](float* x, float* y, char* key) { D->cursor(x, y, key); };
    d.cursortext = [](float* x, float* y, char* text, int size) { D->cursortext(x, y, text, size); };
    d.setpsctable = [](int w, int n, const float* r, const float* g, const float* b, int* nerr) {
        D->setpsctable(w, n, r, g, b, nerr);
    };
    d.changectable = [](int n, int kind) { D->changectable(n, kind); };
    d.get_geometry = [](int w, unsigned* width, unsigned* height, int* nerr) {
        D->getgeometry(w, width, height, nerr);
    };
    d.fill_image = [](int rows, int cols, const float* data, double zmin, double range, int nimage, int nctmax,
                      int nreserved, int* nerr) {
        return D->fillimage(rows, cols, data, zmin, range, nimage, nctmax, nreserved, nerr);
    };
    d.fill_clrbar = [](int nimage, int width, int nctmax, int nreserved, int* nerr) {
        return D->fillclrbar(nimage, width, nctmax, nreserved, nerr);
    };
    d.put_image = [](void* buffer, unsigned x, unsigned y, unsigned w, unsigned h, int* nerr) {
        D->putimage(buffer, x, y, w, h, nerr);
    };
    return d;
}

// Adds the two entries that only this device has to the common table.
GdDevice makex11() {
    GdDevice d = makedevice<&x3>();
    d.initdevice = [] { x3.init(); };
    d.getdeviceinfo = [](char* name, int size, int* type) {
        if (size > 0) setfield(name, size, "XWINDOWS");
        *type = 3;
    };
    return d;
}

// Slot 5 has no start-up or device-information entry: the device manager
// names it.
GdDevice makegui() { return makedevice<&x5>(); }

// Converts the start of the data and the top of the frame into pixels. With a viewport of
// 0.25..0.75, data from 0 to 100, a start at 25 and W = 1000, xloc is (0.25 + 0.125) * 1000 = 375.
void calcloc(unsigned* xloc, unsigned* yloc, unsigned* cbarxoff, unsigned* cbaryoff, unsigned W, unsigned H,
             double xvpmin, double xvpmax, double xstart, double xfirst, double xlast, double ytop, double ygap,
             int* nerr) {
    // Negative, too large and NaN values become 0, since converting them to unsigned is undefined.
    // This also covers xlast equal to xfirst.
    auto u = [](double v) { return v > 0.0 && v < 4294967295.0 ? static_cast<unsigned>(v) : 0u; };
    *xloc = u((xvpmin + (xstart - xfirst) / (xlast - xfirst) * (xvpmax - xvpmin)) * W);
    *yloc = u((ytop + ygap) * H);
    *cbarxoff = 45;
    *cbaryoff = 0;
    *nerr = 0;
}

// Sets the viewport for the axis of the colour bar. With ytop 0.75, a bar of 128 rows and H = 512
// it reaches from 0.5 to 0.75 of the height; times a ratio of 0.75 that is 0.375 to 0.5625 in
// view-space units. The right edge is left as it was.
void cbarwindow(unsigned xoff, unsigned hbar, unsigned H, unsigned W, double ratio, double ytop, int* nerr) {
    // A window size of 0 counts as 1 to keep the divisions defined.
    const double Hd = H ? H : 1, Wd = W ? W : 1;
    cmgem.yvpfrhi = static_cast<float>(ytop);
    cmgem.yvpfrlo = static_cast<float>(ytop - hbar / Hd);
    cmgem.xvpfrlo = static_cast<float>(xoff / Wd);
    cmgem.yvplo = static_cast<float>(cmgem.yvpfrlo * ratio);
    cmgem.yvphi = static_cast<float>(cmgem.yvpfrhi * ratio);
    cmgem.xvplo = cmgem.xvpfrlo;
    *nerr = 0;
}

}  // namespace

const GdDevice x11device = makex11();
const GdDevice guidevice = makegui();

// The parameters without names are accepted for the sake of the signature and have no effect here.
void calc_loc3(unsigned* xloc, unsigned* yloc, unsigned* cbarxoff, unsigned* cbaryoff, unsigned W, unsigned H,
               unsigned, unsigned, double xvpmin, double xvpmax, double xstart, double xfirst, double xlast,
               double ytop, double ygap, double, int* nerr) {
    calcloc(xloc, yloc, cbarxoff, cbaryoff, W, H, xvpmin, xvpmax, xstart, xfirst, xlast, ytop, ygap, nerr);
}
void calc_loc5(unsigned* xloc, unsigned* yloc, unsigned* cbarxoff, unsigned* cbaryoff, unsigned W, unsigned H,
               unsigned, unsigned, double xvpmin, double xvpmax, double xstart, double xfirst, double xlast,
               double ytop, double ygap, double, int* nerr) {
    calcloc(xloc, yloc, cbarxoff, cbaryoff, W, H, xvpmin, xvpmax, xstart, xfirst, xlast, ytop, ygap, nerr);
}
void cbar_window3(unsigned xoff, unsigned, unsigned hbar, unsigned H, unsigned W, double ratio, double ytop,
                  int* nerr) {
    cbarwindow(xoff, hbar, H, W, ratio, ytop, nerr);
}
void cbar_window5(unsigned xoff, unsigned, unsigned hbar, unsigned H, unsigned W, double ratio, double ytop,
                  int* nerr) {
    cbarwindow(xoff, hbar, H, W, ratio, ytop, nerr);
}

void make_label3(const char* text, int number, char* result, int size) {
    // A text too long for the result is cut and still ends with a NUL; "KEB " with 2 gives "KEB
    // 2". With size 0 nothing is written.
    if (size > 0) std::snprintf(result, static_cast<size_t>(size), "%s%d", text, number);
}

// The X identifier, or 0 when the window is absent. It holds only until the window is made anew,
// so it should be asked for again rather than kept.
unsigned long x11basewindow(int w) {
    return w >= 1 && w <= MWINDOWS && x3.basew[w].status == 0 ? x3.basew[w].win : 0;
}
unsigned long x11plotwindow(int w) {
    return w >= 1 && w <= MWINDOWS && x3.plotw[w].status == 0 ? x3.plotw[w].win : 0;
}

}  // namespace keb
