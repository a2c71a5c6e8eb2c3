// PLOT2: every data file in one frame with one pair of axes, each curve
// named in a legend when FILEID is on.
#include <algorithm>
#include <cmath>
#include <vector>

#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "graphics/curve.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gemcmd.h"
#include "graphics/pl2d.h"
#include "graphics/plframe.h"
#include "plot/gam.h"
#include "plot/plotcmds.h"
#include "plot/plotshared.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/numeric.h"

namespace keb {

namespace {

void widen(float lo, float hi, float* y1, float* y2) {
    *y1 = std::min(*y1, lo);
    *y2 = std::max(*y2, hi);
}

// The y range of the current file's samples inside a..b (x of the samples
// unshifted): the points whose x lies in the window for an unevenly spaced
// file; for an evenly spaced one the samples from the first at or after a
// to the last at or before b, (-1, 1) when none is.
void windowedrange(const float* y, const float* x, int n, double a, double bwin, float* lo, float* hi) {
    *lo = FLOATMAX;
    *hi = -FLOATMAX;
    if (!*leven) {
        for (int i = 0; i < n; ++i) {
            if (x[i] < a || x[i] > bwin || !std::isfinite(y[i])) continue;
            *lo = std::min(*lo, y[i]);
            *hi = std::max(*hi, y[i]);
        }
        return;
    }
    const double first = std::clamp((a - *b) / *delta, -1e9, 1e9);
    const double last = std::clamp((bwin - *b) / *delta, -1e9, 1e9);
    const long i1 = std::max(1L, static_cast<long>(first) + 1);
    const long i2 = std::min(static_cast<long>(n), static_cast<long>(last) + 1);
    if (i1 > n || i2 < 1 || i1 > i2) {
        *lo = -1.0f;
        *hi = 1.0f;
        return;
    }
    float mean = 0.0f;
    extrma(y + (i1 - 1), 1, static_cast<int>(i2 - i1 + 1), lo, hi, &mean);
    keepfinite(y + (i1 - 1), 1, static_cast<int>(i2 - i1 + 1), lo, hi);
}

// Offsets of every file and the common windows (x1, x2), (y1, y2); the
// times in double, so that a window of a long file keeps to its samples.
void ranges(bool xlimon, std::vector<double>* off, double* x1, double* x2, float* y1, float* y2, int* nerr) {
    const int nfiles = cmdfm.ndfl;
    off->assign(static_cast<size_t>(nfiles), 0.0);
    *x1 = FLOATMAX;
    *y1 = FLOATMAX;
    *x2 = -FLOATMAX;
    *y2 = -FLOATMAX;
    int nlen = 0, ndx1 = 0, ndx2 = 0, on = 0;
    double a = 0.0, bwin = 0.0;
    float lo = 0.0f, hi = 0.0f;
    if (!cmgam.labsp2) {
        *x1 = 0.0;
        for (int i = 1; i <= nfiles; ++i) {
            getfil(i, 0, &nlen, &ndx1, &ndx2, nerr);
            if (*nerr != 0) return;
            getxlmwide(&on, &a, &bwin);
            *x2 = std::max(*x2, bwin - a);
            (*off)[static_cast<size_t>(i - 1)] = -a;
            getylm(&on, &lo, &hi);
            widen(lo, hi, y1, y2);
        }
        return;
    }
    int ref[6] = {};
    bool haveref = false;
    for (int i = 1; i <= nfiles; ++i) {
        getfil(i, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        double o = 0.0;
        if (!haveref) {
            haveref = refdatetime(ref);
        } else if (*iftype != *irlim && *iftype != *iamph) {
            o = refoffset(ref, true);
        }
        (*off)[static_cast<size_t>(i - 1)] = o;
        getxlmwide(&on, &a, &bwin);
        *x1 = std::min(*x1, a + o);
        *x2 = std::max(*x2, bwin + o);
        int ylimon = 0;
        getylm(&ylimon, &lo, &hi);
        if (xlimon && !ylimon) {
            const float* ys = cmmem.kebmem[ndx1];
            const float* xs = ndx2 > 0 ? cmmem.kebmem[ndx2] : ys;
            windowedrange(ys, xs, nlen, a, bwin, &lo, &hi);
        }
        widen(lo, hi, y1, y2);
    }
}

void plot(const PrintRequest& request, int* nerr) {
    CmGem& g = cmgem;
    int xlimon = 0;
    double a = 0.0, bwin = 0.0;
    getxlmwide(&xlimon, &a, &bwin);
    std::vector<double> off;
    double x1, x2;
    float y1, y2;
    ranges(xlimon != 0, &off, &x1, &x2, &y1, &y2, nerr);
    if (*nerr != 0) return;
    g.xfixed = g.yfixed = 1;
    g.xfixlo = x1;
    g.xfixhi = x2;
    g.yfixlo = y1;
    g.yfixhi = y2;

    const int autoframe = g.autoframe;
    beginoverlay(request, nerr);
    if (*nerr != 0) return;

    const int nfiles = cmdfm.ndfl;
    Legend legend;
    std::vector<std::string> entries;
    if (cmgam.lfidshow) {
        // Entries formed first: their widest sets the legend's place.
        legend = legendlayout(nfiles, 0.0f, 0.0f);
        float wmax = 0.0f;
        for (int i = 1; i <= nfiles; ++i) {
            int nlen = 0, ndx1 = 0, ndx2 = 0;
            getfil(i, 0, &nlen, &ndx1, &ndx2, nerr);
            if (*nerr != 0) return;
            entries.push_back(legendentry(i, cmgam.lfilnum != 0));
            wmax = std::max(wmax, textwidth(entries.back()));
        }
        const float keywidth = g.lineincon ? 2.5f * legend.w : (g.symon ? legend.w : 0.0f);
        legend = legendlayout(nfiles, wmax, keywidth);
    }
    std::vector<float> shifted;
    for (int i = 1; i <= nfiles; ++i) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(i, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        if (*leven) {
            g.xeven = 1;
            g.xeven0 = static_cast<double>(*b) + off[static_cast<size_t>(i - 1)];
            g.xevenstep = *delta;
        } else {
            g.xeven = 0;
        }
        if (cmgam.lfidshow) legendline(&legend, entries[static_cast<size_t>(i - 1)]);
        const float* ys = cmmem.kebmem[ndx1];
        // Stored x values move by the file's offset, like its window.
        const float* xs = ndx2 > 0 && !*leven
                              ? shiftedx(cmmem.kebmem[ndx2], nlen, off[static_cast<size_t>(i - 1)], &shifted)
                              : ys;
        pldta(xs, ys, nlen, 1, 1, nerr);
        if (*nerr != 0) return;
    }
    if (cmgam.lfidshow) {
        g.txhcur = g.txdef;
        g.txwcur = g.txratio * g.txdef;
        settextsize(g.txwcur, g.txhcur);
    }
    setlinewidth(g.ithin);
    if (!cmgam.labsp2) {
        static const char mode[] = "RELATIVE MODE";
        move(cmgam.xfidpos, cmgam.yfidpos);
        text(mode, sizeof mode - 1, sizeof mode - 1);
    }
    endoverlay(autoframe, nerr);
}

}  // namespace

void xp2(int* nerr) {
    *nerr = 0;
    PrintRequest request;
    while (lcmore(nerr)) {
        if (lclog2("A$", 2, "R$", 2, &cmgam.labsp2)) continue;
        if (lkprint(&request)) continue;
        if (lcprinter(&request)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    vflist(nerr);
    if (*nerr != 0) return;
    begindefaultdevice(nerr);
    if (*nerr != 0) return;
    plsave();
    plot(request, nerr);
    plrest();
    settextjust("LEFT", "BOTTOM");
}

}  // namespace keb
