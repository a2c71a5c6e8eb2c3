/*
 * Builds the records of the two devices that draw nothing, setting just the properties and entries
 * that differ from the empty defaults, and answers how many rows a page of the terminal has.
 */
#include "graphics/drivers.h"

#include <cstring>

#include "runtime/fixedtext.h"
#include "runtime/shell.h"

namespace keb {

namespace {

void devicename(char* name, int size, const char* text) {
    if (size > 0) setfield(name, size, text);
}

// --- Null device and placeholder --------------------------------------------
GdDevice makenull() {
    GdDevice d;
    // Beginning this device moves paged text to slot 4, which has no getalphainfo entry, so on a
    // terminal the manager's own 23 lines stand.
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

}  // namespace

const GdDevice placeholderdevice = makeplaceholder();
const GdDevice nulldevice = makenull();

void terminalpage(int* nlines, char* kfill, int kfill_s) {
    if (kfill_s > 0) setfield(kfill, kfill_s, " ");
    int rows = 0, cols = 0, nerr = 0;
    zgwindowsize_(&rows, &cols, &nerr);
    *nlines = nerr == 0 ? rows : 20;
}


}  // namespace keb
