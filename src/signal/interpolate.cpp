#include "signal/interpolate.h"

#include <algorithm>
#include <climits>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "datafile/read_engine.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/cpupath.h"
#include "runtime/messages.h"
#include "signal/correction.h"
#include "signal/eachfile.h"
#include "signal/scm.h"

namespace keb {

namespace {

// The range of DELTA: the positive normal single-precision numbers.
constexpr double kRealMin = FLT_MIN;
constexpr double kRealMax = FLT_MAX;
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

// The new grid of one file: its first time (the new B), how far that lies
// after the file's B, and its number of samples.
struct Grid {
    double t0 = 0.0;
    double lead = 0.0;
    double count = 0.0;
};

// The times of the current file's samples, counted from its B: an evenly
// spaced file's header holds B, DELTA and NPTS, its samples lying at
// i DELTA after B (worked out in double precision, however far B lies from
// zero); an unevenly spaced file's are its x values, single-precision
// numbers from B to E.
struct Times {
    double first = 0.0;  // B
    double span = 0.0;   // from B to the last sample
    double slack = 0.0;  // within which a time counts as reaching another
};

Times filetimes() {
    Times t;
    t.first = *b;
    if (*leven) {
        t.span = static_cast<double>(*npts - 1) * static_cast<double>(*delta);
        // The new and the old intervals are each rounded to single precision.
        t.slack = 2.0 * FLT_EPSILON * t.span;
    } else {
        t.span = static_cast<double>(*e) - t.first;
        t.slack = 2.0 * FLT_EPSILON * std::max(std::fabs(t.first), std::fabs(static_cast<double>(*e)));
    }
    return t;
}

// How many grid times lead + j d (j = 0, 1, ...) lie at or before `last`:
// none past it. The quotient is rounded, so the count is checked against
// the times themselves, each worked out from its index in long double
// (where j d of a single-precision d is exact, as is a file's NPTS times its
// DELTA); a count no int holds is left as the quotient gives it, to be
// refused.
double timesupto(double lead, double d, long double last) {
    if (!(lead <= last)) return 0.0;
    double m = std::floor(static_cast<double>((last - lead) / d));
    if (!(m < 1e15)) return m + 1.0;
    auto at = [&](double j) { return static_cast<long double>(lead) + static_cast<long double>(j) * d; };
    while (m > 0.0 && at(m) > last) m -= 1.0;
    while (at(m + 1.0) <= last) m += 1.0;
    return m + 1.0;
}

// The grid of the current file (its header) at the new interval d, counted
// from the index in double precision: sample j lies at t0 + j d. No grid
// time lies past the file's last sample, however long the file. With
// `warn` the moves of BEGIN and NPTS are reported. Returns false, with
// *nerr set, for an interval outside the one rule for intervals or longer
// than the whole file without NPTS (1314), or a grid that cannot be held (301: more samples than an int counts or than
// the machine's memory).
bool plangrid(int n, double d, bool warn, Grid* grid, int* nerr) {
    if (!intervalok(dflname(n), d, nerr)) return false;
    const Times times = filetimes();
    const double bb = times.first, span = times.span;
    double t0 = bb;
    if (cmscm.lintbeg) {
        t0 = cmscm.intbeg;
        if (t0 < bb) {
            // The grid's first time at or after B, where the header's B in
            // single precision counts: a grid time that rounds to B is on
            // B. So far before B that the intervals up to it pass what an
            // int counts, the grid's place at B is lost in the rounding of
            // their sum: refused.
            const double steps = (bb - t0) / d;
            double k = std::floor(steps);
            for (int more = 0; more < 3 && static_cast<float>(t0 + k * d) < bb; ++more) k += 1.0;
            if (!(steps <= INT_MAX) || static_cast<float>(t0 + k * d) < bb) {
                *nerr = 2019;
                setmsg("ERROR", *nerr);
                apcmsg(dflname(n) + ":");
                apfmsg(cmscm.intbeg);
                apimsg(INT_MAX);
                return false;
            }
            t0 += k * d;
            if (warn) warning(2008);
        }
    }
    // The header keeps B in single precision; the grid starts there.
    t0 = static_cast<float>(t0);
    const double lead = t0 - bb;
    // Grid times up to the last sample; an evenly spaced file's lies at
    // (NPTS - 1) DELTA after B. A grid time that reaches the last sample as
    // the sample rule below has it (within the rounding of the two
    // single-precision intervals, and never by more than a quarter of
    // either, however long the file) is that sample's time, and takes it.
    const bool even = *leven != 0;
    const double step = even ? static_cast<double>(*delta) : 0.0;
    const double reach = std::min({times.slack, 0.25 * d, step > 0.0 ? 0.25 * step : times.slack});
    const long double last =
        (even ? static_cast<long double>(*npts - 1) * step : static_cast<long double>(span)) + reach;
    // An interval longer than the whole file (its NPTS intervals, or the
    // span of an unevenly spaced one) makes no new sample past its first: it
    // is refused as an interval this file cannot take.
    const long double length = even ? static_cast<long double>(*npts) * step + reach
                                    : static_cast<long double>(span) + reach;
    if (!cmscm.lintnpts && (even ? *npts >= 2 : span > 0.0) && timesupto(0.0, d, length) < 2.0) {
        char value[32];
        std::snprintf(value, sizeof value, "%g", d);
        *nerr = 1314;
        setmsg("ERROR", *nerr);
        apcmsg(dflname(n) + ":");
        apcmsg(value);
        return false;
    }
    const double within = timesupto(lead, d, last);
    // A grid that starts past the file's last sample holds no time of the
    // file: every new sample would be a zero. Refused before any file
    // changes, with the file named.
    if (within < 1.0) {
        *nerr = 2005;
        setmsg("ERROR", *nerr);
        apcmsg(cmscm.lintnpts ? std::to_string(cmscm.intnpts) : std::string("1"));
        apcmsg("in file");
        apcmsg(dflname(n));
        return false;
    }
    double m = 0.0;
    if (cmscm.lintnpts) {
        m = cmscm.intnpts;
        if (m > within) {
            m = within;
            if (warn) warning(2009);
        }
    } else if (*leven) {
        // As many samples as the file's NPTS intervals hold, none past its
        // last sample.
        m = std::min(timesupto(0.0, d, static_cast<long double>(*npts) * step + reach) - 1.0, within);
    } else {
        m = within - 1.0;
    }
    if (!(m >= 1.0)) m = 1.0;
    char count[32];
    std::snprintf(count, sizeof count, "%.0f", m);
    const long pages = sysconf(_SC_PHYS_PAGES), pagesize = sysconf(_SC_PAGESIZE);
    if (m > INT_MAX ||
        (pages > 0 && pagesize > 0 && m * sizeof(float) > static_cast<double>(pages) * pagesize)) {
        *nerr = 301;
        setmsg("ERROR", *nerr);
        apcmsg(count);
        return false;
    }
    grid->t0 = t0;
    grid->lead = lead;
    grid->count = m;
    return true;
}

// The slopes at the two ends of interval k (of length h) of the points:
// each the mean of the gradients on either side of its end, weighted by
// the inverse of their magnitudes (at least `floor`).
void endslopes(const float* x, const float* y, int n, double dx, double floor, int k, double h, double* s1,
               double* s2) {
    auto length = [&](int i) { return dx != 0.0 ? dx : static_cast<double>(x[i + 1]) - x[i]; };
    const double g = (static_cast<double>(y[k + 1]) - y[k]) / h;
    const double gl = k == 0 ? g : (static_cast<double>(y[k]) - y[k - 1]) / length(k - 1);
    const double gr = k + 2 >= n ? g : (static_cast<double>(y[k + 2]) - y[k + 1]) / length(k + 1);
    const double al = 1.0 / std::max(std::fabs(gl), floor);
    const double a = 1.0 / std::max(std::fabs(g), floor);
    const double ar = 1.0 / std::max(std::fabs(gr), floor);
    *s1 = (al * gl + a * g) / (al + a);
    *s2 = (a * g + ar * gr) / (a + ar);
}

// The cubic Hermite value at s into an interval of length h from the
// values y0, y1 and the slopes s1, s2 at its ends.
inline float hermite(double y0, double y1, double s1, double s2, double s, double h) {
    const double w = s - h;
    const double h2 = h * h, h3 = h2 * h;
    return static_cast<float>(y0 * (w * w / h2 + 2.0 * s * w * w / h3) + y1 * (s * s / h2 - 2.0 * w * s * s / h3) +
                              s1 * s * w * w / h2 + s2 * s * s * w / h2);
}

// The Hermite values of n interpolated times (their values and slopes at
// the ends of their intervals, and where they lie in them) into v: a plain
// loop that runs in vector lanes, four at a time where the machine has
// them. Without fused multiply-adds each lane does what hermite does, to
// the bit.
[[gnu::always_inline]] inline void hermitesin(const double* y0, const double* y1, const double* s1, const double* s2,
                                              const double* s, double h, int n, float* v) {
    for (int c = 0; c < n; ++c) v[c] = hermite(y0[c], y1[c], s1[c], s2[c], s[c], h);
}

// endslopes' slopes s1[k - kfirst] and s2[k - kfirst] of the intervals
// kfirst .. klast of an evenly spaced series (interval step), worked out as
// endslopes works them out, the gradients and weights of the intervals from
// kfirst - 1 to klast + 1 once each (into g and w, of klast - kfirst + 3
// places) and every interval's slopes from them: plain loops that run in
// vector lanes, the same operations on the same numbers.
[[gnu::always_inline]] inline void runslopesin(const float* y, int nlen, double step, double floor, int kfirst,
                                               int klast, double* g, double* w, double* s1, double* s2) {
    const int places = klast - kfirst + 3;
    const int lo = std::max(kfirst - 1, 0), hi = std::min(klast + 1, nlen - 2);
    for (int c = 0; c < places; ++c) g[c] = 0.0;
    for (int i = lo; i <= hi; ++i) g[i - kfirst + 1] = (static_cast<double>(y[i + 1]) - y[i]) / step;
    for (int c = 0; c < places; ++c) w[c] = 1.0 / std::max(std::fabs(g[c]), floor);
    for (int k = kfirst; k <= klast; ++k) {
        const int c = k - kfirst + 1;
        const bool first = k == 0, last = k + 2 >= nlen;
        const double gl = first ? g[c] : g[c - 1], al = first ? w[c] : w[c - 1];
        const double gr = last ? g[c] : g[c + 1], ar = last ? w[c] : w[c + 1];
        s1[c - 1] = (al * gl + w[c] * g[c]) / (al + w[c]);
        s2[c - 1] = (w[c] * g[c] + ar * gr) / (w[c] + ar);
    }
}

// The AVX2 builds.
[[gnu::target("avx2")]] void hermiteswide(const double* y0, const double* y1, const double* s1, const double* s2,
                                          const double* s, double h, int n, float* v) {
    hermitesin(y0, y1, s1, s2, s, h, n, v);
}
[[gnu::target("avx2")]] void runslopeswide(const float* y, int nlen, double step, double floor, int kfirst,
                                           int klast, double* g, double* w, double* s1, double* s2) {
    runslopesin(y, nlen, step, floor, kfirst, klast, g, w, s1, s2);
}

}  // namespace

void hermites(const double* y0, const double* y1, const double* s1, const double* s2, const double* s, double h,
              int n, float* v) {
    if (cpupath() == Cpu::avx2) hermiteswide(y0, y1, s1, s2, s, h, n, v);
    else hermitesin(y0, y1, s1, s2, s, h, n, v);
}

void runslopes(const float* y, int nlen, double step, double floor, int kfirst, int klast, double* g, double* w,
               double* s1, double* s2) {
    if (cpupath() == Cpu::avx2) runslopeswide(y, nlen, step, floor, kfirst, klast, g, w, s1, s2);
    else runslopesin(y, nlen, step, floor, kfirst, klast, g, w, s1, s2);
}

namespace {

// std::nearbyint of a number below 2^52 in size, without a call: adding
// 2^52 and taking it away again rounds it to a whole number as the default
// rounding does (half to even), only a zero's sign aside.
double roundwhole(double q) {
    constexpr double k = 0x1p52;
    return q >= 0.0 ? (q + k) - k : (q - k) + k;
}

// INTERPOLATE of an evenly spaced file of interval step > 0 onto the grid
// times u_j = lead + j d (counted from the file's B): out[j] for j in
// [0, mm), as wigint gives them, with an old sample time the grid reaches
// within `near` giving its sample and a time outside [-slack, span + slack]
// giving 0 (counted in *outside). The grid is taken in runs: the times
// and their quotients by the interval first, then which sample or
// interval each falls in, and the Hermite values of a run's interpolated
// times last, in one plain loop over them (which the compiler runs in
// vector lanes: the same operations, value by value).
void evengrid(const float* y, int nlen, double step, double eps, double lead, double d, double span, double slack,
              double nearby, float* out, int mm, long long* outside) {
    const double floor = eps > 0.0 ? eps : 0.0001;
    constexpr int kRun = 512;
    constexpr int kSlopes = 2 * kRun;
    double u[kRun], q[kRun], ss[kRun], y0[kRun], y1[kRun], a1[kRun], a2[kRun];
    double g[kSlopes + 2], w[kSlopes + 2], s1[kSlopes], s2[kSlopes];
    float v[kRun];
    int at[kRun], kk[kRun];
    for (int j0 = 0; j0 < mm; j0 += kRun) {
        const int len = std::min(kRun, mm - j0);
        for (int p = 0; p < len; ++p) {
            u[p] = lead + d * (j0 + p);
            q[p] = u[p] / step;
        }
        int count = 0;
        for (int p = 0; p < len; ++p) {
            const int j = j0 + p;
            if (!(-slack <= u[p] && u[p] <= span + slack)) {
                out[j] = 0.0f;
                ++*outside;
                continue;
            }
            // The quotient lies within the file's samples (its times
            // checked above), far below 2^52.
            const double i = roundwhole(q[p]);
            if (i >= 0.0 && i < nlen && std::fabs(u[p] - i * step) <= nearby) {
                out[j] = y[static_cast<int>(i)];
                continue;
            }
            const double r = std::trunc(q[p]);
            if (!(r >= 0.0)) {
                out[j] = y[0];
                continue;
            }
            if (r >= nlen - 1) {
                out[j] = y[nlen - 1];
                continue;
            }
            const int k = static_cast<int>(r);
            const double s = u[p] - r * step;
            if (s == 0.0) {
                out[j] = y[k];
                continue;
            }
            at[count] = j;
            ss[count] = s;
            kk[count] = k;
            y0[count] = y[k];
            y1[count] = y[k + 1];
            ++count;
        }
        if (count == 0) continue;
        // The slopes of the run's intervals: all of them in one go when
        // they are not many more than the times (a grid finer than the
        // samples, or not much coarser), otherwise interval by interval.
        const int kfirst = kk[0], klast = kk[count - 1];
        if (klast - kfirst < kSlopes) {
            runslopes(y, nlen, step, floor, kfirst, klast, g, w, s1, s2);
            for (int c = 0; c < count; ++c) {
                a1[c] = s1[kk[c] - kfirst];
                a2[c] = s2[kk[c] - kfirst];
            }
        } else {
            for (int c = 0; c < count; ++c) {
                double left = 0.0, right = 0.0;
                endslopes(nullptr, y, nlen, step, floor, kk[c], step, &left, &right);
                a1[c] = left;
                a2[c] = right;
            }
        }
        hermites(y0, y1, a1, a2, ss, step, count, v);
        for (int c = 0; c < count; ++c) out[at[c]] = v[c];
    }
}

}  // namespace

void wigint(const float* x, const float* y, int n, double dx, double eps, double t, float* value) {
    wigint(x, y, n, dx, eps, t, value, nullptr);
}

void wigint(const float* x, const float* y, int n, double dx, double eps, double t, float* value,
            WigintSlopes* slopes) {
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
    double s1 = 0.0, s2 = 0.0;
    if (slopes != nullptr && slopes->interval == k) {
        s1 = slopes->s1;
        s2 = slopes->s2;
    } else {
        endslopes(x, y, n, dx, floor, k, h, &s1, &s2);
        if (slopes != nullptr) *slopes = {k, s1, s2};
    }
    *value = hermite(y[k], y[k + 1], s1, s2, s, h);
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

    const double d = cmscm.intdelta;
    // Every grid is planned before any file changes, so a grid that cannot
    // be had leaves memory as it was.
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(n, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        Grid grid;
        if (!plangrid(n, d, false, &grid, nerr)) return;
    }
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
        Grid grid;
        if (!plangrid(n, d, true, &grid, nerr)) return;
        const int mm = static_cast<int>(grid.count);
        int slot = 0;
        float* out = allamb(&cmmem, mm, &slot, nerr);
        if (*nerr != 0) return;
        const float* y = cmmem.kebmem[ndx1];
        const Times times = filetimes();
        const double bb = times.first, span = times.span, slack = times.slack;
        const float x0 = 0.0f;  // an evenly spaced file's times from its B
        const double step = *delta;
        // An old sample time that the new interval reaches (within the
        // rounding of single-precision times and intervals) gives its sample
        // unchanged; a time between old samples is interpolated. Each time is
        // worked out from its index, never summed up step by step, and
        // counted from B.
        const double near = even && step > 0.0 ? std::min({slack, 0.25 * d, 0.25 * step}) : 0.0;
        if (even && step > 0.0) {
            evengrid(y, nlen, step, cmscm.inteps, grid.lead, d, span, slack, near, out, mm, &outside);
        } else {
            WigintSlopes slopes;
            for (int j = 0; j < mm; ++j) {
                const double u = grid.lead + d * j;
                if (-slack <= u && u <= span + slack) {
                    // An evenly spaced file of interval 0 has only its first time.
                    if (even && step == 0.0) out[j] = y[0];
                    else if (even) wigint(&x0, y, nlen, step, cmscm.inteps, u, &out[j], &slopes);
                    else wigint(xv, y, nlen, 0.0, cmscm.inteps, bb + u, &out[j], &slopes);
                } else {
                    out[j] = 0.0f;
                    ++outside;
                }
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
        *delta = static_cast<float>(d);
        *b = static_cast<float>(grid.t0);
        *e = evenend();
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
