// PLOT1: the data files stacked in equal horizontal strips that share one
// x axis, one frame per group of PERPLOT files.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/filecheck.h"
#include "datafile/header.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gemcmd.h"
#include "graphics/pl2d.h"
#include "graphics/plaxes.h"
#include "graphics/plframe.h"
#include "plot/gam.h"
#include "plot/plotcmds.h"
#include "plot/plotshared.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"

namespace keb {

namespace {

// Options may come in any order and number; each pass takes one and starts over. PERPLOT and
// RELATIVE/ABSOLUTE go into cmgam, which outlives the call, so a later call without them finds the
// last choice, while the print request belongs to this call.
void parse(PrintRequest* request, int* nerr) {
    while (lcmore(nerr)) {
        if (lckey("PERPLOT$", 8)) {
            lcperplot(&cmgam.lp1perpl, &cmgam.np1perpl);
            continue;
        }
        if (lclog2("RELATIVE$", 9, "ABSOLUTE$", 9, &cmgam.lp1rel)) continue;
        if (lkprint(request)) continue;
        if (lcprinter(request)) continue;
        illegaloption();
    }
}

// The frame's files first..last: their time offsets and the common x
// window (x1, x2), all in double: a window of a long file in single
// precision starts and stops away from its samples.
void offsets(int first, int last, std::vector<double>* off, double* x1, double* x2, int* nerr) {
    int nlen = 0, ndx1 = 0, ndx2 = 0, on = 0;
    getfil(first, 0, &nlen, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;
    getxlmwide(&on, x1, x2);
    off->assign(static_cast<size_t>(last - first + 1), 0.0);
    int ref[6] = {};
    bool refok = false;
    // Relative mode starts each file's window at 0 and the frame spans the longest one. Windows
    // 10..40 and 5..50 give offsets -10 and -5, x1 = 0 and x2 = max(30, 45) = 45.
    if (cmgam.lp1rel) {
        *x2 -= *x1;
        (*off)[0] = -*x1;
        *x1 = 0.0;
    } else {
        // The reference date must be taken here, while the frame's first file is still the current
        // one; the loop below makes other files current. That first file keeps offset 0.
        refok = refdatetime(ref);
    }
    for (int j = first + 1; j <= last; ++j) {
        getfil(j, 0, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        double a = 0.0, b = 0.0;
        getxlmwide(&on, &a, &b);
        double& o = (*off)[static_cast<size_t>(j - first)];
        if (cmgam.lp1rel) {
            *x2 = std::max(*x2, b - a);
            o = -a;
        } else {
            // Absolute mode moves the window by the file's offset and takes the union. With a
            // first window 0..100, a second of 20..90 and offset 30 becomes 50..120, so the frame
            // runs 0..120.
            o = refoffset(ref, refok);
            *x1 = std::min(*x1, a + o);
            *x2 = std::max(*x2, b + o);
        }
    }
}

// The strips of one frame, top to bottom; dy the strip height.
void strips(int first, int last, const std::vector<double>& off, float dy, int* nerr) {
    CmGem& g = cmgem;
    std::vector<float> shifted;
    for (int j = first; j <= last; ++j) {
        const double o = off[static_cast<size_t>(j - first)];
        g.yvpfrlo = g.yvpfrhi - dy;
        int nlen = 0, ndx1 = 0, ndx2 = 0;
        getfil(j, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        if (*leven) {
            // The x values come from start and step here, so the ys passed below as xs only fills
            // the argument.
            g.xeven = 1;
            g.xevenstep = *delta;
            g.xeven0 = static_cast<double>(*b) + o;
        } else {
            // Stored x values move by the file's offset like its window
            // and its pick marks.
            g.xeven = 0;
        }
        getylm(&g.yfixed, &g.yfixlo, &g.yfixhi);
        const float* ys = cmmem.kebmem[ndx1];
        const float* xs = ndx2 > 0 && !*leven ? shiftedx(cmmem.kebmem[ndx2], nlen, o, &shifted) : ys;
        pl2d(xs, ys, nlen, 1, 1, nerr);
        if (*nerr != 0) return;
        // Picks get the same offset as the curve, otherwise they would drift off their samples.
        disppk(o);
        dispid(cmgam.lfilnum, j);
        if (cmgam.lp1rel && cmgam.lfidshow) {
            const float h = g.txdef;
            settextsize(h * g.txratio, h);
            settextangle(g.horzangle);
            char line[32];
            // In relative mode o is minus the window start, so the sign is turned back: a window
            // starting at 12.5 shows 1.250e+01.
            const int len = std::snprintf(line, sizeof line, "OFFSET: %10.3e", -o);
            move(cmgam.xfidpos, cmgam.yfidpos);
            text(line, len, len);
            cmgam.yfidpos -= h;
        }
        // The bottom of this strip is the top of the next, so the strips walk down the frame
        // without gaps.
        g.yvpfrhi = g.yvpfrlo;
    }
}

}  // namespace

void xp1(int* nerr) {
    *nerr = 0;
    PrintRequest request;
    parse(&request, nerr);
    if (*nerr != 0) return;
    if (!timeplotready(nerr)) return;

    CmGem& g = cmgem;
    // From here on errors leave the loop by break, not return, so that plrest and the resets after
    // it run.
    plsave();
    const int titleon = g.titleon, xlabon = g.xlabon, ylabon = g.ylabon, xgridon = g.xgridon;
    const int annobot = g.annobot, tickbot = g.tickbot, ticktop = g.ticktop;
    const float yvpmax = g.yvpfrhi;
    const int autoframe = g.autoframe;
    g.titleon = g.xlabon = g.ylabon = g.xgridon = 0;
    g.annobot = g.tickbot = 0;

    const int nfiles = cmdfm.ndfl;
    const int k = cmgam.lp1perpl ? cmgam.np1perpl : nfiles;
    // Rounds up: 7 files with k = 3 give 6 / 3 + 1 = 3 frames, the last holding one file.
    const int nframes = (nfiles - 1) / k + 1;
    // The height follows k, not the files present, so a short last frame keeps strips of the same
    // height and leaves its lower part empty.
    const float dy = (g.yvpfrhi - g.yvpfrlo) / static_cast<float>(k);
    bool waiting = waitbetweenframes();

    for (int frame = 1; frame <= nframes && *nerr == 0; ++frame) {
        const int first = (frame - 1) * k + 1;
        const int last = std::min(nfiles, first + k - 1);
        g.autoframe = 0;
        if (frame == nframes && !lwaitlast) waiting = false;
        std::vector<double> off;
        double x1 = 0.0, x2 = 0.0;
        offsets(first, last, &off, &x1, &x2, nerr);
        if (*nerr != 0) break;
        g.xfixed = 1;
        g.xfixlo = x1;
        g.xfixhi = x2;
        if (autoframe) {
            setprinter(request);
            beginframe(request.print, nerr);
            if (*nerr != 0) break;
        }
        getvspace(&g.xvsp[0], &g.xvsp[1], &g.yvsp[0], &g.yvsp[1]);
        // Text is at most an eighth of a strip's equal share of the view height: a height of 0.75
        // with k = 10 caps it at 0.009375.
        const float t = std::min(g.txdef, (g.yvsp[1] - g.yvsp[0]) / static_cast<float>(k * 8));
        g.txdef = g.axtxsize = t;
        fidtxsize = pktxsize = t;

        ylabelsinside(true);
        strips(first, last, off, dy, nerr);
        // Switched back before the error check, so a failed strip does not leave it on.
        ylabelsinside(false);
        if (*nerr != 0) break;

        // The frame: one x axis under the last strip, labels and title
        // about the whole stack.
        g.annobot = annobot;
        g.tickbot = tickbot;
        g.ticktop = ticktop;
        g.xgridon = xgridon;
        // The top edge goes back to that of the whole stack: view space 0..0.75 and yvpmax 0.9
        // give 0.675.
        g.yvphi = g.yvsp[0] + yvpmax * (g.yvsp[1] - g.yvsp[0]);
        g.txhcur = g.axtxsize;
        g.txwcur = g.txratio * g.axtxsize;
        settextsize(g.txwcur, g.txhcur);
        if (g.ixscal == g.ilogarithm) xlogax();
        else xlinax();
        if (xlabon) centxt(kmgem.kxlab, MTITLE, g.nxlab, g.ixlabloc, g.xlabsize);
        if (ylabon) centxt(kmgem.kylab, MTITLE, g.nylab, g.iylabloc, g.ylabsize);
        if (titleon) centxt(kmgem.ktitle, MTITLE, g.ntitle, g.ititleloc, g.titlesize);
        plhome();
        if (autoframe) {
            endframe(0, nerr);
            if (*nerr != 0) break;
        }
        g.tickbot = g.annobot = 0;
        // strips() has lowered this edge step by step; the next frame must start at the top again.
        g.yvpfrhi = yvpmax;
        if (waiting && waitprompt(&waiting)) break;
    }

    plrest();
    // Has to follow plrest, because until then txdef still holds the size reduced for the strips.
    fidtxsize = pktxsize = g.axtxsize = g.txdef;
    g.annobot = annobot;
    g.tickbot = tickbot;
    g.autoframe = autoframe;
    g.yvpfrhi = yvpmax;
}

}  // namespace keb
