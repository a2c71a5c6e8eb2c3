#include "graphics/pl2d.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "graphics/curve.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "graphics/plframe.h"
#include "runtime/arrays.h"
#include "runtime/numeric.h"

namespace keb {

int lrsoverlay = 0;

namespace {

// World range of one axis from its data range: widened on a linear
// scale, logarithms (widened and rounded to decades) on a logarithmic one.
template <typename T>
void worldrange(bool logscale, bool fixed, bool widenon, float widen, bool decround, T* datlo, T* dathi, T* wldlo,
                T* wldhi) {
    if (!logscale) {
        *wldlo = *datlo;
        *wldhi = *dathi;
        if (widenon && !fixed) {
            // In double: the extremes of a range with no data in it are the
            // largest floats, whose difference a float cannot hold.
            double d = static_cast<double>(widen) * (static_cast<double>(*dathi) - *datlo);
            if (d < 1e-30) d = std::fabs(static_cast<double>(*wldlo)) * 1e-5;
            // Data near the float limit widen only up to it.
            const double top = std::numeric_limits<float>::max();
            *wldlo = static_cast<T>(std::max(*wldlo - d, -top));
            *wldhi = static_cast<T>(std::min(*wldhi + d, top));
        }
        return;
    }
    if (*dathi <= 0) *dathi = 1;
    *wldhi = std::log10(*dathi);
    if (*datlo <= 0) *datlo = std::max(static_cast<T>(cmgem.floorval * *dathi), static_cast<T>(1e-30f));
    *wldlo = std::log10(*datlo);
    if (fixed) return;
    if (widenon) {
        const T d = widen * (*wldhi - *wldlo);
        *wldlo -= d;
        *wldhi += d;
    }
    if (decround) {
        if (*wldlo < 0) *wldlo -= 0.99999f;
        if (*wldhi > 0) *wldhi += 0.99999f;
        *wldlo = std::trunc(*wldlo);
        *wldhi = std::trunc(*wldhi);
    }
}

// A range of length zero is opened upward.
template <typename T>
void open(T lo, T* hi) {
    if (lo != *hi) return;
    *hi = lo == 0 ? static_cast<T>(1e-6f) : lo + static_cast<T>(0.1f) * *hi;
}

}  // namespace

void plcalwvtrans() {
    CmGem& g = cmgem;
    g.xwvmul = (static_cast<double>(g.xvphi) - g.xvplo) / (g.xwldhi - g.xwldlo);
    g.xwvadd = g.xvphi - g.xwvmul * g.xwldhi;
    g.ywvmul = (static_cast<double>(g.yvphi) - g.yvplo) / (static_cast<double>(g.ywldhi) - g.ywldlo);
    g.ywvadd = g.yvphi - g.ywvmul * g.ywldhi;
}

void plmap(const float* x, const float* y, int n, int xstride, int ystride, int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    float mean = 0.0f;
    if (g.xfixed) {
        g.xdatlo = g.xfixlo;
        g.xdathi = g.xfixhi;
    } else if (g.xeven) {
        g.xdatlo = g.xeven0;
        g.xdathi = g.xeven0 + static_cast<double>(n - 1) * g.xevenstep;
    } else {
        float lo = 0.0f, hi = 0.0f;
        extrma(x, xstride, n, &lo, &hi, &mean);
        keepfinite(x, xstride, n, &lo, &hi);
        g.xdatlo = lo;
        g.xdathi = hi;
    }
    if (g.yfixed) {
        g.ydatlo = g.yfixlo;
        g.ydathi = g.yfixhi;
    } else if (g.yeven) {
        g.ydatlo = g.yeven0;
        g.ydathi = g.yeven0 + static_cast<float>(n - 1) * g.yevenstep;
    } else if (!g.xfixed) {
        extrma(y, ystride, n, &g.ydatlo, &g.ydathi, &mean);
        keepfinite(y, ystride, n, &g.ydatlo, &g.ydathi);
    } else if (!g.xeven) {
        // The samples whose x lies inside the fixed x range.
        float lo = FLOATMAX, hi = -FLOATMAX;
        for (int i = 0; i < n; ++i) {
            const float xv = x[static_cast<long>(i) * xstride];
            if (xv < g.xdatlo || xv > g.xdathi) continue;
            const float yv = y[static_cast<long>(i) * ystride];
            if (!std::isfinite(yv)) continue;
            lo = std::min(lo, yv);
            hi = std::max(hi, yv);
        }
        g.ydatlo = lo;
        g.ydathi = hi;
    } else {
        // A window end that is a sample's time as a float counts that
        // sample, and no other, as the sample at the end: rounding puts
        // the quotient a hair on either side of the sample's place.
        const double first = (g.xdatlo - g.xeven0) / g.xevenstep + 1e-4;
        const double last = (g.xdathi - g.xeven0) / g.xevenstep + 1e-4;
        // No interval (0 / 0) places no sample in the window.
        const bool placed = !std::isnan(first) && !std::isnan(last);
        const long i1 = placed ? std::max(1L, static_cast<long>(std::clamp(first, -1e15, 1e15)) + 1) : 1;
        const long i2 = placed ? std::min(static_cast<long>(n), static_cast<long>(std::clamp(last, -1e15, 1e15)) + 1) : 0;
        if (i1 > n || i2 < 1 || i1 > i2) {
            g.ydatlo = -1.0f;
            g.ydathi = 1.0f;
        } else {
            extrma(y + (i1 - 1) * ystride, ystride, static_cast<int>(i2 - i1 + 1), &g.ydatlo, &g.ydathi, &mean);
            keepfinite(y + (i1 - 1) * ystride, ystride, static_cast<int>(i2 - i1 + 1), &g.ydatlo, &g.ydathi);
        }
    }
    worldrange(g.ixscal == g.ilogarithm, g.xfixed, g.xwidenon, g.xwiden, g.xdecround, &g.xdatlo, &g.xdathi,
               &g.xwldlo, &g.xwldhi);
    worldrange(g.iyscal == g.ilogarithm, g.yfixed, g.ywidenon, g.ywiden, g.ydecround, &g.ydatlo, &g.ydathi,
               &g.ywldlo, &g.ywldhi);
    g.xvplo = g.xvsp[0] + g.xvpfrlo * (g.xvsp[1] - g.xvsp[0]);
    g.xvphi = g.xvsp[0] + g.xvpfrhi * (g.xvsp[1] - g.xvsp[0]);
    g.yvplo = g.yvsp[0] + g.yvpfrlo * (g.yvsp[1] - g.yvsp[0]);
    g.yvphi = g.yvsp[0] + g.yvpfrhi * (g.yvsp[1] - g.yvsp[0]);
    if (g.xaxrev) std::swap(g.xvplo, g.xvphi);
    if (g.yaxrev) std::swap(g.yvplo, g.yvphi);
    open(g.xwldlo, &g.xwldhi);
    open(g.ywldlo, &g.ywldhi);
    plcalwvtrans();
    setvport(g.xvplo, g.xvphi, g.yvplo, g.yvphi);
    setworld(g.xwldlo, g.xwldhi, g.ywldlo, g.ywldhi);
}

void plhome() {
    float w = 0.0f, h = 0.0f, r = 0.75f;
    gettextsize(&w, &h);
    getratio(&r);
    move(w, r - 2.0f * h);
}

void pl2d(const float* x, const float* y, int n, int xstride, int ystride, int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    settexttype(kmgem.ktxtype);
    settextfont(g.itxfont);
    g.txhcur = g.txdef;
    g.txwcur = g.txratio * g.txdef;
    settextsize(g.txwcur, g.txhcur);
    setlinestyle(g.isolid);
    setlinewidth(g.ithin);
    setcolor(g.iskelcol);
    if (g.autoframe) {
        // A frame that cannot begin does not stop the plot.
        int ignored = 0;
        beginframe(0, &ignored);
    }
    getvspace(&g.xvsp[0], &g.xvsp[1], &g.yvsp[0], &g.yvsp[1]);
    plmap(x, y, n, xstride, ystride, nerr);
    if (*nerr != 0) return;
    pldta(x, y, n, xstride, ystride, nerr);
    if (*nerr != 0) return;
    if (!lrsoverlay) {
        plgrid(nerr);
        if (*nerr != 0) return;
    }
    plhome();
    if (g.autoframe) endframe(0, nerr);
}

}  // namespace keb
