#include "graphics/symbols.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/gdm.h"
#include "graphics/gtm.h"

namespace keb {

namespace {

// Position of the last symbol drawn; far outside the view space at the
// start of a data set so that its first point always gets a symbol.
double lastx = 100.0, lasty = 100.0;

struct Stroke {
    int draw;
    float dx, dy;
};

// The 40 strokes of the 8 parts, in order (0 move, 1 draw).
constexpr Stroke kStrokes[40] = {
    // 1: dot, a square 0.003 wide (unscaled).
    {0, -0.0015f, -0.0015f}, {1, 0.0f, 0.003f}, {1, 0.003f, 0.0f}, {1, 0.0f, -0.003f}, {1, -0.003f, 0.0f},
    // 2: square.
    {0, -0.5f, -0.5f}, {1, 0.0f, 1.0f}, {1, 1.0f, 0.0f}, {1, 0.0f, -1.0f}, {1, -1.0f, 0.0f},
    // 3: triangle, point up.
    {0, -0.5f, -0.5f}, {1, 0.5f, 1.0f}, {1, 0.5f, -1.0f}, {1, -1.0f, 0.0f},
    // 4: octagon.
    {0, -0.5f, -0.25f}, {1, 0.0f, 0.5f}, {1, 0.25f, 0.25f}, {1, 0.5f, 0.0f}, {1, 0.25f, -0.25f},
    {1, 0.0f, -0.5f}, {1, -0.25f, -0.25f}, {1, -0.5f, 0.0f}, {1, -0.25f, 0.25f},
    // 5: diamond.
    {0, -0.5f, 0.0f}, {1, 0.5f, 0.5f}, {1, 0.5f, -0.5f}, {1, -0.5f, -0.5f}, {1, -0.5f, 0.5f},
    // 6: triangle, point down.
    {0, 0.0f, -0.5f}, {1, -0.5f, 1.0f}, {1, 1.0f, 0.0f}, {1, -0.5f, -1.0f},
    // 7: plus.
    {0, -0.5f, 0.0f}, {1, 1.0f, 0.0f}, {0, -0.5f, 0.5f}, {1, 0.0f, -1.0f},
    // 8: cross.
    {0, -0.5f, -0.5f}, {1, 1.0f, 1.0f}, {0, -1.0f, 0.0f}, {1, 1.0f, -1.0f},
};
constexpr int kPartBeg[9] = {1, 6, 11, 15, 24, 29, 33, 37, 41};
constexpr int kPartOne[16] = {1, 2, 3, 4, 5, 6, 7, 8, 7, 2, 4, 5, 2, 4, 2, 2};
constexpr int kPartTwo[16] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 7, 7, 7, 8, 8, 3, 6};

// Strokes first..last (1-based) from the pen position (px, py).
void strokes(int first, int last, double px, double py) {
    const double f = cmgtm.lsymscl ? cmgtm.symht : 1.0;
    for (int j = first; j <= last; ++j) {
        px += f * cmgtm.strdx[j - 1];
        py += f * cmgtm.strdy[j - 1];
        if (cmgtm.lstrdraw[j - 1]) draw(px, py);
        else move(px, py);
    }
}

}  // namespace

void inisymboltables() {
    for (int j = 0; j < 40; ++j) {
        cmgtm.lstrdraw[j] = kStrokes[j].draw;
        cmgtm.strdx[j] = kStrokes[j].dx;
        cmgtm.strdy[j] = kStrokes[j].dy;
    }
    std::memcpy(cmgtm.jpartbeg, kPartBeg, sizeof kPartBeg);
    std::memcpy(cmgtm.ipartone, kPartOne, sizeof kPartOne);
    std::memcpy(cmgtm.iparttwo, kPartTwo, sizeof kPartTwo);
}

void setsymbolnum(int number) {
    if (std::max(1, number) == cmgtm.isymno) return;
    // The remainder taken into 1..16 whatever the sign: 0 and 16 select
    // 16, -1 selects 15, so no number reaches outside the tables.
    int s = number % 16;
    if (s <= 0) s += 16;
    cmgtm.isymno = s;
    cmgtm.lsymscl = s > 1;
    cmgtm.isympt1 = cmgtm.ipartone[s - 1];
    cmgtm.jsymbeg1 = cmgtm.jpartbeg[cmgtm.isympt1 - 1];
    cmgtm.jsymend1 = cmgtm.jpartbeg[cmgtm.isympt1] - 1;
    if (s > 8) {
        cmgtm.lsympt2 = 1;
        cmgtm.isympt2 = cmgtm.iparttwo[s - 1];
        cmgtm.jsymbeg2 = cmgtm.jpartbeg[cmgtm.isympt2 - 1];
        cmgtm.jsymend2 = cmgtm.jpartbeg[cmgtm.isympt2] - 1;
    } else {
        cmgtm.lsympt2 = 0;
    }
}

void setsymbolsize(double size) {
    if (size > 0.0) {
        cmgtm.symht = static_cast<float>(std::min(size, 1.0));
    } else {
        float w = 0.0f, h = 0.0f;
        gettextsize(&w, &h);
        cmgtm.symht = h;
    }
}

void setsymbolgap(double distance) { cmgtm.symdist = static_cast<float>(std::min(std::max(distance, 0.0), 1.0)); }

void symbol(const float* x, const float* y, int n, int newset) {
    if (newset) {
        lastx = 100.0;
        lasty = 100.0;
    }
    for (int i = 0; i < n; ++i) {
        const double dx = static_cast<double>(x[i]) - lastx;
        const double dy = static_cast<double>(y[i]) - lasty;
        if (std::sqrt(dx * dx + dy * dy) < cmgtm.symdist) continue;
        lastx = x[i];
        lasty = y[i];
        strokes(cmgtm.jsymbeg1, cmgtm.jsymend1, lastx, lasty);
        if (cmgtm.lsympt2) {
            move(lastx, lasty);
            strokes(cmgtm.jsymbeg2, cmgtm.jsymend2, lastx, lasty);
        }
    }
}

}  // namespace keb
