// PLOTXY (files against a file, sample by sample) and PLOTDY (one file
// with an error bar at every sample): both name their files by number or
// name and share the ASPECT setting.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cmdline/option_keywords.h"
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
#include "graphics/symbols.h"
#include "plot/gam.h"
#include "plot/plotcmds.h"
#include "plot/plotshared.h"
#include "plot/xyz.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"

namespace keb {

namespace {

// The options: ASPECT, PRINT with its printer name when print is given,
// file numbers and names. Errors end the loop.
void parse(std::vector<int>* files, PrintRequest* print, int* nerr) {
    while (lcmore(nerr)) {
        if (lklog("ASPECT$", 7, &cmxyz.laspect)) continue;
        if (print && lkprint(print)) continue;
        if (print && lcprinter(print)) continue;
        if (lcfile(files, nerr)) {
            // A name not in memory ends the command at once.
            if (*nerr != 0) return;
            continue;
        }
        illegaloption();
    }
}

bool filecount(const std::vector<int>& files, size_t least, size_t most, int* nerr) {
    if (files.size() >= least && files.size() <= most) return true;
    *nerr = 1505;
    setmsg("ERROR", *nerr);
    return false;
}

// The view-space type that ASPECT asks for: a height/width ratio that
// makes a unit of x and a unit of y equally long on the page (the plot
// frame takes its own share of the view space on each axis), or the full
// device area.
void aspect() {
    const CmGem& g = cmgem;
    if (cmxyz.laspect) {
        const double ratio =
            std::fabs((static_cast<double>(g.yfixhi) - g.yfixlo) / (static_cast<double>(g.xfixhi) - g.xfixlo) *
                      (static_cast<double>(g.xvpfrhi) - g.xvpfrlo) / (static_cast<double>(g.yvpfrhi) - g.yvpfrlo));
        // Windows of no extent leave the full area.
        if (ratio > 0.0 && std::isfinite(ratio)) {
            setvspacetype(0, ratio);
            return;
        }
    }
    setvspacetype(1, 0.0);
}

struct FileData {
    int n = 0;
    const float* y = nullptr;
    const float* x = nullptr;  // second component of an unevenly spaced file
    bool even = true;
    float b = 0.0f, delta = 0.0f;
};

bool load(int file, FileData* d, int* nerr) {
    int ndx1 = 0, ndx2 = 0;
    getfil(file, 1, &d->n, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return false;
    d->y = cmmem.kebmem[ndx1];
    d->even = *leven != 0;
    d->x = ndx2 > 0 && !d->even ? cmmem.kebmem[ndx2] : nullptr;
    d->b = *b;
    d->delta = *delta;
    return true;
}

void plotdy(const std::vector<int>& files, const PrintRequest& request, int* nerr) {
    CmGem& g = cmgem;
    int on = 0;
    float lo = 0.0f, hi = 0.0f, emax = 0.0f;
    for (size_t k = 1; k < files.size(); ++k) {
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(files[k], 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        getylm(&on, &lo, &hi);
        emax = std::max({emax, std::fabs(lo), std::fabs(hi)});
    }
    FileData d, e1, e2;
    if (!load(files[0], &d, nerr)) return;
    getxlmwide(&on, &g.xfixlo, &g.xfixhi);
    getylm(&on, &lo, &hi);
    if (on) {
        g.yfixlo = lo;
        g.yfixhi = hi;
    } else {
        float dlo = 0.0f, dhi = 0.0f;
        plotextremes(&dlo, &dhi);
        const float f = g.ywiden * (dhi - dlo);
        g.yfixlo = dlo - f - emax;
        g.yfixhi = dhi + f + emax;
    }
    g.xfixed = g.yfixed = 1;
    if (!load(files[1], &e1, nerr)) return;
    const bool asymmetric = files.size() == 3;
    if (asymmetric && !load(files[2], &e2, nerr)) return;
    const int n = asymmetric ? std::min({d.n, e1.n, e2.n}) : std::min(d.n, e1.n);

    const int autoframe = g.autoframe;
    aspect();
    beginoverlay(request, nerr);
    if (*nerr != 0) return;
    g.lineon = g.symon = 1;
    const int symbol = g.isymcur;
    g.isymcur = 1;
    setsymbolnum(1);
    for (int i = 0; i < n; ++i) {
        // A bar's time in double, given to the curve as the start of an
        // even spacing of no step: a time of a long file in single
        // precision lies samples away from the sample's.
        const double x = d.even ? sampletime(d.b, i, d.delta) : (d.x ? d.x[i] : 0.0);
        const float y = d.y[i];
        const float bx[3] = {};
        float by[3] = {asymmetric ? y + e1.y[i] : y - e1.y[i], y, asymmetric ? y + e2.y[i] : y + e1.y[i]};
        g.xeven = 1;
        g.xeven0 = x;
        g.xevenstep = 0.0;
        pldta(bx, by, 3, 1, 1, nerr);
        if (*nerr != 0) return;
    }
    g.xeven = 0;
    g.isymcur = symbol;
    setsymbolnum(symbol);
    endoverlay(autoframe, nerr);
}

void plotxy(const std::vector<int>& files, int* nerr) {
    CmGem& g = cmgem;
    int on = 0, nlen = 0, ndx1 = 0, ndx2 = 0;
    float lo = 0.0f, hi = 0.0f;
    getxlmwide(&on, &g.xfixlo, &g.xfixhi);
    if (!on) {
        getfil(files[0], 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        float dlo = 0.0f, dhi = 0.0f;
        plotextremes(&dlo, &dhi);
        const float f = g.xwiden * (dhi - dlo);
        g.xfixlo = dlo - f;
        g.xfixhi = dhi + f;
    }
    float y1 = 3.40282e+38f, y2 = -3.40282e+38f;
    for (size_t k = 1; k < files.size(); ++k) {
        getfil(files[k], 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        getylm(&on, &lo, &hi);
        y1 = std::min(y1, lo);
        y2 = std::max(y2, hi);
    }
    const float f = g.ywiden * (y2 - y1);
    g.yfixlo = y1 - f;
    g.yfixhi = y2 + f;
    g.xfixed = g.yfixed = 1;

    const int autoframe = g.autoframe;
    aspect();
    beginoverlay(PrintRequest{}, nerr);
    if (*nerr != 0) return;

    Legend legend;
    std::vector<std::string> entries;
    static const std::string vs = "vs. ";
    if (cmgam.lfidshow) {
        legend = legendlayout(static_cast<int>(files.size()), 0.0f, 0.0f);
        const float wv = textwidth(vs);
        float wmax = 0.0f;
        for (int file : files) {
            getfil(file, 0, &nlen, &ndx1, &ndx2, nerr);
            if (*nerr != 0) return;
            entries.push_back(legendentry(file, false));
            wmax = std::max(wmax, textwidth(entries.back()));
        }
        legend = legendlayout(static_cast<int>(files.size()), wmax, wv);
    }
    FileData x;
    if (!load(files[0], &x, nerr)) return;
    g.xeven = 0;
    for (size_t k = 1; k < files.size(); ++k) {
        FileData y;
        if (!load(files[k], &y, nerr)) return;
        if (cmgam.lfidshow) legendline(&legend, entries[k]);
        pldta(x.y, y.y, std::min(x.n, y.n), 1, 1, nerr);
        if (*nerr != 0) return;
    }
    if (cmgam.lfidshow) {
        settextjust("LEFT", "BOTTOM");
        move(legend.x, legend.y);
        text(entries[0].c_str(), static_cast<int>(entries[0].size()), static_cast<int>(entries[0].size()));
        move(legend.x - legend.keywidth, legend.y);
        text(vs.c_str(), static_cast<int>(vs.size()), static_cast<int>(vs.size()));
        legend.y -= legend.h;
        cmgam.yfidpos = legend.y;
        g.txhcur = g.txdef;
        g.txwcur = g.txratio * g.txdef;
        settextsize(g.txwcur, g.txhcur);
    }
    endoverlay(autoframe, nerr);
}

// The command's frame between saving and restoring the environment.
template <typename Plot>
void framed(Plot plot, int* nerr) {
    begindefaultdevice(nerr);
    if (*nerr != 0) return;
    plsave();
    plot();
    plrest();
    settextjust("LEFT", "BOTTOM");
}

}  // namespace

void xplotdy(int* nerr) {
    *nerr = 0;
    std::vector<int> files;
    PrintRequest request;
    parse(&files, &request, nerr);
    if (*nerr != 0 || !filecount(files, 2, 3, nerr)) return;
    vflist(nerr);
    if (*nerr != 0) return;
    framed([&] { plotdy(files, request, nerr); }, nerr);
}

void xplotxy(int* nerr) {
    *nerr = 0;
    std::vector<int> files;
    parse(&files, nullptr, nerr);
    if (*nerr != 0 || !filecount(files, 2, files.size() + 2, nerr)) return;
    vflist(nerr);
    if (*nerr != 0) return;
    framed([&] { plotxy(files, nerr); }, nerr);
}

}  // namespace keb
