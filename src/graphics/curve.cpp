#include "graphics/curve.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "graphics/plframe.h"
#include "graphics/symbols.h"
#include "runtime/cpupath.h"
#include "runtime/messages.h"

namespace keb {

namespace {

bool isnull(float v) { return cmgem.nullon && v == cmgem.nullval; }

// The source of one axis' values: stored with a stride, or evenly spaced.
struct Axis {
    const float* data;
    long stride;
    bool even;
    double first, step;
    double at(long i) const {  // 0-based sample i
        return even ? first + static_cast<double>(i) * step : data[i * stride];
    }
};

// Index range of the samples inside lo..hi of an evenly spaced axis
// (1-based, i1..i2 of n).
void evenrange(double first, double step, double lo, double hi, long n, long* i1, long* i2) {
    *i1 = 1;
    *i2 = n;
    if (first + 1e-30 < lo) *i1 = static_cast<long>(std::min(1e15, (lo - (first + 1e-30)) / step)) + 1;
    const double last = first + static_cast<double>(n - 1) * step - 1e-30;
    if (last > hi) *i2 = n - static_cast<long>(std::min(1e15, (last - hi) / step));
}

// Positions of the smallest and the largest of n contiguous values, the
// first of equal ones. Each of L lanes keeps its own extremes and their
// first positions (which the compiler turns into vector instructions); the
// lanes are then merged. A group holding a NaN or an infinity goes through
// the plain scan, which never picks a NaN after the first value.
[[gnu::always_inline]] inline void extremesin(const float* p, long n, long* lo, long* hi) {
    constexpr int L = 16;
    if (n >= 2 * L && n < (1L << 30)) {
        // z stays 0 unless a NaN or an infinity (times 0) passes.
        float mn[L], mx[L], z[L];
        int imn[L], imx[L];
        for (int j = 0; j < L; ++j) {
            mn[j] = mx[j] = p[j];
            imn[j] = imx[j] = j;
            z[j] = p[j] * 0.0f;
        }
        int i = L;
        const int end = static_cast<int>(n) - L;
        for (; i <= end; i += L) {
            const float* q = p + i;
            for (int j = 0; j < L; ++j) {
                const bool below = q[j] < mn[j], above = q[j] > mx[j];
                mn[j] = below ? q[j] : mn[j];
                imn[j] = below ? i + j : imn[j];
                mx[j] = above ? q[j] : mx[j];
                imx[j] = above ? i + j : imx[j];
                z[j] += q[j] * 0.0f;
            }
        }
        bool finite = true;
        for (int j = 0; j < L; ++j) finite &= z[j] == 0.0f;
        if (finite) {
            float vlo = mn[0], vhi = mx[0];
            long ilo = imn[0], ihi = imx[0];
            for (int j = 1; j < L; ++j) {
                if (mn[j] < vlo || (mn[j] == vlo && imn[j] < ilo)) {
                    vlo = mn[j];
                    ilo = imn[j];
                }
                if (mx[j] > vhi || (mx[j] == vhi && imx[j] < ihi)) {
                    vhi = mx[j];
                    ihi = imx[j];
                }
            }
            for (long k = i; k < n; ++k) {
                if (p[k] < vlo) {
                    vlo = p[k];
                    ilo = k;
                }
                if (p[k] > vhi) {
                    vhi = p[k];
                    ihi = k;
                }
            }
            *lo = ilo;
            *hi = ihi;
            return;
        }
    }
    *lo = *hi = 0;
    float vlo = p[0], vhi = p[0];
    for (long i = 1; i < n; ++i) {
        if (p[i] < vlo) {
            vlo = p[i];
            *lo = i;
        }
        if (p[i] > vhi) {
            vhi = p[i];
            *hi = i;
        }
    }
}

// The AVX2 build.
[[gnu::target("avx2")]] void extremeswide(const float* p, long n, long* lo, long* hi) { extremesin(p, n, lo, hi); }

}  // namespace

void extremes(const float* p, long n, long* lo, long* hi) {
    if (cpupath() == Cpu::avx2) extremeswide(p, n, lo, hi);
    else extremesin(p, n, lo, hi);
}

namespace {

// The samples a decimated curve keeps: the first and the last, and in
// between the smallest and the largest of each group (in sample order), by
// the stored axis (y unless only x is stored). There are k / group groups;
// they hold group samples each (the last one the rest), or, when the evenly
// spaced axis is logarithmic, the samples of equal spans of its logarithm,
// so that every decade keeps its share of the curve.
void decimation(const Axis& xs, const Axis& ys, long base, long k, long group, bool logorder, std::vector<long>* kept) {
    const Axis& key = ys.even ? xs : ys;
    const Axis& order = xs.even ? xs : ys;
    const long ngroups = std::max(1L, k / group);
    // Group j runs from sample start(j) to start(j + 1) - 1 (0-based, from base).
    std::vector<long> start(static_cast<size_t>(ngroups) + 1);
    for (long j = 0; j <= ngroups; ++j) start[static_cast<size_t>(j)] = j == ngroups ? k : j * group;
    if (logorder && order.step > 0.0f) {
        // The first positive sample opens the logarithmic spans; any before
        // it go to the first group.
        const double v0 = order.at(base), step = order.step;
        const long pos = v0 > 0.0 ? 0 : static_cast<long>(std::floor(-v0 / step)) + 1;
        if (pos < k - 1) {
            const double l0 = std::log10(v0 + pos * step), l1 = std::log10(v0 + (k - 1) * step);
            for (long j = 1; j < ngroups; ++j) {
                const double edge = std::pow(10.0, l0 + (l1 - l0) * static_cast<double>(j) / ngroups);
                start[static_cast<size_t>(j)] =
                    std::clamp(static_cast<long>(std::ceil((edge - v0) / step)), start[static_cast<size_t>(j) - 1], k);
            }
        }
    }
    kept->clear();
    kept->reserve(static_cast<size_t>(2 * ngroups + 2));
    auto keep = [&](long s) {
        if (kept->empty() || kept->back() != s) kept->push_back(s);
    };
    keep(base);
    for (long j = 0; j < ngroups; ++j) {
        const long s0 = base + start[static_cast<size_t>(j)], n = start[static_cast<size_t>(j) + 1] - start[static_cast<size_t>(j)];
        if (n <= 0) continue;
        long lo = s0, hi = s0;
        if (!key.even && key.stride == 1) {
            extremes(key.data + s0, n, &lo, &hi);
            lo += s0;
            hi += s0;
        } else {
            double vlo = key.at(s0), vhi = vlo;
            for (long s = s0 + 1; s < s0 + n; ++s) {
                const double v = key.at(s);
                if (v < vlo) {
                    vlo = v;
                    lo = s;
                }
                if (v > vhi) {
                    vhi = v;
                    hi = s;
                }
            }
        }
        keep(std::min(lo, hi));
        keep(std::max(lo, hi));
    }
    keep(base + k - 1);
}

void drawrun(float* x, float* y, int count) {
    if (count > 1) polyline(x, y, &count);
}

}  // namespace

void logdta(const float* in, int n, int flooron, float floor, float* out, int* nerr) {
    *nerr = 0;
    for (int i = 0; i < n; ++i) {
        if (in[i] > 0.0f) {
            out[i] = std::log10(in[i]);
        } else if (std::isnan(in[i])) {
            // Not a value at all: stays NaN, a gap in the curve as on a
            // linear axis, rather than a point on the floor.
            out[i] = in[i];
        } else if (flooron) {
            out[i] = std::log10(floor);
        } else {
            *nerr = 902;
            setmsg("ERROR", 902);
            return;
        }
    }
}

void plnocl(float* x, float* y, int* count, int first) {
    const CmGem& g = cmgem;
    if (g.lineon && g.ilinesty > 0 && *count > 1) polyline(x, y, count);
    if (g.symon && g.isymcur > 0) {
        setlinestyle(g.isolid);
        setlinewidth(g.isymwid);
        symbol(x, y, *count, first);
        setlinestyle(g.ilinesty);
        setlinewidth(g.iwidcur);
    }
}

void plclip(float* x, float* y, int count, int first) {
    const CmGem& g = cmgem;
    // The clipping box in ascending order, whichever way the axes run.
    const float xlim[2] = {std::min(g.xvplo, g.xvphi), std::max(g.xvplo, g.xvphi)};
    const float ylim[2] = {std::min(g.yvplo, g.yvphi), std::max(g.yvplo, g.yvphi)};
    auto code = [&](int i) {
        int c = 0;
        locdp(x[i], y[i], xlim, ylim, &c);
        return c;
    };
    // A point that is not finite breaks the line as a null value does.
    auto null = [&](int i) {
        return isnull(x[i]) || isnull(y[i]) || !std::isfinite(x[i]) || !std::isfinite(y[i]);
    };
    if (g.lineon && g.ilinesty > 0 && count > 0) {
        int j0 = 0;  // first point of the pending run (0-based)
        while (j0 < count && null(j0)) ++j0;
        int last = j0 < count ? code(j0) : 0;
        for (int j = j0 + 1; j < count; ++j) {
            const int m = j - j0;
            if (null(j)) {
                if (m > 1) drawrun(x + j0, y + j0, m);
                j0 = j + 1;
                continue;
            }
            const int cj = code(j);
            if (m == 0) {
                // The run starts at this point (after a null value).
                last = cj;
                continue;
            }
            if (last == 0 && cj == 0) {
                last = 0;
                continue;
            }
            if ((last & cj) != 0) {
                // Both outside on a common side: nothing of the segment shows.
                if (m > 1) drawrun(x + j0, y + j0, m);
                j0 = j;
                last = cj;
                continue;
            }
            const float keepx = x[j], keepy = y[j];
            float sx[2] = {x[j - 1], x[j]}, sy[2] = {y[j - 1], y[j]};
            int codes[2] = {last, cj};
            int visible = 0;
            clipdp(sx, sy, codes, xlim, ylim, &visible);
            if (visible) {
                x[j - 1] = sx[0];
                y[j - 1] = sy[0];
                x[j] = sx[1];
                y[j] = sy[1];
            }
            if (cj != 0) {
                drawrun(x + j0, y + j0, visible ? m + 1 : m);
                j0 = j;
                x[j] = keepx;
                y[j] = keepy;
            }
            last = cj;
        }
        if (count - j0 > 1) drawrun(x + j0, y + j0, count - j0);
    }
    if (g.symon && g.isymcur > 0) {
        setlinestyle(g.isolid);
        setlinewidth(g.isymwid);
        bool fresh = first;
        for (int i = 0; i < count; ++i) {
            if (null(i) || code(i) != 0) continue;
            symbol(x + i, y + i, 1, fresh);
            fresh = false;
        }
        setlinestyle(g.ilinesty);
        setlinewidth(g.iwidcur);
    }
}

void pldta(const float* x, const float* y, int n, int xstride, int ystride, int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    int active = 0, passive = 0;
    getstatus("ACTIVE", &active);
    getstatus("PASSIVE", &passive);
    bool decimate = false;
    int target = 1;
    if (g.qdpterm && active) {
        decimate = true;
        target = g.nqdpterm;
    } else if (g.qdpkgf && passive) {
        decimate = true;
        target = g.nqdpkgf;
    }
    if (g.xeven && g.yeven) decimate = false;
    // A fixed x window clips even spaced samples too: the range below keeps
    // the sample on each side of the window, whose segments cross its edges.
    const bool clip = g.yfixed || g.xfixed || g.ixscal == g.ilogarithm || g.iyscal == g.ilogarithm;
    int ferr = 0;
    flushbuffer(&ferr);

    long i1 = 1, i2 = n;
    if (g.xeven) evenrange(g.xeven0, g.xevenstep, g.xdatlo, g.xdathi, n, &i1, &i2);
    else if (g.yeven) evenrange(g.yeven0, g.yevenstep, g.ydatlo, g.ydathi, n, &i1, &i2);
    i1 = std::max(i1, 1L);
    i2 = std::min(i2, static_cast<long>(n));
    long k = i2 - i1 + 1;
    long group = 1;
    if (decimate && target > 0) group = std::max(1L, (2 * k) / target);
    const bool decimated = group > 2;

    const Axis xs{x, xstride, g.xeven != 0, g.xeven0, g.xevenstep};
    const Axis ys{y, ystride, g.yeven != 0, g.yeven0, g.yevenstep};
    const long base = i1 - 1;  // 0-based index of the first sample drawn

    // With decimation the curve is the list of the samples kept.
    std::vector<long> kept;
    if (decimated) {
        const bool logorder = (xs.even && g.ixscal == g.ilogarithm) || (!xs.even && ys.even && g.iyscal == g.ilogarithm);
        decimation(xs, ys, base, k, group, logorder, &kept);
        k = static_cast<long>(kept.size());
    }
    auto sample = [&](long p) { return decimated ? kept[static_cast<size_t>(p)] : base + p; };

    const long f = (k - 2) / 100;
    const long r = k - 100 * f;
    // A curve of one point shows only as its symbol.
    const bool onepoint = k == 1 && g.symon && g.isymcur > 0;
    if (r > 1 || onepoint) {
        setlinestyle(g.ilinesty);
        if (g.coloron) setcolor(g.icolcur);
        setlinewidth(g.iwidcur);
        float bx[MBLOCK], by[MBLOCK];
        long next = 0;  // first output point of the block
        for (long block = 0; block <= f; ++block) {
            const int count = static_cast<int>(block == 0 ? r : MBLOCK);
            // x in double up to the viewport: times near 10^9 s are a
            // float's 64 s apart.
            double wx[MBLOCK];
            for (int p = 0; p < count; ++p) {
                const long at = sample(next + p);
                wx[p] = xs.at(at);
                bx[p] = static_cast<float>(wx[p]);
                by[p] = static_cast<float>(ys.at(at));
            }
            const bool xlog = g.ixscal == g.ilogarithm;
            if (xlog) {
                logdta(bx, count, g.flooron, g.floorval > 0.0f ? g.floorval : static_cast<float>(g.xdatlo), bx, nerr);
                if (*nerr != 0) return;
            }
            if (g.iyscal == g.ilogarithm) {
                logdta(by, count, g.flooron, g.floorval > 0.0f ? g.floorval : g.ydatlo, by, nerr);
                if (*nerr != 0) return;
            }
            for (int p = 0; p < count; ++p) {
                if (!isnull(bx[p])) bx[p] = static_cast<float>(g.xwvmul * (xlog ? bx[p] : wx[p]) + g.xwvadd);
                if (!isnull(by[p])) by[p] = static_cast<float>(g.ywvmul * by[p] + g.ywvadd);
            }
            setvspaceclip(clip ? 1 : 0);
            int c = count;
            if (!clip && !g.nullon) plnocl(bx, by, &c, block == 0);
            else plclip(bx, by, count, block == 0);
            // The next block begins with the last two points of this one.
            next += count - 2;
        }
    }
    setlinestyle(g.isolid);
    if (g.coloron) setcolor(g.iskelcol);
    setlinewidth(g.iskelwid);

    if (g.lineon && g.lineincon) incat(g.ilinesty, g.iiline, g.nlinelist, &g.jlinelist, &g.ilinesty);
    if (g.coloron && g.colincon) incat(g.icolcur, g.iicol, g.ncollist, &g.jcollist, &g.icolcur);
    if (g.widthon && g.widincon) incat(g.iwidcur, g.iiwidth, g.nwidlist, &g.jwidlist, &g.iwidcur);
    if (g.symon && g.symincon) {
        incat(g.isymcur, g.iisym, g.nsymlist, &g.jsymlist, &g.isymcur);
        if (g.isymcur != 0) setsymbolnum(g.isymcur);
    }

    if (decimated) {
        // The mark: half the group size in a box in the lower right corner.
        g.txhcur = g.txdef;
        g.txwcur = g.txratio * g.txdef;
        settextsize(g.txwcur, g.txhcur);
        const std::string mark = std::to_string(group / 2);
        float tw = 0.0f;
        getstringsize(mark.c_str(), static_cast<int>(mark.size()), &tw);
        const float w = tw + g.txhcur, h = 2.0f * g.txhcur;
        const float x1 = g.xvphi - w, y2 = g.yvplo + h;
        float xend = x1, ystart = y2;
        if (g.iskelwid > 1 && g.widthon) {
            xend = x1 - static_cast<float>(g.iskelwid) * 0.00053f;
            ystart = y2 + static_cast<float>(g.iskelwid) * 0.00053f;
        }
        setlinewidth(g.iskelwid);
        line(g.xvphi, y2, xend, y2);
        line(x1, ystart, x1, g.yvplo);
        setlinewidth(g.ithin);
        settextjust("CENTER", "CENTER");
        pltext(mark.c_str(), static_cast<int>(mark.size()) + 1, x1 + w / 2.0f, g.yvplo + h / 2.0f);
        setlinewidth(g.iskelwid);
    }
}

}  // namespace keb
