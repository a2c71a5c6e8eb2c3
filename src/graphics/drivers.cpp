#include "graphics/drivers.h"

#include <cstring>

#include "graphics/gdm.h"
#include "runtime/fixedtext.h"
#include "runtime/shell.h"

namespace keb {

namespace {

void devicename(char* name, int size, const char* text) {
    if (size > 0) setfield(name, size, text);
}

// --- X11 window -----------------------------------------------------------
int x11windows[MWINDOWS + 1];  // window i exists

void x11init() { std::memset(x11windows, 0, sizeof x11windows); }
void x11info(char* name, int size, int* type) {
    devicename(name, size, "XWINDOWS");
    *type = 3;
}
void x11end(int* nerr) {
    *nerr = 0;
    x11init();
}
void x11windowstat(int window, int* exists) {
    *exists = window >= 1 && window <= MWINDOWS ? x11windows[window] : 0;
}
void x11create(int window, float, float, float, float, int* nerr) {
    *nerr = 0;
    if (window >= 1 && window <= MWINDOWS) x11windows[window] = 1;
}
void x11beginwindow(int window, int* nerr) {
    *nerr = window >= 1 && window <= MWINDOWS && x11windows[window] ? 0 : 1;
}
void x11linestyle(int* style) {
    if (*style < 1 || *style > 6) *style = 1;
}

GdDevice makex11() {
    GdDevice d;
    d.widunit = 0.00095f;
    d.textslot = 3;
    d.unitwindows = 1;
    d.ctablemode = 0;
    d.images = 1;
    d.imagetakesbuffer = 1;
    d.initdevice = x11init;
    d.getdeviceinfo = x11info;
    d.enddevice = x11end;
    d.getwindowstat = x11windowstat;
    d.createwindow = x11create;
    d.beginwindow = x11beginwindow;
    d.getalphainfo = terminalpage;
    d.setlinestyle = x11linestyle;
    return d;
}

// --- Null and GUI ------------------------------------------------------------
GdDevice makenull() {
    GdDevice d;
    d.textslot = 4;
    d.psctableerror = 4;
    d.stopschangectable = 1;
    return d;
}

GdDevice makeplaceholder() {
    GdDevice d;
    d.psctableerror = 1;
    d.stopschangectable = 1;
    d.textitems = 1;
    d.getdeviceinfo = [](char* name, int size, int* type) {
        devicename(name, size, "");
        *type = 3;
    };
    return d;
}

GdDevice makegui() {
    GdDevice d;
    d.widunit = 0.00095f;
    d.textslot = 3;
    d.unitwindows = 1;
    d.ctablemode = 0;
    d.images = 1;
    d.imagetakesbuffer = 1;
    return d;
}

}  // namespace

const GdDevice placeholderdevice = makeplaceholder();
const GdDevice x11device = makex11();
const GdDevice nulldevice = makenull();
const GdDevice guidevice = makegui();

void terminalpage(int* nlines, char* kfill, int kfill_s) {
    if (kfill_s > 0) setfield(kfill, kfill_s, " ");
    int rows = 0, cols = 0, nerr = 0;
    zgwindowsize_(&rows, &cols, &nerr);
    *nlines = nerr == 0 ? rows : 20;
}


}  // namespace keb
