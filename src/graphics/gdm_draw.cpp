// Drawing core of the device manager: the current point, moves and draws
// clipped to the view space, the view space itself, and the line and colour
// attributes.
#include <cmath>

#include "graphics/gdm.h"
#include "graphics/gem.h"

namespace keb {

namespace {

// A non-finite point reaches no device; the next draw after one starts a
// new line (a move) instead of drawing from the last good point.
bool penlifted = false;

// Goes to the devices that are switched on and supply a move handler; the point is passed on
// unchanged, so clipping must happen before this call.
void sendmove(double x, double y) {
    for (int n = 1; n <= MGDSLOTS; ++n)
        if (Lgdon(n) && gddevice(n).move) gddevice(n).move(x, y);
}

void senddraw(double x, double y) {
    for (int n = 1; n <= MGDSLOTS; ++n)
        if (Lgdon(n) && gddevice(n).draw) gddevice(n).draw(x, y);
}

}  // namespace

// Sums one bit per violated limit: 8 above, 4 below, 2 right, 1 left. A point on an edge counts as
// inside. With limits 0..1 and 0..0.75, the point (1.2, 0.9) gets 8 + 2 = 10.
void locdp(double x, double y, const float* xlim, const float* ylim, int* code) {
    int c = 0;
    if (y > ylim[1]) c += 8;
    else if (y < ylim[0]) c += 4;
    if (x > xlim[1]) c += 2;
    else if (x < xlim[0]) c += 1;
    *code = c;
}

// Shortens the segment in place, updating ends and codes together. The result is 2 when a part
// remains to be drawn and 0 when nothing does.
void clipdp(float* x, float* y, int* codes, const float* xlim, const float* ylim, int* result) {
    // Each pass puts one end on an edge; four edges bound the passes.
    for (int pass = 0; pass < 8; ++pass) {
        if (codes[0] == 0 && codes[1] == 0) {
            *result = 2;
            return;
        }
        // A shared bit means both ends lie beyond the same edge, so no part of the segment can be
        // visible.
        if ((codes[0] & codes[1]) != 0) {
            *result = 0;
            return;
        }
        const int m = codes[0] != 0 ? 0 : 1;  // the end to move
        const int f = 1 - m;
        const float dx = x[f] - x[m], dy = y[f] - y[m];
        const int c = codes[m];
        if (c & 4) {
            // dy cannot be zero here, since the other end lacks this bit and so has a different y.
            // From (0.2, -0.5) to (0.6, 0.5) with a lower limit of 0, x becomes 0.2 + 0.5 * 0.4 /
            // 1.0 = 0.4.
            x[m] += (ylim[0] - y[m]) * dx / dy;
            y[m] = ylim[0];
        } else if (c & 8) {
            x[m] += (ylim[1] - y[m]) * dx / dy;
            y[m] = ylim[1];
        } else if (c & 1) {
            y[m] += (xlim[0] - x[m]) * dy / dx;
            x[m] = xlim[0];
        } else {
            y[m] += (xlim[1] - x[m]) * dy / dx;
            x[m] = xlim[1];
        }
        // The end now on a y edge may still be outside in x, so it needs a new code before the
        // next pass.
        locdp(x[m], y[m], xlim, ylim, &codes[m]);
    }
    *result = 0;
}

void move(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        penlifted = true;
        return;
    }
    penlifted = false;
    if (!cmgdm.lvsclp) {
        sendmove(x, y);
    } else {
        int code = 0;
        locdp(x, y, cmgdm.xvs, cmgdm.yvs, &code);
        if (code == 0) sendmove(x, y);
        cmgdm.iold = code;
    }
    // The point is kept unclipped, even when no device got it, so that the next draw clips the
    // true segment.
    cmgdm.xold = static_cast<float>(x);
    cmgdm.yold = static_cast<float>(y);
}

void draw(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        penlifted = true;
        return;
    }
    // After a gap there is no valid start for a line; this point becomes the start, and move also
    // clears the flag.
    if (penlifted) {
        move(x, y);
        return;
    }
    if (!cmgdm.lvsclp) {
        senddraw(x, y);
    } else {
        int k = 0;
        locdp(x, y, cmgdm.xvs, cmgdm.yvs, &k);
        if (cmgdm.iold == 0 && k == 0) {
            senddraw(x, y);
        } else if ((cmgdm.iold & k) == 0) {
            // At least one end is outside. clipdp works on copies, leaving the real end point for
            // the following segment.
            float xs[2] = {cmgdm.xold, static_cast<float>(x)};
            float ys[2] = {cmgdm.yold, static_cast<float>(y)};
            int codes[2] = {cmgdm.iold, k};
            int result = 0;
            clipdp(xs, ys, codes, cmgdm.xvs, cmgdm.yvs, &result);
            if (result != 0) {
                // The devices may not stand at the clipped start, because a move to a point
                // outside was not sent, so the segment needs its own move.
                sendmove(xs[0], ys[0]);
                senddraw(xs[1], ys[1]);
            }
        }
        // iold must describe the point stored in xold and yold, or the next draw would choose the
        // wrong clipping case.
        cmgdm.iold = k;
    }
    cmgdm.xold = static_cast<float>(x);
    cmgdm.yold = static_cast<float>(y);
}

// Fits the largest area of height-to-width ratio w into a device area of width 1 and height r.
// With r = 0.75 and w = 1, x runs from 0.125 to 0.875 and y from 0 to 0.75; with w = 0.5, x keeps
// its full width and y stops at 0.5.
void calvspace() {
    float r = 1.0f;
    getratio(&r);
    const float w = cmgdm.lvsful ? r : cmgdm.vsrat;
    if (w <= r) {
        cmgdm.xvs[0] = 0.0f;
        cmgdm.xvs[1] = 1.0f;
        cmgdm.yvs[0] = 0.0f;
        cmgdm.yvs[1] = w;
    } else {
        cmgdm.xvs[0] = (1.0f - r / w) * 0.5f;
        cmgdm.xvs[1] = 1.0f - cmgdm.xvs[0];
        cmgdm.yvs[0] = 0.0f;
        cmgdm.yvs[1] = r;
    }
}

// Stores the choice only; the limits in xvs and yvs follow when calvspace runs.
void setvspacetype(int full, double ratio) {
    cmgdm.lvsful = full;
    cmgdm.vsrat = static_cast<float>(ratio);
}

void getvspacetype(int* full, float* ratio) {
    *full = cmgdm.lvsful;
    *ratio = cmgdm.vsrat;
}

void getvspace(float* xmin, float* xmax, float* ymin, float* ymax) {
    *xmin = cmgdm.xvs[0];
    *xmax = cmgdm.xvs[1];
    *ymin = cmgdm.yvs[0];
    *ymax = cmgdm.yvs[1];
}

void setvspaceclip(int flag) { cmgdm.lvsclp = flag; }

void setcolor(int index) {
    // Limits the index to 0..nctmax, so the devices receive the same value that is stored.
    cmgdm.icolor = index < 0 ? 0 : (index > cmgdm.nctmax ? cmgdm.nctmax : index);
    for (int n = 1; n <= MGDSLOTS; ++n)
        if (Lgdon(n) && gddevice(n).setcolor) gddevice(n).setcolor(cmgdm.icolor);
}

void setlinestyle(int style) {
    if (style <= 0 || style == cmgdm.iline) return;
    cmgdm.iline = style;
    for (int n = 1; n <= MGDSLOTS; ++n)
        if (Lgdon(n) && gddevice(n).setlinestyle) gddevice(n).setlinestyle(&cmgdm.iline);
}

void getlinestyle(int* style) { *style = cmgdm.iline; }

void setlinewidth(int width) {
    if (!cmgem.widthon) return;
    for (int n = 1; n <= MGDSLOTS; ++n)
        if (Lgdon(n) && gddevice(n).setwidth) gddevice(n).setwidth(width);
}

// Talks to the device handlers directly: unlike draw, it neither clips to the view space nor
// changes the current point.
void drawpolyline(const float* x, const float* y, int n) {
    if (n < 1) return;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
            // A polyline with a gap goes point by point, so that the gap
            // breaks the line and nothing non-finite reaches a device.
            bool lifted = true;
            // With five points and the third not finite, a device gets move 1, draw 2, move 4,
            // draw 5.
            for (int s = 1; s <= MGDSLOTS; ++s) {
                if (!Lgdon(s)) continue;
                const GdDevice& d = gddevice(s);
                lifted = true;
                for (int j = 0; j < n; ++j) {
                    if (!std::isfinite(x[j]) || !std::isfinite(y[j])) {
                        lifted = true;
                    } else if (lifted) {
                        if (d.move) d.move(x[j], y[j]);
                        lifted = false;
                    } else if (d.draw) {
                        d.draw(x[j], y[j]);
                    }
                }
            }
            return;
        }
    for (int s = 1; s <= MGDSLOTS; ++s) {
        if (!Lgdon(s)) continue;
        const GdDevice& d = gddevice(s);
        // A device with its own polyline handler takes the arrays in one call; the others get a
        // move and n - 1 draws.
        if (d.drawpoly) {
            d.drawpoly(x, y, n);
            continue;
        }
        if (d.move) d.move(x[0], y[0]);
        if (d.draw)
            for (int i = 1; i < n; ++i) d.draw(x[i], y[i]);
    }
}

}  // namespace keb
