#include "signal/interpolate.h"

#include <algorithm>
#include <climits>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "signal/correction.h"
#include "signal/eachfile.h"
#include "signal/scm.h"

namespace keb {

namespace {

constexpr double kRealMin = 1e-30;
constexpr double kRealMax = 3.40282e38;
constexpr int kMaxPoints = 999999999;  // shown in the nine digits of the range display

void warning(int number) {
    setmsg("WARNING", number);
    wrtmsg(stdout);
    std::fflush(stdout);
    clrmsg();
}

// NPTS: ON, OFF or a number of points (at least 1).
void readnpts() {
    for (;;) {
        int flag = 0;
        if (lclog(&flag)) {
            cmscm.lintnpts = flag;
            return;
        }
        int value = cmscm.intnpts;
        if (optisnum(cmcom.itok)) {
            lcirc(1, kMaxPoints, &value);
            if (cmcom.ntokerr == 0) {
                cmscm.intnpts = value;
                cmscm.lintnpts = 1;
            }
            return;
        }
        cfmt("NEED AN \"ON\", AN \"OFF\", OR AN INTEGER:$", 39);
        cresp();
        int e = 0;
        if (!lcmore(&e)) return;  // given up; a mended command is read again
    }
}

// The grid times t0, t0 + d, ... (added up as the resampling adds them) at
// or before E, at most `limit` of them.
double gridwithin(float t0, float d, float ee, double limit) {
    double count = 0.0;
    for (float t = t0; count < limit && t <= ee; t += d) count += 1.0;
    return count;
}

}  // namespace

void wigint(const float* x, const float* y, int n, double dx, double eps, double t, float* value) {
    const double floor = eps > 0.0 ? eps : 0.0001;
    int k = 0;
    double s = 0.0, h = 0.0;
    if (dx != 0.0) {
        const double d = t - x[0];
        const double r = std::trunc(d / dx);
        if (!(r >= 0.0)) {
            *value = y[0];
            return;
        }
        if (r >= n - 1) {
            *value = y[n - 1];
            return;
        }
        k = static_cast<int>(r);
        s = d - r * dx;
        if (s == 0.0) {
            *value = y[k];
            return;
        }
        h = dx;
    } else {
        // The first abscissa above t (the abscissas increase).
        const int j = static_cast<int>(std::upper_bound(x, x + n, static_cast<float>(t)) - x);
        if (j == 0) {
            *value = y[0];
            return;
        }
        if (j == n) {
            *value = y[n - 1];
            return;
        }
        k = j - 1;
        s = t - x[k];
        if (s == 0.0) {
            *value = y[k];
            return;
        }
        h = static_cast<double>(x[k + 1]) - x[k];
    }
    auto length = [&](int i) { return dx != 0.0 ? dx : static_cast<double>(x[i + 1]) - x[i]; };
    const double g = (static_cast<double>(y[k + 1]) - y[k]) / h;
    const double gl = k == 0 ? g : (static_cast<double>(y[k]) - y[k - 1]) / length(k - 1);
    const double gr = k + 2 >= n ? g : (static_cast<double>(y[k + 2]) - y[k + 1]) / length(k + 1);
    const double al = 1.0 / std::max(std::fabs(gl), floor);
    const double a = 1.0 / std::max(std::fabs(g), floor);
    const double ar = 1.0 / std::max(std::fabs(gr), floor);
    const double s1 = (al * gl + a * g) / (al + a);
    const double s2 = (a * g + ar * gr) / (a + ar);
    const double w = s - h;
    const double h2 = h * h, h3 = h2 * h;
    *value = static_cast<float>(y[k] * (w * w / h2 + 2.0 * s * w * w / h3) +
                                y[k + 1] * (s * s / h2 - 2.0 * w * s * s / h3) + s1 * s * w * w / h2 +
                                s2 * s * s * w / h2);
}

void xinterpolate(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lkrrc("DELTA$", 6, kRealMin, kRealMax, &cmscm.intdelta)) continue;
        if (lkreal("EPSILON$", 8, &cmscm.inteps)) continue;
        if (lklogr("BEGIN$", 6, &cmscm.lintbeg, &cmscm.intbeg)) continue;
        if (lckey("NPTS$", 5)) {
            readnpts();
            continue;
        }
        illegaloption();
    }
    if (*nerr != 0) return;
    vflist(nerr);
    if (*nerr != 0) return;
    // A spectrum's second component would keep its old length.
    vftime(nerr);
    if (*nerr != 0) return;

    const float d = cmscm.intdelta;
    long long outside = 0;
    eachfile([&](int n, int nlen, int ndx1, int ndx2) {
        const bool even = *leven != 0;
        const float* xv = even ? nullptr : cmmem.kebmem[ndx2];
        if (!even) {
            for (int i = 0; i + 1 < nlen; ++i) {
                if (!(xv[i + 1] > xv[i])) {
                    *nerr = 2007;
                    setmsg("ERROR", *nerr);
                    apcmsg(dflname(n));
                    return;
                }
            }
        }
        const float bb = *b, ee = *e;
        float t0 = bb;
        if (cmscm.lintbeg) {
            t0 = cmscm.intbeg;
            if (t0 < bb) {
                const float k = std::trunc((bb - t0) / d) + 1.0f;
                t0 = t0 + k * d;
                warning(2008);
            }
        }
        double m = 0.0;
        if (cmscm.lintnpts) {
            m = cmscm.intnpts;
            float t1 = t0 + static_cast<float>(m - 1) * d;
            if (t1 > ee) {
                const float k = std::trunc((t1 - ee) / d) + 1.0f;
                m -= k;
                warning(2009);
            }
        } else if (even) {
            m = std::trunc(*delta * (static_cast<float>(*npts) / d));
            const float t1 = t0 + static_cast<float>(m - 1) * d;
            // A grid finer than the file's would reach past E by up to one
            // old interval: it ends at the last grid time within E.
            if (t1 > ee) m = gridwithin(t0, d, ee, m - 1);
        } else {
            m = std::trunc((ee - t0) / d);
        }
        // At least one sample; a grid too long to be held is refused.
        if (!(m >= 1.0)) m = 1.0;
        if (m > INT_MAX) {
            *nerr = 301;
            setmsg("ERROR", *nerr);
            apcmsg(std::to_string(static_cast<long long>(m)));
            return;
        }
        const int mm = static_cast<int>(m);
        int slot = 0;
        float* out = allamb(&cmmem, mm, &slot, nerr);
        if (*nerr != 0) return;
        const float* y = cmmem.kebmem[ndx1];
        const float x0 = bb;
        // Sample j lies at t0 + j d, the time the new header gives it, worked
        // out from its index: a time summed up step by step in single
        // precision drifts, and on a grid that ends at E it passed E and
        // zeroed the last sample. B and E are floats, so a time within their
        // rounding of either end counts as inside.
        const double slack = 2.0 * FLT_EPSILON * std::max(std::fabs(static_cast<double>(bb)),
                                                          std::fabs(static_cast<double>(ee)));
        for (int j = 0; j < mm; ++j) {
            const double t = static_cast<double>(t0) + static_cast<double>(d) * j;
            if (bb - slack <= t && t <= ee + slack) {
                // An evenly spaced file of interval 0 has only its first time.
                if (even && *delta == 0.0f) out[j] = y[0];
                else if (even) wigint(&x0, y, nlen, *delta, cmscm.inteps, t, &out[j]);
                else wigint(xv, y, nlen, 0.0, cmscm.inteps, t, &out[j]);
            } else {
                out[j] = 0.0f;
                ++outside;
            }
        }
        int rerr = 0;
        relamb(&cmmem, ndx1, &rerr);
        Ndxdta(n, 1) = slot;
        Nlndta[n] = mm;
        if (!even) {
            relamb(&cmmem, Ndxdta(n, 2), &rerr);
            Ndxdta(n, 2) = 0;
            Ncomp[n] = 1;
            *leven = 1;
        }
        *npts = mm;
        *delta = d;
        *b = t0;
        *e = *b + static_cast<float>(mm - 1) * *delta;
        extrma(out, 1, mm, depmin, depmax, depmen);
    }, nerr, InPlace::reads);
    if (*nerr != 0) return;
    setrng();
    if (outside > 0) {
        *nerr = 2005;
        setmsg("ERROR", *nerr);
        apcmsg(std::to_string(outside));
    }
}

}  // namespace keb
