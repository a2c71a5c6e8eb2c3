#include "signal/wiener.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/linefit.h"
#include "runtime/messages.h"
#include "signal/eachfile.h"
#include "signal/levinson.h"
#include "signal/sam.h"

namespace keb {

namespace {

constexpr float kStable = 0.999f;
constexpr double kFirstEps = 1e-05;
constexpr double kLastEps = 0.1;

// MU and EPSILON: ON, OFF or a real.
void readonoffreal(int* flag, float* value, bool realsets, bool offclears) {
    for (;;) {
        int on = 0;
        float v = 0.0f;
        if (lclog(&on)) {
            *flag = on;
            if (!on && offclears) *value = 0.0f;
            return;
        }
        if (optisnum(cmcom.itok) && !(Flnum(cmcom.itok) >= 0.0f && Flnum(cmcom.itok) <= FLT_MAX)) {
            // A negative step makes the adaptation grow without bound, a
            // negative noise level can take the zero lag to 0 or below.
            cfmt("OUTSIDE ALLOWED RANGE:$", 23);
            showrange(0.0, static_cast<double>(FLT_MAX), 12);
            cresp();
            int e = 0;
            if (!lcmore(&e)) return;
            continue;
        }
        if (lcreal(&v)) {
            *flag = realsets ? 1 : 0;
            *value = v;
            return;
        }
        cfmt("NEED AN \"ON\", AN \"OFF\", OR A REAL:$", 36);
        cresp();
        int e = 0;
        if (!lcmore(&e)) return;  // given up; a mended command is read again
    }
}

void filemessage(const char* type, int number, int n) {
    setmsg(type, number);
    apcmsg("in file number");
    apimsg(n);
    outmsg();
    clrmsg();
}

}  // namespace

int wiener(const float* x, int n, int first, int wlen, int q, int lmuauto, double mu, int lepsfixed,
           double eps, float* out, int* unstable) {
    std::vector<float> r(static_cast<size_t>(q), 0.0f), rc(static_cast<size_t>(q), 0.0f);
    std::vector<float> w(static_cast<size_t>(q), 0.0f), hist(static_cast<size_t>(q), 0.0f);
    // Autocorrelation over the window, 1-based i as the design counts.
    for (int k = 1; k <= q; ++k) {
        float s = 0.0f;
        const long last = static_cast<long>(first) + wlen - k;
        for (long i = std::max(1L, static_cast<long>(first)); i <= last && i + k - 1 <= n; ++i)
            s = static_cast<float>(s + static_cast<double>(x[i - 1]) * x[i + k - 2]);
        r[k - 1] = s;
    }
    if (!lepsfixed) eps = 0.0;
    const float r0 = r[0];
    *unstable = 0;
    // A window without signal (or a noise level that takes the zero lag to
    // 0 or below) gives no filter: the recursion would divide by it.
    if (r0 <= 0.0f || r0 * (1.0 + eps) <= 0.0) return 1621;
    char err[81];
    for (;;) {
        r[0] = static_cast<float>(r0 * (1.0 + eps));
        std::fill(w.begin(), w.end(), 0.0f);
        std::fill(rc.begin(), rc.end(), 0.0f);
        w[0] = 1.0f;
        levin(r.data(), w.data(), rc.data(), q, err, sizeof err);
        *unstable = 0;
        for (int k = 0; k < q - 1; ++k)
            if (!(std::fabs(rc[k]) <= kStable)) *unstable = 1;  // a coefficient that is not a number too
        if (!*unstable || lepsfixed) break;
        eps = eps == 0.0 ? kFirstEps : 10.0 * eps;
        if (!(eps < kLastEps)) break;
        setmsg("WARNING", 1614);
        apfmsg(eps);
        outmsg();
        clrmsg();
    }
    if (lmuauto) {
        double sum = 0.0;
        for (int k = 0; k < q; ++k) sum += std::fabs(r[k]);
        mu = sum > 0.0 ? std::fabs(1.95 / sum) : 0.0;
    }
    for (int i = 0; i < n; ++i) {
        hist[0] = x[i];
        double y = hist[0];
        for (int k = 1; k < q; ++k) y += static_cast<double>(hist[k]) * w[k];
        out[i] = static_cast<float>(y);
        // In place the sample read here is the output just written.
        const float xi = x[i];
        if (mu != 0.0)
            for (int k = 1; k < q; ++k) w[k] = static_cast<float>(w[k] - mu * xi * hist[k]);
        for (int k = q - 1; k >= 1; --k) hist[k] = hist[k - 1];
    }
    return 0;
}

void xwnr(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lkirc("NCOEFF$", 7, 2, MWIENER, &cmsam.ncoeffwn)) continue;
        if (lckey("MU#$", 4)) {
            readonoffreal(&cmsam.lmuauto, &cmsam.muwn, false, true);
            continue;
        }
        if (lckey("EPS#ILON$", 9)) {
            readonoffreal(&cmsam.lepsfixed, &cmsam.epswn, true, false);
            continue;
        }
        if (lkrtw("WINDOW$", 7, &cmsam.lwinwn, kmsam.kwinwn[0], 9, cmsam.owinwn)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!filesready(vfeven, nerr)) return;
    // The adaptive filter carries every sample into its coefficients and so
    // into every later output.
    vffinite(1, nerr);
    if (*nerr != 0) return;
    eachfile([&](int n, int nlen, int ndx1, int) {
        int first = 1, wlen = nlen;
        if (cmsam.lwinwn) {
            float tmin = 0.0f, tmax = 0.0f;
            int ofs = 0;
            getatw(kmsam.kwinwn[0], 9, cmsam.owinwn, &tmin, &tmax, &ofs, &wlen, nerr);
            if (*nerr != 0) {
                *nerr = 1608;
                setmsg("ERROR", *nerr);
                apcmsg(dflname(n));
                return false;
            }
            first = ofs + 1;
            if (tmax < *b || tmin > *e) {
                filemessage("ERROR", 1615, n);
                return false;
            }
            if (tmin < *b && tmax > *e) {
                filemessage("ERROR", 1616, n);
                return false;
            }
            if (tmin < *b || tmax > *e) filemessage("WARNING", 1617, n);
        }
        float* y = ownblock(ndx1, nerr);
        if (y == nullptr) return false;
        // The filter runs in place on a copy, so that a file it fails on
        // keeps its samples.
        std::vector<float> out(y, y + nlen);
        int unstable = 0;
        *nerr = wiener(out.data(), nlen, first, wlen, cmsam.ncoeffwn, cmsam.lmuauto, cmsam.muwn, cmsam.lepsfixed,
                       cmsam.epswn, out.data(), &unstable);
        if (*nerr == 0 && allfinite(y, nlen) && !allfinite(out.data(), nlen)) *nerr = 1622;
        if (*nerr != 0) {
            setmsg("ERROR", *nerr);
            apcmsg(dflname(n));
            return false;
        }
        std::copy(out.begin(), out.end(), y);
        if (unstable) {
            setmsg("WARNING", 1609);
            apcmsg(dflname(n));
            outmsg();
            clrmsg();
        }
        extrma(y, 1, nlen, depmin, depmax, depmen);
        return true;
    }, nerr);
    if (*nerr == 0) setrng();
}

}  // namespace keb
