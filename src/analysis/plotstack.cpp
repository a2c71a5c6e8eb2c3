// PLOTSTACK: the files of the stack one above the other, each shifted by
// its delays and cut to the time window, with the summed stack on top of
// every page.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/plotstack.h"
#include "analysis/sss.h"
#include "analysis/stackwindows.h"
#include "analysis/sumstack.h"
#include "analysis/velocitymodel.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/header.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/pl2d.h"
#include "graphics/plaxes.h"
#include "graphics/plframe.h"
#include "plot/gam.h"
#include "plot/plotshared.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/hooks.h"
#include "runtime/messages.h"

namespace keb {

namespace {

void parse(int* nerr) {
    CmSss& c = cmsss;
    while (lcmore(nerr)) {
        if (lklog("WEIGHTS$", 8, &c.lpsweights)) {
        } else if (lklog("POLARITY$", 9, &c.lpspolarity)) {
        } else if (lklog("SUM$", 4, &c.lpssum)) {
        } else if (lckey("PERPLOT$", 8)) {
            int flag = 0, count = 0;
            if (lclog(&flag)) {
                c.lpsperplot = flag;
            } else if (optisnum(cmcom.itok)) {
                // A page holds at least one file.
                if (lcirc(1, MDFL, &count) && count >= 1) {
                    c.npsperplot = count;
                    c.lpsperplot = 1;
                }
            } else {
                cfmt("NEED AN \"ON\", AN \"OFF\", OR AN INTEGER:$", 38);
                cresp();
            }
        } else {
            illegaloption();
        }
    }
}

// The notes of a trace, one text height apart from y down.
void notes(int j, float shift, float x, float y, float ch) {
    const CmSss& c = cmsss;
    const std::string name = dflname(j);
    pltext(name.c_str(), static_cast<int>(name.size()), x, y);
    char line[64];
    if (shift != 0.0f) {
        y -= ch;
        const int n = std::snprintf(line, sizeof line, "%s%16.5g", "DLY:", static_cast<double>(shift));
        pltext(line, n, x, y);
    }
    if (c.lpsweights && Wt[j] != 1.0f) {
        y -= ch;
        const int n = std::snprintf(line, sizeof line, "%s%16.5g", "WT:", static_cast<double>(Wt[j]));
        pltext(line, n, x, y);
    }
    if (c.lpspolarity && !Lpol[j]) {
        y -= ch;
        pltext("Polarity reversed", 17, x, y);
    }
}

}  // namespace

void xplotstack(int* nerr) {
    *nerr = 0;
    parse(nerr);
    if (*nerr != 0) return;
    CmSss& c = cmsss;
    // Every file is drawn at the stack's interval, from its own entry.
    stackcomplete(nerr);
    if (*nerr != 0) return;
    if (cmdfm.ndfl >= 1 && !(c.stackdelta > 0.0f)) return stackerror(5115, nerr);
    begindefaultdevice(nerr);
    if (*nerr != 0) return;
    vflist(nerr);
    if (*nerr != 0) return;

    if (!c.ltimewin) {
        double lo = Tbegin[1], hi = Tend[1];
        for (int i = 2; i <= cmdfm.ndfl; ++i) {
            lo = std::min(lo, static_cast<double>(Tbegin[i]));
            hi = std::max(hi, static_cast<double>(Tend[i]));
        }
        const double m = 0.15 * (hi - lo);
        Twlim[1] = lo - m;
        Twlim[2] = hi + m;
        // A window of no length has nothing to show the traces on.
        if (!(Twlim[2] > Twlim[1])) Twlim[2] = Twlim[1] + 1.0;
    }
    const bool sum = c.lpssum && c.nlnsum >= 1 && c.ndxsum > 0;
    if (c.lpssum && !sum) {
        setmsg("WARNING", 5113);
        outmsg();
        clrmsg();
    }

    CmGem& g = cmgem;
    plsave();
    g.annoleft = 1;
    g.annotop = g.annobot = g.annoright = 0;
    g.tickleft = g.tickright = g.ticktop = 1;
    g.tickbot = 0;
    g.titleon = 0;

    stackmodeldelays(nerr);
    if (*nerr != 0) {
        plrest();
        return;
    }

    const int nfiles = cmdfm.ndfl;
    const int perpage = c.lpsperplot ? c.npsperplot : nfiles;
    const int pages = c.lpsperplot ? (nfiles - 1) / c.npsperplot + 1 : 1;
    const int slots = perpage + (sum ? 1 : 0);
    const float vptop = g.yvpfrhi;
    const float h = (g.yvpfrhi - g.yvpfrlo) / static_cast<float>(slots);
    int active = 0;
    getstatus("ACTIVE", &active);
    bool waiting = active && pages >= 2 && pagepromptsallowed();

    const int autoframe = g.autoframe;
    g.autoframe = 0;
    g.xfixlo = Twlim[1];
    g.xfixhi = Twlim[2];
    g.xeven = 1;
    g.xevenstep = c.stackdelta;
    g.xeven0 = Twlim[1];

    std::vector<float> trace;
    int first = 1;
    for (int page = 1; page <= pages; ++page) {
        if (autoframe) {
            beginframe(0, nerr);
            if (*nerr != 0) break;
        }
        // Ending a frame turns automatic framing on again: the slots of
        // this page go into the page's frame.
        g.autoframe = 0;
        getvspace(&g.xvsp[0], &g.xvsp[1], &g.yvsp[0], &g.yvsp[1]);
        const float ch = g.txdef, cw = g.txdef * g.txratio;
        float top = vptop;
        if (sum) {
            g.yvpfrhi = top;
            g.yvpfrlo = top - h;
            g.xfixed = 1;
            g.xfixlo = Twlim[1];
            g.xfixhi = Twlim[2];
            g.yfixed = 0;
            // The sum at the times it was formed over, which the window
            // shown may no longer start at.
            g.xeven0 = stacksumbegin();
            g.xevenstep = stacksumdelta();
            const float* s = cmmem.kebmem[c.ndxsum];
            pl2d(s, s, c.nlnsum, 1, 1, nerr);
            if (*nerr != 0) break;
            settextsize(cw, ch);
            const std::string name = fieldtext(kmsss.kstackname, sizeof kmsss.kstackname);
            pltext(name.c_str(), static_cast<int>(name.size()), g.xvplo + 3.0f * cw, top * g.yvsp[1] - ch);
            top -= h;
            g.ticktop = 0;
        }
        const int last = std::min(nfiles, first + perpage - 1);
        for (int j = first; j <= last; ++j) {
            if (j == last) g.tickbot = 1;
            g.yvpfrhi = top;
            g.yvpfrlo = top - h;
            int nlen = 0, ndx1 = 0, ndx2 = 0;
            getfil(j, 1, &nlen, &ndx1, &ndx2, nerr);
            if (*nerr != 0) break;
            const double shift = stackshift(j);
            int woff = 0, start = 0, count = 0;
            definelimits(Twlim[1], Twlim[2], *b + shift, evenendexact() + shift, *delta, &woff, &start, &count);
            count = std::max(0, std::min(count, nlen - start));
            float factor = c.lpsweights ? Wt[j] : 1.0f;
            if (c.lpspolarity && !Lpol[j]) factor = -factor;
            // The samples in memory stay as they are: the trace drawn is a
            // scaled copy.
            const float* y = cmmem.kebmem[ndx1] + start;
            trace.assign(y, y + count);
            for (float& v : trace) v *= factor;
            // The plot commands' x window when one applies, else the stack's
            // time window, which the traces share with the sum.
            double xs = 0.0, xe = 0.0;
            int xon = 0;
            getxlmwide(&xon, &xs, &xe);
            g.xfixed = 1;
            g.xfixlo = xon ? xs : Twlim[1];
            g.xfixhi = xon ? xe : Twlim[2];
            getylm(&g.yfixed, &g.yfixlo, &g.yfixhi);
            g.xeven0 = *b + shift + static_cast<double>(*delta) * start;
            g.xevenstep = c.stackdelta;
            pl2d(trace.data(), trace.data(), count, 1, 1, nerr);
            if (*nerr != 0) break;
            settextsize(cw, ch);
            notes(j, shift, g.xvplo + 3.0f * cw, top * g.yvsp[1] - ch, ch);
            g.ticktop = 0;
            top -= h;
        }
        if (*nerr != 0) break;
        g.txhcur = g.axtxsize;
        g.txwcur = g.txratio * g.axtxsize;
        settextsize(g.txwcur, g.txhcur);
        g.annobot = 1;
        xlinax();
        const char label[] = "Time (sec)  [with individual delays]";
        centxt(label, sizeof label, static_cast<int>(sizeof label) - 1, g.ilocbot, g.xlabsize);
        plhome();
        if (autoframe) {
            endframe(0, nerr);
            if (*nerr != 0) break;
        }
        g.annobot = 0;
        g.ticktop = 1;
        g.tickbot = 0;
        first = last + 1;
        if (waiting && page < pages && waitprompt(&waiting)) break;
    }
    plrest();
    g.autoframe = autoframe;
}

}  // namespace keb
