#include "plot/gam.h"

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "runtime/messages.h"

namespace keb {

CmGam cmgam;

static void setrng_plot() {
    float lo = 3.40282e+38f;
    float hi = -3.40282e+38f;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0, nerr = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, &nerr);
        if (nerr != 0) {
            // The range stops at the first file that cannot be made current.
            clrmsg();
            break;
        }
        if (*depmin < lo) lo = *depmin;
        if (*depmax > hi) hi = *depmax;
    }
    cmgam.ylimrng[MYLIM][0] = lo;
    cmgam.ylimrng[MYLIM][1] = hi;
}

void inigam() { dfmhooks.setrng = setrng_plot; }

}  // namespace keb
