// The overlays of a record-section frame: the velocity rose, the line of
// velocity model 2 and the travel-time curves with their labels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/recordsection.h"
#include "analysis/sss.h"
#include "analysis/traveltime.h"
#include "analysis/velocitymodel.h"
#include "graphics/curve.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gtm.h"
#include "graphics/pl2d.h"
#include "graphics/plframe.h"
#include "runtime/blockmem.h"
#include "runtime/fixedtext.h"

namespace keb {

namespace {

void textsizedefault() {
    // The product of default height and ratio is the character width; velocityrose and curves
    // offset their labels by the same product.
    const CmGem& g = cmgem;
    settextsize(g.txdef * g.txratio, g.txdef);
}

void velocityrose(const RsFrame& fr) {
    const CmSss& c = cmsss;
    const double s = fr.margin;
    double x0 = 0.0, y0 = 0.0;
    // The anchor keeps rays of length s, in whichever direction they point, 0.2 s inside the
    // frame's upper or lower edge; horizontally they run from 0.2 s to 1.2 s off the chosen side.
    // An unlisted location falls to the lower right.
    switch (c.ivroseloc) {
        case 2: x0 = fr.xl + 0.2 * s, y0 = fr.yh - 1.2 * s; break;
        case 4: x0 = fr.xl + 0.2 * s, y0 = fr.yl + 1.2 * s; break;
        case 1: x0 = fr.xh - 1.2 * s, y0 = fr.yh - 1.2 * s; break;
        default: x0 = fr.xh - 1.2 * s, y0 = fr.yl + 1.2 * s; break;
    }
    line(x0, y0 - 0.5 * s, x0, y0 + 0.5 * s);
    textsizedefault();
    const double cw = cmgem.txdef * cmgem.txratio;
    const double sx = fr.sx, sy = fr.sy, rho = sy / sx;
    const bool model = Lvm[1] != 0;
    // With model 1 on, the five rays bracket its velocity: Vapp 5.6 gives 3, 4, 5, 6 and 7. With
    // it off they are 1, 3, 5, 7 and 9.
    double v = model ? std::trunc(Vapp[1]) - 2.0 : 1.0;
    const double step = model ? 1.0 : 2.0;
    for (int i = 0; i < 5; ++i, v += step) {
        double theta = 0.0;
        // Portrait has time across and distance up, so a ray's slope grows with v; landscape swaps
        // the axes and the slope follows 1/v. With model 1 on, the slope is measured from that
        // model's own, so a ray at exactly Vapp would lie flat and slower ones tilt down in
        // landscape but up in portrait.
        if (fr.portrait) theta = model ? std::atan((Vapp[1] - v) * rho) : std::atan(sy / (sx / v));
        else theta = model ? std::atan((1.0 / Vapp[1] - 1.0 / v) * rho) : std::atan(sy / (sx * v));
        const double x1 = x0 + s * std::cos(theta), y1 = y0 + s * std::sin(theta);
        line(x0, y0, x1, y1);
        char label[16];
        // The number is padded to nine characters to match the length passed to pltext.
        std::snprintf(label, sizeof label, "%-9d", static_cast<int>(v));
        pltext(label, 9, static_cast<float>(x1 + cw), static_cast<float>(y1));
    }
}

// Time in seconds of model m at x kilometres: a straight line for the refracted type, a hyperbola
// for the rest. With T0 6 and Vapp 5.6, x = 56 gives 16 s refracted and sqrt(36 + 100), about
// 11.66 s, otherwise.
double modeltime(int m, double x) {
    if (Ivm[m] == cmsss.ivmrefr) return T0vm[m] + x / Vapp[m];
    return std::sqrt(static_cast<double>(T0vm[m]) * T0vm[m] + x * x / (static_cast<double>(Vapp[m]) * Vapp[m]));
}

// Draws n points (time, distance) in the frame's orientation with the
// current mapping, clipped to the plot area.
void drawpoints(const RsFrame& fr, const float* t, const float* d, int n, int* nerr) {
    if (fr.portrait) pldta(t, d, n, 1, 1, nerr);
    else pldta(d, t, n, 1, 1, nerr);
}

void curves(const RsFrame& fr, int* nerr) {
    CmGem& g = cmgem;
    const bool reduce = cmtt.lttred && (cmtt.ittred == 1 || cmtt.ittred == 2);
    const bool reversed = cmsss.lrsorigdef != 0;
    for (int j = 1; j <= cmtt.nttcurve; ++j) {
        const int n = Nttpt[j];
        if (n < 1) continue;
        rsmapping(fr, reversed);
        // A time of -1 marks a point without an arrival; ttint tests for the same value.
        g.nullon = 1;
        g.nullval = -1.0f;
        const bool even = Ltteven[j] && !cmtt.lttmodel;
        const float x0 = static_cast<float>(Xttfirst[j] * fr.factor), dx = static_cast<float>(Xttdel[j] * fr.factor);
        std::vector<float> dist(static_cast<size_t>(n));
        // Without a distance block the points are spaced from Xttfirst and Xttdel, even when the
        // curve is not flagged as even.
        const float* xs = Ndxttx[j] > 0 ? cmmem.kebmem[Ndxttx[j]] : nullptr;
        for (int k = 0; k < n; ++k) {
            const float km = even || xs == nullptr ? Xttfirst[j] + static_cast<float>(k) * Xttdel[j] : xs[k];
            dist[static_cast<size_t>(k)] = even || xs == nullptr ? x0 + static_cast<float>(k) * dx
                                                                 : static_cast<float>(km * fr.factor);
        }
        const float* own = cmmem.kebmem[Ndxtty[j]];
        // Reduction works on a copy, because subtracting in the stored block would reduce the
        // curve again at the next drawing.
        std::vector<float> times(own, own + n);
        if (reduce) {
            for (int k = 0; k < n; ++k) {
                // The marker must stay exactly -1 to be recognised, so it is not reduced.
                if (times[static_cast<size_t>(k)] == -1.0f) continue;
                // timeadj is given the distance in kilometres, not the scaled value held in dist.
                const float km = even || xs == nullptr ? Xttfirst[j] + static_cast<float>(k) * Xttdel[j] : xs[k];
                float r = 0.0f;
                int rerr = 0;
                timeadj(km, &r, &rerr);
                times[static_cast<size_t>(k)] -= r;
            }
        }
        if (even) {
            if (fr.portrait) g.yeven = 1, g.yeven0 = x0, g.yevenstep = dx;
            else g.xeven = 1, g.xeven0 = x0, g.xevenstep = dx;
        }
        lrsoverlay = 1;
        if (fr.portrait) pl2d(times.data(), dist.data(), n, 1, 1, nerr);
        else pl2d(dist.data(), times.data(), n, 1, 1, nerr);
        // Cleared before the error test, so a failed plot does not leave the switch on.
        lrsoverlay = 0;
        if (*nerr != 0) return;
        float dpos = 0.0f, tpos = 0.0f;
        if (ttint(dist.data(), times.data(), n, even, x0, dx, fr, &dpos, &tpos)) {
            const std::string label = curvename(j);
            textsizedefault();
            const float w = g.txdef * g.txratio;
            float x = 0.0f, y = 0.0f;
            // The label is moved along the distance axis past the curve's end; a reversed axis
            // needs the opposite sign.
            if (fr.portrait) x = tpos, y = reversed ? dpos - w : dpos + w;
            else x = reversed ? dpos - w : dpos + w / 2.0f, y = tpos;
            pltext(label.c_str(), static_cast<int>(label.size()), x, y);
        }
        // A flush failure goes to its own variable and does not stop the remaining curves.
        int ferr = 0;
        flushbuffer(&ferr);
    }
    g.nullon = 0;
    g.xeven = g.yeven = 0;
}

}  // namespace

// Finds where to label a curve: its time at the window's far distance d2, or else at the nearest
// earlier point with an arrival. Returns false, leaving dpos and tpos untouched, when there is no
// such place. The result goes through the mapping in cmgem, so rsmapping must have run for this
// frame.
bool ttint(const float* x, const float* t, int n, bool even, float x0, float dx, const RsFrame& frame,
           float* dpos, float* tpos) {
    double d = frame.d2;
    double tt = -1.0;
    long p = -1;  // 0-based point
    if (even) {
        if (dx == 0.0f || (d - x0) / dx < 0.0) return false;
        // i is the point at or before d and rho the distance left over. With x0 = 0, dx = 10 and d
        // = 35, i is 3 and rho 5, so the time lies halfway between points 3 and 4.
        const double i = std::trunc((d - x0) / dx);
        const double rho = std::fabs((d - x0) - i * dx);
        p = static_cast<long>(i);
        if (p < 0 || p >= n) return false;
        if (t[p] == -1.0f) {
            tt = -1.0;
        } else if (rho < 1e-6) {
            tt = t[p];
        } else {
            // Past the last point there is nothing to interpolate towards.
            if (p + 1 >= n) return false;
            tt = t[p] + (t[p + 1] - t[p]) / dx * rho;
        }
    } else {
        for (int k = 0; k < n && p < 0; ++k) {
            // The near-equality test also lets the last point match, which the interval test below
            // excludes. That interval test relies on ascending distances.
            if (std::fabs(x[k] - d) < 1e-6) {
                tt = t[k];
                p = k;
            } else if (k < n - 1 && x[k] <= d && d < x[k + 1]) {
                tt = t[k] == -1.0f ? -1.0 : t[k] + (t[k + 1] - t[k]) * (d - x[k]) / (x[k + 1] - x[k]);
                p = k;
            }
        }
        if (p < 0) return false;
    }
    if (tt == -1.0) {
        // The last arrival before the window's end.
        for (; p >= 0 && t[p] == -1.0f; --p) {
        }
        if (p < 0) return false;
        tt = t[p];
        // The distance moves back with the time, so the label sits on the point actually used.
        d = even ? x0 + static_cast<double>(p) * dx : x[p];
    }
    const CmGem& g = cmgem;
    if (frame.portrait) {
        *dpos = static_cast<float>(g.ywvmul * d + g.ywvadd);
        *tpos = static_cast<float>(g.xwvmul * tt + g.xwvadd);
    } else {
        *dpos = static_cast<float>(g.xwvmul * d + g.xwvadd);
        *tpos = static_cast<float>(g.ywvmul * tt + g.ywvadd);
    }
    return true;
}

void vmline(const RsFrame& fr, int* nerr) {
    *nerr = 0;
    // Model 2 is worked out before its values are read; on an error nothing is drawn.
    vmcalc(2, nerr);
    if (*nerr != 0) return;
    const CmSss& c = cmsss;
    const bool refr2 = Ivm[2] == c.ivmrefr;
    // The difference of two straight lines is straight, so two points are enough when each model
    // in use is refracted. One hyperbola among them calls for 100 points.
    const bool allrefr = Lvm[1] ? refr2 && Ivm[1] == c.ivmrefr : refr2;
    const int n = allrefr ? 2 : 100;
    const double step = (static_cast<double>(fr.d2) - fr.d1) / (n - 1);
    std::vector<float> d(static_cast<size_t>(n)), t(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double x = fr.d1 + k * step;
        // The models hold kilometres and seconds.
        const double km = x / fr.factor;
        double time = modeltime(2, km);
        // With model 1 on, the line is drawn relative to it: where both models give the same time,
        // the result is the constant Tvm(1, 1).
        if (Lvm[1]) time += Tvm(1, 1) - modeltime(1, km);
        d[static_cast<size_t>(k)] = static_cast<float>(x);
        t[static_cast<size_t>(k)] = static_cast<float>(time);
    }
    rsmapping(fr, c.lrsorigdef != 0);
    drawpoints(fr, t.data(), d.data(), n, nerr);
}

// Draws the enabled overlays in turn. A failure in the model line returns its error before the
// travel-time curves are tried.
void rsoverlays(const RsFrame& frame, int* nerr) {
    *nerr = 0;
    if (cmsss.lvrose) velocityrose(frame);
    if (Lvm[2]) {
        vmline(frame, nerr);
        if (*nerr != 0) return;
    }
    if (cmtt.lttime && cmtt.nttcurve > 0) curves(frame, nerr);
}

}  // namespace keb
