#include "formats/wscommands.h"

#include "formats/csscmds.h"
#include "formats/cutim.h"
#include "formats/foreigncmds.h"
#include "formats/pickprefs.h"
#include "formats/sort.h"
#include "runtime/heldsettings.h"

namespace keb {

// The workset file commands that may reconcile memory with the workset or
// replace memory: READCSS, CUTIM, WRITEGSE, WRITECSS, SORT, READSUDS and
// READGSE hold memory and the workset while they run
// (runtime/heldsettings.h).
const HoldWork worksetwork{{{2, 18}, {2, 20}, {2, 24}, {2, 25}, {2, 30}, {2, 31}, {2, 32}}};

int xwsdfmc(int index, int* nerr) {
    *nerr = 0;
    switch (index) {
        case 18: xrcss(nerr); return 1;
        case 25: xwcss(nerr); return 1;
        case 24: xwgse(nerr); return 1;
        case 31: xrsuds(nerr); return 1;
        case 32: xrgse(nerr); return 1;
        case 30: xsort(nerr); return 1;
        case 20: xcutim(nerr); return 1;
        case 23: xpickprefs(nerr); return 1;
        case 28: xpickauthor(nerr); return 1;
        case 29: xpickphase(nerr); return 1;
        default: return 0;
    }
}

}  // namespace keb
