// PLOTRECORDSECTION: the files of the stack as a record section, and the
// time reduction the overlays and the cursor share.
#include "analysis/recordsection.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/sss.h"
#include "analysis/stackwindows.h"
#include "analysis/traveltime.h"
#include "analysis/velocitymodel.h"
#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "cmdline/tokeniser.h"
#include "datafile/dfm.h"
#include "datafile/hdrformat.h"
#include "datafile/header.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "graphics/pl2d.h"
#include "graphics/plaxes.h"
#include "graphics/plframe.h"
#include "plot/gam.h"
#include "plot/plotshared.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"
#include "runtime/messages.h"

namespace keb {

namespace {

// The cap on zoom depth. A new window made at level 4 replaces the one there instead of going
// deeper, so the window list holds at most five entries.
constexpr int MLEVEL = 4;  // window levels 0 .. 4

// A slot is an index into the shared memory table, and the pointer returned starts at point 0 of
// the block.
const float* block(int slot) { return cmmem.kebmem[slot]; }

// The distance of point k (0-based) of curve j in kilometres.
float curvekm(int j, int k) {
    // An evenly spaced curve needs no stored distances: with first distance 10 and step 5, point 2
    // lies at 20 km. With lttmodel on, a stored distance block takes precedence even for an even
    // curve, and the same formula is the fallback when the curve has no block.
    if (Ltteven[j] && !cmtt.lttmodel) return Xttfirst[j] + static_cast<float>(k) * Xttdel[j];
    if (Ndxttx[j] > 0) return block(Ndxttx[j])[k];
    return Xttfirst[j] + static_cast<float>(k) * Xttdel[j];
}

void badsyntax() {
    cfmt("BAD SYNTAX: see help plotrecordsection$", 39);
    cresp();
}

// REDUCED ON | OFF | VELOCITY [v] | PHASE name.
void reducedoption() {
    // ON or OFF is tried first and changes only the switch, so the kind, velocity and phase from
    // an earlier command stay in force.
    int flag = 0;
    if (lclog(&flag)) {
        cmtt.lttred = flag;
        return;
    }
    int kind = 0;
    if (!lclist(kmtt.kttredlist[0], 9, 2, &kind)) {
        badsyntax();
        return;
    }
    cmtt.lttred = 1;
    cmtt.ittred = kind;
    // The velocity is optional. Without a number after the keyword the previous ttredvel stays,
    // and the next word is left for parse to read.
    if (kind == 1) {
        float v = 0.0f;
        if (optisnum(cmcom.itok) && lcreal(&v)) cmtt.ttredvel = v;
        return;
    }
    char name[6];
    int n = 0;
    if (!lcchar(5, name, sizeof name, &n)) {
        badsyntax();
        return;
    }
    setfield(kmtt.kttredph, sizeof kmtt.kttredph, std::string(name, static_cast<size_t>(n)));
    // The last curve whose name begins with the name given; none leaves
    // reduction on but of no kind.
    cmtt.ittredph = 0;
    // Only the first n characters are compared and the loop does not stop at a match. With curves
    // P, PcP and PKP in that order, the name P selects PKP.
    for (int j = 1; j <= cmtt.nttcurve; ++j)
        if (std::string(Kttcurve(j)).compare(0, static_cast<size_t>(n), name, static_cast<size_t>(n)) == 0)
            cmtt.ittredph = j;
    // Kind 0 matches neither branch of timeadj, so the section is drawn in true time and no error
    // is raised.
    if (cmtt.ittredph == 0) cmtt.ittred = 0;
}

// XLABEL or YLABEL: ON, OFF, DEFAULT or a quoted text.
void labeloption(int* on, int* usedefault, char* text, int size) {
    // The three forms are tried in turn. ON and OFF leave the choice between default and own text
    // as it was, and when nothing matches all the settings keep their values.
    int flag = 0;
    if (lclog(&flag)) {
        *on = flag;
    } else if (lckey("DEFAULT$", 8)) {
        *on = 1;
        *usedefault = 1;
    } else {
        int n = 0;
        // One byte of the buffer is held back from the text length for the terminator.
        if (lcquot(size - 1, text, size, &n)) {
            *on = 1;
            *usedefault = 0;
        }
    }
}

void parse(PrintRequest* request, int* nerr) {
    CmSss& c = cmsss;
    // Each pass consumes one option. Most branches have an empty body because the test itself
    // stores the value when its keyword matches, so adding an option usually means adding one more
    // test to the chain.
    while (lcmore(nerr)) {
        if (lklogc("LABELS$", 7, &c.lrslabels, kmsss.krslabel, sizeof kmsss.krslabel)) {
            // The header field name is folded to upper case over the whole fixed-width buffer. The
            // cast to unsigned char is needed because toupper is undefined for negative char
            // values.
            for (char& ch : kmsss.krslabel) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        } else if (lklog("WEIGHTS$", 8, &c.lrsweights)) {
        } else if (lklog("CURSOR$", 7, &c.lrscursor)) {
        } else if (lklog("POLARITY$", 9, &c.lrspolarity)) {
        } else if (lklog("REFERENCELINE$", 14, &c.lrsrefline)) {
        } else if (lkreal("SIZE$", 5, &c.rssize)) {
        } else if (lklog("ASPECT$", 7, &c.lrsaspect)) {
        } else if (lklog2("ORIGIN$", 7, "DEFAULT$", 8, "REVERSED$", 9, &c.lrsorigdef)) {
        } else if (lklog2("ORIENT$", 7, "PORTRAIT$", 9, "LANDSCAPE$", 10, &c.lrsportrait)) {
        } else if (lckey("TTIME$", 6)) {
            int flag = 0;
            if (lclog(&flag)) cmtt.lttime = flag;
            else if (lckey("DEFAULT$", 8)) cmtt.lttime = 1;
        } else if (lckey("XLABEL$", 7)) {
            labeloption(&c.lrsxlabel, &c.lrsxldef, kmsss.krsxlabel, sizeof kmsss.krsxlabel);
        } else if (lckey("YLABEL$", 7)) {
            labeloption(&c.lrsylabel, &c.lrsyldef, kmsss.krsylabel, sizeof kmsss.krsylabel);
        } else if (lckey("REDUCED$", 8)) {
            reducedoption();
        } else if (lkprint(request)) {
        } else if (lcprinter(request)) {
        } else {
            badsyntax();
        }
    }
}

// The least and greatest plotted distance and time of the points of the
// travel-time curves that have an arrival; false when there is none.
bool curveextent(double factor, double* dlo, double* dhi, double* tlo, double* thi) {
    // The first point with an arrival seeds all four limits, so no artificial starting extreme is
    // needed. When no point qualifies the outputs are not touched, and the callers rely on the
    // zeros they set beforehand.
    bool any = false;
    for (int j = 1; j <= cmtt.nttcurve; ++j) {
        const float* t = block(Ndxtty[j]);
        for (int k = 0; k < Nttpt[j]; ++k) {
            // A time of exactly -1 marks a point with no arrival. Counting it would pull the time
            // window down to -1.
            if (t[k] == -1.0f) continue;
            const double d = curvekm(j, k) * factor;
            if (!any) {
                *dlo = *dhi = d;
                *tlo = *thi = t[k];
                any = true;
            }
            *dlo = std::min(*dlo, d);
            *dhi = std::max(*dhi, d);
            *tlo = std::min(*tlo, static_cast<double>(t[k]));
            *thi = std::max(*thi, static_cast<double>(t[k]));
        }
    }
    return any;
}

// The distance window: from the data (or the curves when memory is
// empty) with 15 % margins, WIDTH from the data, or FIXED.
void distancewindow(double factor, float* d1, float* d2) {
    const CmSss& c = cmsss;
    // FIXED limits are taken as they stand, already in plotted units, with no margin and no factor
    // applied.
    if (c.idistwin == 3) {
        *d1 = Dwlim[1];
        *d2 = Dwlim[2];
    } else {
        double lo = 0.0, hi = 0.0, tlo = 0.0, thi = 0.0;
        if (cmdfm.ndfl > 0) {
            // Dst is in kilometres, so each distance is multiplied by factor to compare in plotted
            // units. File indices start at 1.
            lo = hi = Dst[1] * factor;
            for (int i = 2; i <= cmdfm.ndfl; ++i) {
                lo = std::min(lo, Dst[i] * factor);
                hi = std::max(hi, Dst[i] * factor);
            }
        } else {
            curveextent(factor, &lo, &hi, &tlo, &thi);
        }
        // Distances from 100 to 300 give a margin of 30 and so a window from 70 to 330. With a
        // WIDTH of 150 the lower end is still 70 and the upper end becomes 220.
        const double m = 0.15 * (hi - lo);
        *d1 = static_cast<float>(lo - m);
        *d2 = c.idistwin == 1 ? static_cast<float>(hi + m) : static_cast<float>(*d1 + c.distwidth);
    }
    // A single file, or files all at one distance, give a window of no width, which would make the
    // scale in drawframe divide by zero. The negated test also catches a NaN limit.
    if (!(*d2 > *d1)) *d2 = *d1 + 1.0f;
}

void timewindow(double factor) {
    // A time window set by the user stays in Twlim unchanged. Otherwise Twlim is worked out afresh
    // from the files or, with none in memory, from the curves.
    if (cmsss.ltimewin) return;
    double lo = 0.0, hi = 0.0;
    if (cmdfm.ndfl > 0) {
        lo = Tbegin[1];
        hi = Tend[1];
        for (int i = 2; i <= cmdfm.ndfl; ++i) {
            lo = std::min(lo, static_cast<double>(Tbegin[i]));
            hi = std::max(hi, static_cast<double>(Tend[i]));
        }
    } else {
        double dlo = 0.0, dhi = 0.0;
        curveextent(factor, &dlo, &dhi, &lo, &hi);
    }
    // Times from 0 to 100 s give a window from -15 to 115. The file times used here are the
    // unshifted begin and end, without delays or reduction.
    const double m = 0.15 * (hi - lo);
    Twlim[1] = lo - m;
    Twlim[2] = hi + m;
    if (!(Twlim[2] > Twlim[1])) Twlim[2] = Twlim[1] + 1.0;
}

// The label of the current file: the value of the chosen header field,
// with the file number when the plot commands number files.
std::string tracelabel(int j) {
    // The header value comes from whichever file is current, so getfil must have run for file j
    // before this is called, as drawtrace does.
    const std::string field = fieldtext(kmsss.krslabel, sizeof kmsss.krslabel);
    char out[129];
    int err = 0;
    formhv(field.c_str(), static_cast<int>(field.size()), 3, out, sizeof out, &err);
    std::string s = fieldtext(out, sizeof out);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    // The number is the file's place in the stack: a value of ABC for the third file becomes "ABC
    // - 3".
    if (cmgam.lfilnum) {
        char line[160];
        std::snprintf(line, sizeof line, "%s - %d", s.c_str(), j);
        s = line;
    }
    return s;
}

// The frame's plot area in viewport fractions (step 5 of a frame).
void plotarea(RsFrame* fr, float hm, float vm, bool aspect) {
    CmGem& g = cmgem;
    const float x0 = g.xvsp[0], x1 = g.xvsp[1], y0 = g.yvsp[0], y1 = g.yvsp[1];
    // All four limits are fractions of the view space. With a margin of 1 and a total width of 10,
    // the plot area runs from 0.1 to 0.9 across.
    if (aspect) {
        // The view space has the proportions of the axes with their margins
        // (Hm wide, Vm high) wherever it lies on the page, so each margin is
        // the same fraction of its side and the plot area keeps the ratio
        // of the axis lengths.
        const float fh = cmsss.rsmargin / hm, fv = cmsss.rsmargin / vm;
        fr->margin = fh * (x1 - x0);
        fr->xvpfrlo = fh;
        fr->xvpfrhi = 1.0f - fh;
        fr->yvpfrlo = fv;
        fr->yvpfrhi = 1.0f - fv;
        return;
    }
    // Without ASPECT the margin is one fraction used on both sides, scaled by the total length of
    // the distance axis. The vertical limits are then divided by the top of the view space: from 0
    // to 0.75 with a margin of 0.1 they become 0.133 and 0.867.
    if (fr->portrait) {
        fr->margin = cmsss.rsmargin / vm;
        fr->xvpfrlo = x0 + fr->margin;
        fr->xvpfrhi = x1 - fr->margin;
        fr->yvpfrlo = (y0 + fr->margin) / y1;
        fr->yvpfrhi = (y1 - fr->margin) / y1;
    } else {
        fr->margin = cmsss.rsmargin / hm;
        fr->yvpfrlo = (y0 + fr->margin) / y1;
        fr->yvpfrhi = (y1 - fr->margin) / y1;
        fr->xvpfrlo = x0 + fr->margin;
        fr->xvpfrhi = x1 - fr->margin;
    }
}

// The user's axis flags and framing mode as they were before framesettings cleared them. The axes
// are drawn from these flags, and autoframe decides whether this command begins and ends frames
// itself. The last two fields are filled only with ASPECT on.
struct Saved {
    int annotop, annobot, annoright, annoleft;
    int ticktop, tickbot, tickright, tickleft;
    int autoframe;
    int vfull = 0;
    float vratio = 0.0f;
};

// One trace (step 8 of a frame). False with *nerr set when drawing ends.
void drawtrace(int j, const RsFrame& fr, float plo, float phi, double s, double w, int* nerr) {
    CmGem& g = cmgem;
    const CmSss& c = cmsss;
    // The window is in plotted units, so the distance is converted first. A trace outside it is
    // skipped before its file is fetched, and that is not an error.
    const double d = Dst[j] * fr.factor;
    if (d < fr.d1 || d > fr.d2) return;
    int nlen = 0, ndx1 = 0, ndx2 = 0;
    // This makes file j the current one. The begin time, sample interval, amplitude limits and
    // label used below all belong to the current file, so nothing may select another file in
    // between.
    getfil(j, 1, &nlen, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;
    float r = 0.0f;
    // The reduction error is kept local. A distance that the chosen phase curve does not cover
    // gives a reduction of 0, and the trace is drawn at its true time instead of ending the plot.
    int rerr = 0;
    timeadj(Dst[j], &r, &rerr);
    // The shift adds a delay in seconds, a delay counted in steps of stackdelta and, with the
    // first velocity model on, the model's delay. Delays of 0.5 s, 3 steps of 0.01 s and 0.2 s
    // give 0.73 s.
    const double shift = static_cast<double>(Dlyt[j]) + static_cast<double>(Dlyn[j]) * c.stackdelta +
                         (Lvm[1] ? Dlyvm[j] : 0.0f);
    int woff = 0, start = 0, count = 0;
    // The limits are found on the shifted and reduced time scale, the one the window is expressed
    // in. The same shift and reduction must go into the start time below, or the samples chosen
    // would not match where they are drawn.
    definelimits(fr.t1, fr.t2, *b + shift - r, evenendexact() + shift - r, *delta, &woff, &start, &count);
    // The count is cut so that start plus count cannot run past the end of the file's data. It may
    // become zero or negative, which the drawing step handles.
    count = std::min(count, nlen - start);
    const float gain = c.lrsweights ? Wt[j] : 1.0f;
    bool normal = true;
    // Reversed polarity and a reversed distance axis each flip the direction of positive
    // amplitude, so together they cancel.
    if (c.lrspolarity && !Lpol[j]) normal = !normal;
    if (c.lrsorigdef) normal = !normal;
    int on = 0;
    float a0 = 0.0f, a1 = 0.0f;
    getylm(&on, &a0, &a1);
    // The limits are widened by a ten-thousandth of their range, so that the extreme samples fall
    // just inside them and not on the edge.
    const float widen = 0.0001f * (a1 - a0);
    a0 -= widen;
    a1 += widen;
    float amax = std::max(std::fabs(a0), std::fabs(a1));
    if (amax == 0.0f) {
        // A trace of zeros has no scale of its own: a flat line at its
        // distance.
        a0 = -1.0f;
        a1 = 1.0f;
        amax = 1.0f;
    }
    // The viewport position of amplitude 0. With a plot area from 0.1 to 0.9 and a window from 0
    // to 200, s is 0.004, so distance 50 lies at 0.3, or at 0.7 when lrsorigdef is on.
    const double q = c.lrsorigdef ? phi - (d - fr.d1) * s : plo + (d - fr.d1) * s;
    // Viewport fraction per unit of amplitude. With that plot area w is 0.04, so at weight 1, size
    // 1 and a peak of 2 the scale is 0.02 and the peak reaches 0.04 from the zero line.
    const double k = gain * w * c.rssize / amax;
    // Amplitude limits and the viewport ends they map onto, lower end
    // first; an amplitude a lies at q - k a (normal) or q + k a.
    double lim[2], vp[2];
    if (normal) {
        lim[0] = a1, lim[1] = a0;
        vp[0] = q - k * a1, vp[1] = q - k * a0;
    } else {
        lim[0] = a0, lim[1] = a1;
        vp[0] = q + k * a0, vp[1] = q + k * a1;
    }
    // A negative weight or size makes k negative and puts the ends in the wrong order. Viewport
    // ends and amplitudes are swapped together so that each end keeps its amplitude.
    if (vp[0] > vp[1]) {
        std::swap(vp[0], vp[1]);
        std::swap(lim[0], lim[1]);
    }
    // The part outside the plot area is cut by moving the amplitude limit in proportion, which
    // leaves the scale unchanged. Ends of 0.08 and 0.16 for amplitudes 2 and -2, cut at 0.1, give
    // a new first limit of 1. The test for equal ends avoids a division by zero.
    if (vp[0] < plo && vp[1] != vp[0]) {
        lim[0] += (plo - vp[0]) / (vp[1] - vp[0]) * (lim[1] - lim[0]);
        vp[0] = plo;
    }
    // This uses the lower end as already cut. Both cuts lie on the same straight line, so the
    // scale still holds when a trace is cut at both ends.
    if (vp[1] > phi && vp[1] != vp[0]) {
        lim[1] = lim[0] + (phi - vp[0]) / (vp[1] - vp[0]) * (lim[1] - lim[0]);
        vp[1] = phi;
    }
    const float first = *b + shift + *delta * static_cast<float>(start) - r;
    // Amplitude goes on the distance axis with fixed limits, and time on the other axis is
    // generated from a start and a step. That is why the plotting call below can pass the samples
    // for both arrays.
    if (fr.portrait) {
        g.yfixed = 1;
        g.yfixlo = static_cast<float>(lim[0]);
        g.yfixhi = static_cast<float>(lim[1]);
        g.yvpfrlo = static_cast<float>(vp[0]);
        g.yvpfrhi = static_cast<float>(vp[1]);
        g.xeven0 = first;
        g.xevenstep = *delta;
    } else {
        g.xfixed = 1;
        g.xfixlo = static_cast<float>(lim[0]);
        g.xfixhi = static_cast<float>(lim[1]);
        g.xvpfrlo = static_cast<float>(vp[0]);
        g.xvpfrhi = static_cast<float>(vp[1]);
        g.yeven0 = first;
        g.yevenstep = *delta;
    }
    const float* y = cmmem.kebmem[ndx1] + start;
    // With no samples in the window only the mapping is set. The picks, label and zero line below
    // read that mapping and would otherwise use the one left by the previous trace.
    if (count >= 1) pl2d(y, y, count, 1, 1, nerr);
    else plmap(y, y, 0, 1, 1, nerr);
    if (*nerr != 0) return;

    // The picks move with the trace.
    if (fr.portrait) disppk(shift - r);
    else disppkLandscape(shift - r);

    // A small trace size shrinks the label with it, but a large one never takes it above the
    // default: size 0.5 gives half height, size 2 the normal height.
    const float ch = g.txdef * std::min(c.rssize, 1.0f), cw = ch * g.txratio;
    if (c.lrslabels) {
        settextsize(cw, ch);
        settextjust("LEFT", "BOTTOM");
        const std::string label = tracelabel(j);
        if (fr.portrait) {
            settextangle(g.horzangle);
            pltext(label.c_str(), static_cast<int>(label.size()), g.xvsp[1] * fr.xvpfrhi + cw,
                   (g.yvplo + g.yvphi) / 2.0f);
            const float ym = (g.yvplo + g.yvphi) / 2.0f;
            line(fr.xl - cw, ym, fr.xl, ym);
            line(fr.xh, ym, fr.xh + cw, ym);
        } else {
            // The zero-line fraction is converted to view space here, so label and ticks stand at
            // the trace's own distance even when the trace is lopsided. In portrait they stand at
            // the middle of its amplitude range instead.
            const float qv = g.xvsp[0] + static_cast<float>(q) * (g.xvsp[1] - g.xvsp[0]);
            settextangle(g.vertangle);
            pltext(label.c_str(), static_cast<int>(label.size()), qv + 0.5f * ch, g.yvsp[1] * fr.yvpfrhi + cw);
            settextangle(g.horzangle);
            line(qv, fr.yl - cw, qv, fr.yl);
            line(qv, fr.yh, qv, fr.yh + cw);
        }
    }
    if (c.lrsrefline) {
        // The zero line of the trace, where amplitude 0 lies.
        setlinestyle(g.idotted);
        if (fr.portrait) {
            // World value 0 maps to the additive term of the mapping, so that term is the zero
            // line. It can fall outside the plot area for a trace whose amplitudes do not include
            // zero, and is then left out.
            const float y0 = g.ywvadd;
            if (y0 >= fr.yl && y0 <= fr.yh) line(fr.xl, y0, fr.xh, y0);
        } else {
            const float x0 = g.xwvadd;
            if (x0 >= fr.xl && x0 <= fr.xh) line(x0, fr.yl, x0, fr.yh);
        }
        // Back to solid, or whatever is drawn next would come out dotted.
        setlinestyle(g.isolid);
    }
}

// The two axes and their labels (steps 9 and 10 of a frame).
void drawaxes(RsFrame* fr, const Saved& sv) {
    CmGem& g = cmgem;
    const CmSss& c = cmsss;
    if (c.lrslabels) {
        g.txhcur = g.txdef;
        g.txwcur = g.txratio * g.txdef;
        settextsize(g.txwcur, g.txhcur);
        settextangle(g.horzangle);
        settextjust("LEFT", "BOTTOM");
    }
    g.txhcur = g.axtxsize;
    g.txwcur = g.txratio * g.axtxsize;
    settextsize(g.txwcur, g.txhcur);
    // The last trace left its own narrow viewport behind, so the full plot area is put back before
    // the axes are mapped.
    g.xvpfrlo = fr->xvpfrlo;
    g.xvpfrhi = fr->xvpfrhi;
    g.yvpfrlo = fr->yvpfrlo;
    g.yvpfrhi = fr->yvpfrhi;
    g.xeven = g.yeven = 0;
    int err = 0;
    if (fr->portrait) {
        g.yfixed = 1, g.yfixlo = fr->d1, g.yfixhi = fr->d2;
        g.xfixed = 1, g.xfixlo = fr->t1, g.xfixhi = fr->t2;
        g.annoleft = sv.annoleft, g.tickleft = sv.tickleft, g.tickright = sv.tickright;
        // The trace labels stand along this side, so axis numbers there are suppressed while
        // labels are on.
        g.annoright = c.lrslabels ? 0 : sv.annoright;
        // Reversal applies to the distance axis alone. It is set for one mapping and cleared for a
        // second one before the time axis is drawn.
        g.yaxrev = c.lrsorigdef;
        plmap(nullptr, nullptr, 0, 1, 1, &err);
        ylinax();
        g.yaxrev = 0;
        plmap(nullptr, nullptr, 0, 1, 1, &err);
        g.annobot = sv.annobot, g.tickbot = sv.tickbot, g.annotop = sv.annotop, g.ticktop = sv.ticktop;
        xlinax();
    } else {
        g.xfixed = 1, g.xfixlo = fr->d1, g.xfixhi = fr->d2;
        g.yfixed = 1, g.yfixlo = fr->t1, g.yfixhi = fr->t2;
        g.annobot = sv.annobot, g.tickbot = sv.tickbot, g.ticktop = sv.ticktop;
        g.annotop = c.lrslabels ? 0 : sv.annotop;
        g.xaxrev = c.lrsorigdef;
        plmap(nullptr, nullptr, 0, 1, 1, &err);
        xlinax();
        g.xaxrev = 0;
        plmap(nullptr, nullptr, 0, 1, 1, &err);
        g.annoleft = sv.annoleft, g.tickleft = sv.tickleft, g.annoright = sv.annoright, g.tickright = sv.tickright;
        ylinax();
    }
    // These slopes come from the second, unreversed mapping, whatever the direction of the
    // distance axis.
    fr->sx = g.xwvmul;
    fr->sy = g.ywvmul;

    // The X label always names distance and the Y label time, so the sides they are centred on
    // change with the orientation.
    const int dside = fr->portrait ? g.ilocleft : g.ilocbot;
    const int tside = fr->portrait ? g.ilocbot : g.ilocleft;
    if (c.lrsxlabel) {
        const std::string text = c.lrsxldef ? (c.idistunit == 1 ? "Distance (km)" : "Distance (degrees)")
                                            : fieldtext(kmsss.krsxlabel, sizeof kmsss.krsxlabel);
        setfield(kmgem.kxlab, MTITLE, text);
        g.nxlab = static_cast<int>(std::min<size_t>(text.size(), MTITLE - 1));
        centxt(kmgem.kxlab, MTITLE, g.nxlab, dside, g.xlabsize);
    }
    if (c.lrsylabel) {
        std::string text;
        if (c.lrsyldef) {
            // The default text also reports the state of the first velocity model, for example
            // "Time (sec)   [VM=NMO]".
            text = "Time (sec)   [VM";
            if (!Lvm[1]) text += " OFF]";
            else if (Ivm[1] == c.ivmrefr) text += "=REFR]";
            else text += "=NMO]";
        } else {
            text = fieldtext(kmsss.krsylabel, sizeof kmsss.krsylabel);
        }
        setfield(kmgem.kylab, MTITLE, text);
        g.nylab = static_cast<int>(std::min<size_t>(text.size(), MTITLE - 1));
        centxt(kmgem.kylab, MTITLE, g.nylab, tside, g.ylabsize);
    }
}

// The settings every frame starts from (step 5 of the preparation and
// step 1 of a frame).
void framesettings(const RsFrame& fr) {
    CmGem& g = cmgem;
    // Axes, titles, borders and grids are all off while traces are plotted. Each trace is a plot
    // of its own, and its axes would otherwise be drawn once per file.
    g.annotop = g.annobot = g.annoright = g.annoleft = 0;
    g.ticktop = g.tickbot = g.tickright = g.tickleft = 0;
    g.titleon = g.xlabon = g.ylabon = 0;
    g.borderon = g.xgridon = g.ygridon = 0;
    g.autoframe = 0;
    g.ixscal = g.iyscal = g.ilinear;
    g.xfixed = g.yfixed = 1;
    g.xaxrev = g.yaxrev = 0;
    g.nullon = 0;
    g.xeven = fr.portrait ? 1 : 0;
    g.yeven = fr.portrait ? 0 : 1;
    if (fr.portrait) {
        g.xfixlo = fr.t1, g.xfixhi = fr.t2;
    } else {
        g.yfixlo = fr.t1, g.yfixhi = fr.t2;
    }
}

// One frame from the window (t1, t2, d1, d2).
void drawframe(RsFrame* fr, const Saved& sv, const PrintRequest& request, int* nerr) {
    CmGem& g = cmgem;
    const CmSss& c = cmsss;
    framesettings(*fr);
    // Each axis length is either given directly or worked out from the window: 600 s at a scale of
    // 60 gives a length of 10. In the second case zooming changes the length and with it the
    // proportions under ASPECT.
    const float tlen = c.itimeaxis == 1 ? c.timeaxlen : (fr->t2 - fr->t1) / c.timeaxscale;
    const float dlen = c.idistaxis == 1 ? c.distaxlen : (fr->d2 - fr->d1) / c.distaxscale;
    const float h = fr->portrait ? tlen : dlen, v = fr->portrait ? dlen : tlen;
    const float hm = h + 2.0f * c.rsmargin, vm = v + 2.0f * c.rsmargin;
    // ASPECT: the view space takes the height-over-width ratio of the axes
    // with their margins, Vm/Hm, whichever axis is horizontal.
    if (c.lrsaspect) setvspacetype(0, vm / hm);
    // When automatic framing was off on entry, the frame belongs to whoever opened it, and the
    // section is drawn into it.
    if (sv.autoframe) {
        setprinter(request);
        beginframe(request.print, nerr);
        if (*nerr != 0) return;
        // Beginning a frame may end the last one, which turns automatic
        // framing on again: the traces go into this frame.
        g.autoframe = 0;
    }
    // The view space is read only now because both the ASPECT setting and the start of a frame
    // come before it.
    getvspace(&g.xvsp[0], &g.xvsp[1], &g.yvsp[0], &g.yvsp[1]);
    plotarea(fr, hm, vm, c.lrsaspect != 0);
    const float plo = fr->portrait ? fr->yvpfrlo : fr->xvpfrlo;
    const float phi = fr->portrait ? fr->yvpfrhi : fr->xvpfrhi;
    const double s = (phi - plo) / (static_cast<double>(fr->d2) - fr->d1);
    // A trace of weight 1 and size 1 swings at most a twentieth of the distance axis to either
    // side.
    const double w = 0.05 * (phi - plo);
    // The plot area in view-space units, for marks and overlays.
    fr->xl = g.xvsp[0] + fr->xvpfrlo * (g.xvsp[1] - g.xvsp[0]);
    fr->xh = g.xvsp[0] + fr->xvpfrhi * (g.xvsp[1] - g.xvsp[0]);
    fr->yl = g.yvsp[0] + fr->yvpfrlo * (g.yvsp[1] - g.yvsp[0]);
    fr->yh = g.yvsp[0] + fr->yvpfrhi * (g.yvsp[1] - g.yvsp[0]);

    // This must come before the trace loop, whose shifts read the velocity-model delays.
    stackmodeldelays(nerr);
    if (*nerr != 0) return;

    for (int j = 1; j <= cmdfm.ndfl; ++j) {
        // Each trace sets its own amplitude viewport; the time direction
        // is the plot area's.
        if (fr->portrait) {
            g.xvpfrlo = fr->xvpfrlo, g.xvpfrhi = fr->xvpfrhi;
        } else {
            g.yvpfrlo = fr->yvpfrlo, g.yvpfrhi = fr->yvpfrhi;
        }
        drawtrace(j, *fr, plo, phi, s, w, nerr);
        if (*nerr != 0) return;
    }
    // The axes come after the traces because they replace the mapping, and the overlays come last
    // because drawaxes also fills the slopes in the frame they receive.
    drawaxes(fr, sv);
    rsoverlays(*fr, nerr);
}

}  // namespace

// A velocity of 0 means no reduction and avoids the division. At 6 km/s, a distance of 300 km
// gives 50 s.
void velocityadj(float velocity, float /*origin*/, double distance, float* reduction, int* nerr) {
    *nerr = 0;
    *reduction = velocity != 0.0f ? static_cast<float>(distance / velocity) : 0.0f;
}

void phaseadj(int even, int n, const float* x, const float* t, float x0, float dx, float /*origin*/, double d,
              float* reduction, int* nerr) {
    *nerr = 0;
    *reduction = 0.0f;
    if (even) {
        // A distance before the first point has no time on the curve (its
        // truncated index would take one from the other side of the first).
        if (dx == 0.0f || n < 1 || (d - x0) / dx < 0.0) {
            *nerr = 1;
            return;
        }
        // With first distance 10, step 5 and a distance of 22, the index is 2 and the remainder 2,
        // so the time lies two fifths of the way from point 2 to point 3.
        const double i = std::trunc((d - x0) / dx);
        const double rho = std::fabs((d - x0) - i * dx);
        const long p = static_cast<long>(i);  // 0-based point i + 1
        if (p < 0 || p >= n) {
            *nerr = 1;
            return;
        }
        // A distance on a point takes that point's time directly. This also lets the last point be
        // used, although it has no successor to interpolate towards.
        if (rho < 1e-6) {
            *reduction = t[p];
            return;
        }
        if (p + 1 >= n) {
            *nerr = 1;
            return;
        }
        *reduction = static_cast<float>(t[p] + (t[p + 1] - t[p]) / dx * rho);
        return;
    }
    // The points are searched in order and the first match wins, so on a curve that turns back
    // over the same distances the earliest branch gives the time. An interval counts only where
    // distance increases.
    for (int k = 0; k < n; ++k) {
        if (std::fabs(x[k] - d) < 1e-6) {
            *reduction = t[k];
            return;
        }
        if (k < n - 1 && x[k] <= d && d < x[k + 1]) {
            *reduction = static_cast<float>(t[k] + (t[k + 1] - t[k]) * (d - x[k]) / (x[k + 1] - x[k]));
            return;
        }
    }
    *nerr = 1;
}

void timeadj(double km, float* reduction, int* nerr) {
    *nerr = 0;
    *reduction = 0.0f;
    // The distance must be in kilometres whatever unit is plotted, so callers holding a plotted
    // distance divide it by the frame's factor first.
    if (!cmtt.lttred) return;
    if (cmtt.ittred == 1) {
        velocityadj(cmtt.ttredvel, 0.0f, km, reduction, nerr);
    } else if (cmtt.ittred == 2) {
        const int p = cmtt.ittredph;
        // No valid phase chosen means no reduction, and this is not an error. A distance outside a
        // valid curve, by contrast, is reported through nerr.
        if (p < 1 || p > cmtt.nttcurve) return;
        const bool even = Ltteven[p] && !cmtt.lttmodel;
        const float* x = !even && Ndxttx[p] > 0 ? block(Ndxttx[p]) : nullptr;
        if (!even && x == nullptr) {
            // A curve with neither distances nor even spacing.
            *nerr = 1;
            return;
        }
        phaseadj(even, Nttpt[p], x, block(Ndxtty[p]), Xttfirst[p], Xttdel[p], 0.0f, km, reduction, nerr);
    }
}

void rsmapping(const RsFrame& fr, bool reversed) {
    CmGem& g = cmgem;
    // The viewport is reset too, so the mapping is right whatever was drawn last. With both axes
    // fixed, mapping no points at all is enough to set the scales.
    g.xvpfrlo = fr.xvpfrlo, g.xvpfrhi = fr.xvpfrhi;
    g.yvpfrlo = fr.yvpfrlo, g.yvpfrhi = fr.yvpfrhi;
    g.xfixed = g.yfixed = 1;
    g.xeven = g.yeven = 0;
    if (fr.portrait) {
        g.xfixlo = fr.t1, g.xfixhi = fr.t2;
        g.yfixlo = fr.d1, g.yfixhi = fr.d2;
        g.xaxrev = 0;
        g.yaxrev = reversed ? 1 : 0;
    } else {
        g.xfixlo = fr.d1, g.xfixhi = fr.d2;
        g.yfixlo = fr.t1, g.yfixhi = fr.t2;
        g.xaxrev = reversed ? 1 : 0;
        g.yaxrev = 0;
    }
    int err = 0;
    plmap(nullptr, nullptr, 0, 1, 1, &err);
}

void xplotrecords(int* nerr) {
    *nerr = 0;
    PrintRequest request;
    parse(&request, nerr);
    if (*nerr != 0) return;
    CmSss& c = cmsss;

    RsFrame fr;
    // Distances are held in kilometres, so this is 1 for kilometres and degrees per kilometre
    // otherwise.
    fr.factor = c.idistunit == 1 ? 1.0 : static_cast<double>(static_cast<float>(1.0 / STACKKMPERDEG));
    fr.portrait = c.lrsportrait != 0;

    stackcomplete(nerr);
    if (*nerr != 0) return;
    begindefaultdevice(nerr);
    if (*nerr != 0) return;
    // With no files in memory a section can still be drawn from the travel-time curves, but only
    // when they are switched on.
    if (cmdfm.ndfl == 0 && !cmtt.lttime) return stackerror(5102, nerr);
    // All the files without a distance are collected in one message: the first sets it and each
    // one adds its name. The command stops after the loop, before any plot setting has been
    // changed.
    for (int i = 1; i <= cmdfm.ndfl; ++i) {
        if (Dst[i] != UNDEF) continue;
        if (*nerr == 0) {
            *nerr = 5104;
            setmsg("WARNING", 5104);
        }
        apcmsg(dflname(i));
    }
    if (*nerr != 0) return;

    CmGem& g = cmgem;
    // From here on the plot settings are changed, so errors leave the loop with a break and reach
    // the restoring steps at the end.
    plsave();
    Saved sv{g.annotop, g.annobot, g.annoright, g.annoleft, g.ticktop, g.tickbot, g.tickright, g.tickleft,
             g.autoframe};
    if (c.lrsaspect) getvspacetype(&sv.vfull, &sv.vratio);

    float d1 = 0.0f, d2 = 0.0f;
    distancewindow(fr.factor, &d1, &d2);
    timewindow(fr.factor);
    std::vector<std::array<double, 4>> windows;
    // Entry 0 is the full window. Each zoom adds one entry, and going back removes one.
    windows.push_back({Twlim[1], Twlim[2], d1, d2});
    int level = 0;

    while (level >= 0) {
        const auto& win = windows[static_cast<size_t>(level)];
        fr.t1 = win[0], fr.t2 = win[1], fr.d1 = win[2], fr.d2 = win[3];
        drawframe(&fr, sv, request, nerr);
        if (*nerr != 0) break;
        if (!c.lrscursor) break;
        // Entries deeper than the current level are dropped. At level 4 the current window is
        // dropped as well, so that the next zoom takes its place.
        const int next = std::min(level + 1, MLEVEL);
        windows.resize(static_cast<size_t>(next));
        // The axes left an unreversed mapping. The cursor turns positions into distances through
        // the current mapping, so the reversal has to be put back first.
        rsmapping(fr, c.lrsorigdef != 0);
        float limits[4] = {};
        int action = 0;
        rscursor(fr, limits, &action, nerr);
        if (*nerr != 0) break;
        if (action == 1) {
            windows.push_back({limits[0], limits[1], limits[2], limits[3]});
            level = next;
        } else if (action == 0) {
            // Going back at level 0 matches none of these branches, so the loop draws the full
            // window again.
            break;
        } else if (level > 0) {
            windows.resize(static_cast<size_t>(level));
            --level;
        }
    }

    // The time window kept is that of the full view, however deep the zoom was when the loop
    // ended.
    Twlim[1] = windows[0][0];
    Twlim[2] = windows[0][1];
    if (sv.autoframe) {
        plhome();
        // The error from ending the frame is held apart and reported only if nothing failed
        // earlier, so the first error is the one returned.
        int err = 0;
        endframe(0, &err);
        if (*nerr == 0) *nerr = err;
    }
    lrsoverlay = 0;
    plrest();
    if (c.lrsaspect) setvspacetype(sv.vfull, sv.vratio);
}

}  // namespace keb
