#include "formats/wscommands.h"

#include "formats/csscmds.h"
#include "formats/cutim.h"
#include "formats/foreigncmds.h"
#include "formats/pickprefs.h"
#include "formats/sort.h"

namespace keb {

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
