// PLOTPM: particle motion of the files in pairs (1, 2), (3, 4) ..., the
// first of a pair up, the second across, in a square frame with equal
// scales on both axes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/hdrformat.h"
#include "datafile/header.h"
#include "graphics/axes.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gemcmd.h"
#include "graphics/gtm.h"
#include "graphics/pl2d.h"
#include "plot/gam.h"
#include "plot/plotcmds.h"
#include "plot/plotshared.h"
#include "runtime/arrays.h"
#include "runtime/blockmem.h"
#include "runtime/convert.h"

namespace keb {

namespace {

// The part of one file that is drawn: samples k + 1 .. k + n (1-based),
// between the times start and stop (in double: the times of a long file
// in single precision lie samples apart), and their range.
struct Part {
    double start = 0.0, stop = 0.0;
    int k = 0, n = 0;
    float lo = 0.0f, hi = 0.0f;
    const float* y = nullptr;
};

// The current file inside the window (ws, we) when XLIM is on; n is the
// count to use (the first file's count, cut to what this file holds).
void window(bool xlimon, double ws, double we, int length, const float* y, int n, Part* p) {
    p->y = y;
    if (!xlimon) {
        p->start = *b;
        p->stop = evenendexact();
        p->k = 0;
        p->n = std::min(n, length);
        plotextremes(&p->lo, &p->hi);
        return;
    }
    p->start = std::max(ws, static_cast<double>(*b));
    p->stop = std::min(we, evenendexact());
    // The first sample at or after the start. A start on a sample's time
    // counts that sample though the quotient rounds a hair beside it (at
    // 1e9 s a double holds the time to a ten-thousandth of a 100 Hz
    // sample).
    p->k = clampcount(std::ceil((p->start - *b) / *delta - 1e-4), 0);
    p->n = std::max(0, std::min(n, length - p->k));
    if (p->n > 0) {
        float mean = 0.0f;
        extrma(y + p->k, 1, p->n, &p->lo, &p->hi, &mean);
        keepfinite(y + p->k, 1, p->n, &p->lo, &p->hi);
    } else {
        plotextremes(&p->lo, &p->hi);
    }
}

// The axis label: the label text when that label is on, else the current
// file's station and component, blank when undefined.
std::string axislabel(int on, const char* label) {
    if (on) return label;
    char text[MFIDLINE];
    lgahdr("KSTCMP", 6, text, sizeof text);
    std::string s(text);
    s.erase(s.find_last_not_of(' ') + 1);
    return s == "UNDEFINED" ? "" : s;
}

// The time with every digit it holds (at least six).
std::string timetext(const char* name, double t) {
    return name + heldgtext(t, 0, 6);
}

void pair(int i, const PrintRequest& request, int autoframe, int* nerr) {
    CmGem& g = cmgem;
    int nlen = 0, ndx1 = 0, ndx2 = 0, on = 0;
    getfil(i, 1, &nlen, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;
    double ws = 0.0, we = 0.0;
    getxlmwide(&on, &ws, &we);
    const bool xlimon = on != 0;
    Part up;
    int n = nlen;
    if (xlimon)
        n = clampcount((std::min(we, evenendexact()) - std::max(ws, static_cast<double>(*b))) / *delta + 1e-4);
    window(xlimon, ws, we, nlen, cmmem.kebmem[ndx1], std::max(n, 0), &up);
    const std::string vlabel = axislabel(g.ylabon, kmgem.kylab);

    getfil(i + 1, 1, &nlen, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;
    Part across;
    window(xlimon, ws, we, nlen, cmmem.kebmem[ndx1], up.n, &across);
    const int npts = across.n;
    // A first file shorter than the second draws fewer of the second's
    // samples than it holds: STOP is the time of the last one drawn.
    const int own = xlimon ? clampcount((across.stop - across.start) / *delta) : nlen;
    if (npts > 0 && npts < own) across.stop = *b + (across.k + npts - 1) * static_cast<double>(*delta);
    const std::string hlabel = axislabel(g.xlabon, kmgem.kxlab);
    const std::string starttext = timetext("START: ", across.start);
    const std::string stoptext = timetext("STOP:  ", across.stop);

    if (autoframe) {
        setprinter(request);
        beginframe(request.print, nerr);
        if (*nerr != 0) return;
    }
    float r = 0.75f;
    getratio(&r);
    const double side = r - 0.1;
    const double x0 = (1.0 - side) / 2.0;
    setvport(x0, 1.0 - x0, 0.05, r - 0.05);
    float lo = std::min(up.lo, across.lo), hi = std::max(up.hi, across.hi);
    if (lo == hi) {
        // A constant pair still gets a square of some extent.
        lo -= 1.0f;
        hi += 1.0f;
    }
    setworld(lo, hi, lo, hi);
    const float vx0 = static_cast<float>(x0), vx1 = static_cast<float>(1.0 - x0);
    const float vy0 = 0.05f, vy1 = r - 0.05f;
    rectangle(&vx0, &vx1, &vy0, &vy1);
    if (npts > 0) worldpolyline(across.y + across.k, up.y + up.k, npts);
    // Labels and times in the text kind GTEXT chose.
    settexttype(kmgem.ktxtype);
    xaxis("LINEAR", "BELOW", "BOTH", hlabel.c_str(), static_cast<int>(hlabel.size()));
    yaxis("LINEAR", "LEFT", "BOTH", vlabel.c_str(), static_cast<int>(vlabel.size()));

    // The times in the top left corner of the square.
    float tw = 0.0f, th = 0.0f;
    gettextsize(&tw, &th);
    settextjust("LEFT", "TOP");
    const float tx = vx0 + 0.01f;
    const float ty = vy1 - 0.01f;
    move(tx, ty);
    text(starttext.c_str(), static_cast<int>(starttext.size()), static_cast<int>(starttext.size()));
    move(tx, ty - th);
    text(stoptext.c_str(), static_cast<int>(stoptext.size()), static_cast<int>(stoptext.size()));
    if (g.titleon) {
        settextjust("CENTER", "BOTTOM");
        move((vx0 + vx1) / 2.0f, vy1 + 0.01f);
        text(kmgem.ktitle, MTITLE, std::max(0, std::min(g.ntitle, MTITLE - 1)));
    }
    plhome();
    if (autoframe) endframe(0, nerr);
}

}  // namespace

void xplotpm(int* nerr) {
    *nerr = 0;
    PrintRequest request;
    while (lcmore(nerr)) {
        if (lkprint(&request)) continue;
        if (lcprinter(&request)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    vflist(nerr);
    if (*nerr != 0) return;
    vfeven(nerr);
    if (*nerr != 0) return;
    begindefaultdevice(nerr);
    if (*nerr != 0) return;
    bool waiting = waitbetweenframes();
    const int autoframe = cmgem.autoframe;
    const int nfiles = cmdfm.ndfl;
    for (int i = 1; i + 1 <= nfiles; i += 2) {
        pair(i, request, autoframe, nerr);
        if (*nerr != 0) break;
        if (i + 3 > nfiles && !lwaitlast) waiting = false;
        if (waiting && waitprompt(&waiting)) break;
    }
    cmgem.autoframe = autoframe;
}

}  // namespace keb
