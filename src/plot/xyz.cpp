/*
 * Routes the commands of module 17 by index to their handlers and holds the settings they share.
 * inixyz gives the start values and places xyzcleanup in the runtime hooks. vfxyz is a separate
 * check that the files in memory are of the type these displays need.
 */
#include "plot/xyz.h"

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "plot/contour.h"
#include "plot/grayscale.h"
#include "plot/spgcmds.h"
#include "runtime/hooks.h"
#include "runtime/messages.h"
#include "runtime/heldsettings.h"

namespace keb {

CmXyz cmxyz;

namespace {

const HoldSettings xyzheld{17, 0, {settingsof(cmxyz)}};
// ASPECT, shared with PLOTXY and PLOTDY.
const HoldSettings aspectheld{{{5, 12}, {5, 14}}, {settingsof(cmxyz.laspect)}};
}  // namespace

void inixyz() {
    static bool first = true;
    // Cleared on the first call only, so a later inixyz keeps the record that GRAYSCALE has run.
    if (first) {
        cmxyz.lgrayscale = 0;
        first = false;
    }
    cmxyz.laspect = 0;
    inispg();
    inigray();
    runtimehooks.xyzcleanup = xyzcleanup;
}

void xxyzc(int index, int* nerr) {
    *nerr = 0;
    switch (index) {
        case 1: xspectrogram(nerr); return;
        case 2: xgrayscale(nerr); return;
        case 3: xcontour(nerr); return;
        case 4: xzlevels(nerr); return;
        case 5: xzlines(nerr); return;
        case 6: xzticks(nerr); return;
        case 7: xzlabels(nerr); return;
        case 8: xzcolors(nerr); return;
        case 9: ximage(nerr); return;
        case 10: xscallop(nerr); return;
        default:
            *nerr = 901;
            setmsg("ERROR", *nerr);
            apcmsg("in XXYZC");
            return;
    }
}

// Stops at the first file that cannot be fetched or has another type; with no files in memory nerr
// stays 0.
void vfxyz(int* nerr) {
    *nerr = 0;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        if (*iftype != *ixyz) {
            *nerr = 1366;
            setmsg("ERROR", *nerr);
            apcmsg(dflname(n));
            return;
        }
    }
}

void xyzcleanup() { graycleanup(); }

}  // namespace keb
