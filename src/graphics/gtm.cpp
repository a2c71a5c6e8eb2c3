/*
 * Keeps one world rectangle, one viewport and the linear map between them in cmgtm, and draws
 * through that map. Whatever sets either rectangle ends in calwvtransform, so scale and offset
 * match the limits. worldmove and worlddraw map a point, test it against the viewport and pass
 * view-space coordinates to the device layer; the other world primitives are built on these two.
 * xlast, ylast and ilastrc carry the pen from call to call, so a worlddraw needs a worldmove
 * before it. line, rectangle and polyline take view-space coordinates and bypass the map.
 */
#include "graphics/gtm.h"

#include <cmath>
#include <cstring>

#include "graphics/gdm.h"
#include "graphics/symbols.h"
#include "runtime/heldsettings.h"

namespace keb {

CmGtm cmgtm;
KmGtm kmgtm;

namespace {
// The transformation and text state the plots set as they draw.
const NotSettings gtmstate{{settingsof(cmgtm), settingsof(kmgtm)}};
}  // namespace

namespace {

// Callers take 0 as inside the viewport, and two codes with a common bit as a segment that cannot
// cross it.
int regioncode(float vx, float vy) {
    int code = 0;
    locdp(vx, vy, cmgtm.xvp, cmgtm.yvp, &code);
    return code;
}

// Points of an arc at most: a smaller step is widened to this many.
constexpr double MSECTORSTEPS = 100000.0;

}  // namespace

void inigtm() {
    cmgtm.xwc[0] = 0.0f;
    cmgtm.xwc[1] = 1.0f;
    cmgtm.ywc[0] = 0.0f;
    cmgtm.ywc[1] = 1.0f;
    cmgtm.xvp[0] = 0.0f;
    cmgtm.xvp[1] = 1.0f;
    cmgtm.yvp[0] = 0.0f;
    cmgtm.yvp[1] = 1.0f;
    // With both rectangles 0..1 the map is the identity, so it is written directly instead of
    // through calwvtransform.
    cmgtm.xscl = 1.0f;
    cmgtm.xoff = 0.0f;
    cmgtm.yscl = 1.0f;
    cmgtm.yoff = 0.0f;
    cmgtm.xlast = cmgtm.ylast = 0.0f;
    cmgtm.ilastrc = 0;
    cmgtm.lxincfix = 0;
    cmgtm.xincval = 1.0f;
    cmgtm.lxnumfix = 0;
    cmgtm.nxnumval = 5;
    cmgtm.xlabspc = 5.0f;
    cmgtm.lyincfix = 0;
    cmgtm.yincval = 1.0f;
    cmgtm.lynumfix = 0;
    cmgtm.nynumval = 5;
    cmgtm.ylabspc = 5.0f;
    static const float fac[9] = {0.0f, 0.301f, 0.4771f, 0.6021f, 0.699f, 0.7782f, 0.8451f, 0.9031f, 0.9542f};
    std::memcpy(cmgtm.decfac, fac, sizeof fac);
    // Nine digits without a closing NUL: kdecdig cannot be read as a C string.
    std::memcpy(kmgtm.kdecdig, "123456789", 9);
    // The stroke tables, then symbol 1 selected afresh.
    inisymboltables();
    cmgtm.isymno = 0;
    setsymbolnum(1);
    cmgtm.symht = 0.01f;
    cmgtm.symdist = 0.0f;
}

// Viewport 0.1..0.9 over world 0..200 gives 0.8 / 200 = 0.004; world limits 200..0 give -0.004,
// which reverses the axis. The world limits must differ.
float worldscale(float vlo, float vhi, float wlo, float whi) {
    const float range = whi - wlo;
    // World limits near the float limit on both sides of zero are further
    // apart than a float can say: the difference is taken in double.
    if (!std::isfinite(range) && std::isfinite(wlo) && std::isfinite(whi))
        return static_cast<float>((static_cast<double>(vhi) - vlo) / (static_cast<double>(whi) - wlo));
    return (vhi - vlo) / range;
}

void calwvtransform() {
    cmgtm.xscl = worldscale(cmgtm.xvp[0], cmgtm.xvp[1], cmgtm.xwc[0], cmgtm.xwc[1]);
    // The offset is fixed at the upper limit: with scale 0.004, 0.9 - 0.004 * 200 = 0.1, where
    // world 0 lands.
    cmgtm.xoff = cmgtm.xvp[1] - cmgtm.xscl * cmgtm.xwc[1];
    cmgtm.yscl = worldscale(cmgtm.yvp[0], cmgtm.yvp[1], cmgtm.ywc[0], cmgtm.ywc[1]);
    cmgtm.yoff = cmgtm.yvp[1] - cmgtm.yscl * cmgtm.ywc[1];
}

void setworld(double xmin, double xmax, double ymin, double ymax) {
    cmgtm.xwc[0] = static_cast<float>(xmin);
    cmgtm.xwc[1] = static_cast<float>(xmax);
    cmgtm.ywc[0] = static_cast<float>(ymin);
    cmgtm.ywc[1] = static_cast<float>(ymax);
    calwvtransform();
}

// The stored pen position and its region code are not recomputed, so a worldmove must come before
// the next worlddraw.
void setvport(double xmin, double xmax, double ymin, double ymax) {
    cmgtm.xvp[0] = static_cast<float>(xmin);
    cmgtm.xvp[1] = static_cast<float>(xmax);
    cmgtm.yvp[0] = static_cast<float>(ymin);
    cmgtm.yvp[1] = static_cast<float>(ymax);
    calwvtransform();
}

void setvportratio(double ratio) {
    const float h = cmgtm.yvp[1] - cmgtm.yvp[0];
    const float w = cmgtm.xvp[1] - cmgtm.xvp[0];
    const float r = static_cast<float>(ratio);
    // The lower left corner stays and one side shrinks. From 0.8 wide by 0.6 high, ratio 0.5 cuts
    // the height to 0.4, and ratio 1.5 cuts the width to 0.4.
    if (r <= h / w) cmgtm.yvp[1] = cmgtm.yvp[0] + r * w;
    else cmgtm.xvp[1] = cmgtm.xvp[0] + h / r;
    calwvtransform();
}

void getworld(float* xmin, float* xmax, float* ymin, float* ymax) {
    *xmin = cmgtm.xwc[0];
    *xmax = cmgtm.xwc[1];
    *ymin = cmgtm.ywc[0];
    *ymax = cmgtm.ywc[1];
}

void getvport(float* xmin, float* xmax, float* ymin, float* ymax) {
    *xmin = cmgtm.xvp[0];
    *xmax = cmgtm.xvp[1];
    *ymin = cmgtm.yvp[0];
    *ymax = cmgtm.yvp[1];
}

void worldtovport(double x, double y, float* vx, float* vy) {
    *vx = static_cast<float>(cmgtm.xscl * x + cmgtm.xoff);
    *vy = static_cast<float>(cmgtm.yscl * y + cmgtm.yoff);
}

void vporttoworld(double vx, double vy, float* x, float* y) {
    *x = static_cast<float>((vx - cmgtm.xoff) / cmgtm.xscl);
    *y = static_cast<float>((vy - cmgtm.yoff) / cmgtm.yscl);
}

void worldmove(double x, double y) {
    const float vx = static_cast<float>(cmgtm.xscl * x + cmgtm.xoff);
    const float vy = static_cast<float>(cmgtm.yscl * y + cmgtm.yoff);
    const int rc = regioncode(vx, vy);
    // A point outside is not sent to the device, but it is still remembered below, so that the
    // next draw is clipped from its true start.
    if (rc == 0) move(vx, vy);
    cmgtm.xlast = vx;
    cmgtm.ylast = vy;
    cmgtm.ilastrc = rc;
}

void worlddraw(double x, double y) {
    const float vx = static_cast<float>(cmgtm.xscl * x + cmgtm.xoff);
    const float vy = static_cast<float>(cmgtm.yscl * y + cmgtm.yoff);
    const int rc = regioncode(vx, vy);
    if (!std::isfinite(vx) || !std::isfinite(vy) || !std::isfinite(cmgtm.xlast) || !std::isfinite(cmgtm.ylast)) {
        // A gap: the device layer lifts the pen.
        draw(vx, vy);
    } else if (cmgtm.ilastrc == 0 && rc == 0) {
        draw(vx, vy);
    } else if ((cmgtm.ilastrc & rc) == 0) {
        // Copies, because the clipped ends must not replace the true position kept in xlast and
        // ylast.
        float xs[2] = {cmgtm.xlast, vx};
        float ys[2] = {cmgtm.ylast, vy};
        int codes[2] = {cmgtm.ilastrc, rc};
        int result = 0;
        clipdp(xs, ys, codes, cmgtm.xvp, cmgtm.yvp, &result);
        if (result != 0) {
            // The device pen may not be at the entry point, as positions outside the viewport were
            // never sent to it.
            move(xs[0], ys[0]);
            draw(xs[1], ys[1]);
        }
    }
    // The unclipped end is kept; a clipped one would change the slope of the next segment.
    cmgtm.xlast = vx;
    cmgtm.ylast = vy;
    cmgtm.ilastrc = rc;
}

void worldline(double x1, double y1, double x2, double y2) {
    worldmove(x1, y1);
    worlddraw(x2, y2);
}

void worldpolyline(const float* x, const float* y, int n) {
    // A point that is not finite is left out and breaks the line: the
    // next point is moved to, not joined to what was drawn before.
    bool joined = false;
    for (int i = 0; i < n; ++i) {
        // Only world values are tested here; a finite value that overflows in the map is caught by
        // worlddraw.
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
            joined = false;
            continue;
        }
        if (joined) worlddraw(x[i], y[i]);
        else worldmove(x[i], y[i]);
        joined = true;
    }
}

// Angles are in degrees, clockwise from the positive y axis: 0 is straight up, 90 is towards
// positive x. The radius is in world units, so unequal x and y scales give an ellipse.
void worldsector(double cx, double cy, double r, double a1, double a2, double step) {
    const double rad = M_PI / 180.0;
    auto at = [&](double t, double* px, double* py) {
        *px = cx + r * std::sin(t * rad);
        *py = cy + r * std::cos(t * rad);
    };
    double px = 0.0, py = 0.0;
    at(a1, &px, &py);
    worldmove(px, py);
    // A step that is not positive (or not a number) draws the one segment.
    if (step > 0.0 && std::isfinite(a1) && std::isfinite(a2)) {
        // For 0..360 a step of 0.001 would need 360000 points, so it becomes 0.0036.
        if ((a2 - a1) / step > MSECTORSTEPS) step = (a2 - a1) / MSECTORSTEPS;
        for (double t = a1 + step; t <= a2; t += step) {
            at(t, &px, &py);
            worlddraw(px, py);
        }
    }
    // The steps may stop short of a2: 0..100 by 30 draws to 30, 60 and 90, and this adds 100.
    at(a2, &px, &py);
    worlddraw(px, py);
}

// x and y give the starting position and receive the final one, mapped back from what cursor0
// leaves in vx and vy.
void worldcursor(float* x, float* y, char* key) {
    worldmove(*x, *y);
    float vx = static_cast<float>(cmgtm.xscl * *x + cmgtm.xoff);
    float vy = static_cast<float>(cmgtm.yscl * *y + cmgtm.yoff);
    cursor0(&vx, &vy, key);
    *x = (vx - cmgtm.xoff) / cmgtm.xscl;
    *y = (vy - cmgtm.yoff) / cmgtm.yscl;
}

// The world pen state is not updated, so a worldmove is needed before the next worlddraw.
void line(double x1, double y1, double x2, double y2) {
    move(x1, y1);
    draw(x2, y2);
}

void rectangle(const float* xmin, const float* xmax, const float* ymin, const float* ymax) {
    move(*xmin, *ymin);
    draw(*xmin, *ymax);
    draw(*xmax, *ymax);
    draw(*xmax, *ymin);
    draw(*xmin, *ymin);
}

void polyline(const float* x, const float* y, const int* n) {
    // Returns before x[0] is read, so an empty list is allowed.
    if (*n < 1) return;
    if (cmgdm.lvsclp) {
        move(x[0], y[0]);
        for (int i = 1; i < *n; ++i) draw(x[i], y[i]);
    } else {
        drawpolyline(x, y, *n);
    }
}

}  // namespace keb
