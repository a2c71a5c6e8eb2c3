#include "datafile/filecheck.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "datafile/kebfile.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/linefit.h"
#include "runtime/messages.h"

namespace keb {

namespace {

bool makecurrent(int n, int* nerr) {
    int nlen = 0, ndx1 = 0, ndx2 = 0;
    getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
    return *nerr == 0;
}

void fail(int number, int n, int* nerr) {
    *nerr = number;
    setmsg("ERROR", number);
    apcmsg(dflname(n));
}

// A file (its header current) whose header calls for a second component
// it does not hold: the commands that check with vfspec or vftime take that
// component. A file read without its samples holds none and is left to
// the command.
bool holdscomponents(int n, int* nerr) {
    if (Ncomp[n] <= 0 || hdrcomponents() <= Ncomp[n]) return true;
    fail(1320, n, nerr);
    return false;
}

}  // namespace

void vfmax(int* nlen, int* nerr) {
    *nerr = 0;
    *nlen = 0;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        if (!makecurrent(n, nerr)) return;
        if (*npts > *nlen) *nlen = *npts;
    }
}

void vfmaxn(int limit, int* nlen, int* nerr) {
    *nerr = 0;
    *nlen = 0;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        if (!makecurrent(n, nerr)) return;
        if (*npts > *nlen) *nlen = *npts;
        if (*npts > limit) {
            *nerr = 1338;
            setmsg("ERROR", *nerr);
            apimsg(limit);
            apcmsg(dflname(n));
            return;
        }
    }
}

void vfrng(double vmin, double vmax, int* nerr) {
    *nerr = 0;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        if (!makecurrent(n, nerr)) return;
        if (*depmin < vmin || *depmax > vmax) {
            *nerr = 1340;
            setmsg("ERROR", *nerr);
            apfmsg(vmin);
            apfmsg(vmax);
            apcmsg(dflname(n));
            return;
        }
    }
}

void vfspec(int* nerr) {
    *nerr = 0;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        if (!makecurrent(n, nerr)) return;
        if (*iftype != *irlim && *iftype != *iamph) {
            fail(1305, n, nerr);
            return;
        }
        if (!holdscomponents(n, nerr)) return;
    }
}

void vftime(int* nerr) {
    *nerr = 0;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        if (!makecurrent(n, nerr)) return;
        if (*iftype != *itime && *iftype != *ixy && *iftype != *ixyz) {
            fail(1307, n, nerr);
            return;
        }
        if (!holdscomponents(n, nerr)) return;
    }
}

void vffinite(int ncomp, int* nerr) {
    *nerr = 0;
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        if (!makecurrent(n, nerr)) return;
        for (int c = 1; c <= Ncomp[n] && c <= std::min(ncomp, 2); ++c) {
            // Samples whose sum a reader noted are all finite.
            const float* y = cmmem.kebmem[Ndxdta(n, c)];
            double sum = 0.0;
            if (!notedSum(y, Nlndta[n], &sum) && !allfinite(y, Nlndta[n])) {
                fail(2016, n, nerr);
                return;
            }
        }
    }
}

void vffinitesums(std::vector<double>* sums, int* nerr) {
    *nerr = 0;
    sums->assign(static_cast<size_t>(std::max(cmdfm.ndfl, 0)), 0.0);
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        if (!makecurrent(n, nerr)) return;
        // Every float is below 3.5e38, so a sum of finite samples in double
        // stays finite; an infinity or a NaN among them makes it not finite.
        // A reader's noted sum, of samples all finite, saves the pass.
        const float* y = cmmem.kebmem[Ndxdta(n, 1)];
        double sum = 0.0;
        if (!notedSum(y, Nlndta[n], &sum)) sum = summed(y, Nlndta[n]);
        if (!std::isfinite(sum)) {
            fail(2016, n, nerr);
            return;
        }
        (*sums)[static_cast<size_t>(n - 1)] = sum;
    }
}

}  // namespace keb
