/*
 * Plots data file 1 through pl2d and then writes a text label at its points. The cmgem block
 * carries the work between the steps: plotfile stores the axis spacing and limits there, pl2d
 * turns them into the world-to-viewport transform, and the label loop reuses that transform, so
 * labels can only follow the curve.
 */
#include "graphics/plalpha.h"

#include <algorithm>

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/pl2d.h"
#include "runtime/blockmem.h"
#include "runtime/heldsettings.h"

namespace keb {

PlotHooks plothooks;
namespace {
const NotSettings plothooksset{{settingsof(plothooks)}};  // set at start-up, by no command
}  // namespace

namespace {

void plotfile(const char* labels, int size, int count, int print, int* nerr) {
    CmGem& g = cmgem;
    vflist(nerr);
    if (*nerr != 0) return;
    begindefaultdevice(nerr);
    if (*nerr != 0) return;
    int n = 0, ndx1 = 0, ndx2 = 0;
    getfil(1, 1, &n, &ndx1, &ndx2, nerr);
    if (*nerr != 0) return;
    if (*leven) {
        g.xevenstep = *delta;
        g.xeven0 = *b;
    }
    g.xeven = *leven;
    if (plothooks.getxlm) {
        plothooks.getxlm(&g.xfixed, &g.xfixlo, &g.xfixhi);
    } else {
        g.xfixed = 0;
        // With xfixed 0, plmap takes the range from the data and does not read these limits.
        g.xfixlo = *b;
        g.xfixhi = *e;
    }
    if (plothooks.getylm) {
        plothooks.getylm(&g.yfixed, &g.yfixlo, &g.yfixhi);
    } else {
        g.yfixed = 0;
        g.yfixlo = *depmin;
        g.yfixhi = *depmax;
    }
    const bool ownframe = g.autoframe;
    // When autoframe is off the caller owns the frame, and print has no effect.
    if (ownframe) {
        beginframe(print, nerr);
        if (*nerr != 0) return;
        getvspace(&g.xvsp[0], &g.xvsp[1], &g.yvsp[0], &g.yvsp[1]);
    }
    const float* ys = cmmem.kebmem[ndx1];
    const float* xs = ndx2 > 0 && !*leven ? cmmem.kebmem[ndx2] : ys;
    // Left on, pl2d would begin a frame of its own and end it before the labels are written.
    g.autoframe = 0;
    pl2d(xs, ys, n, 1, 1, nerr);
    if (*nerr != 0) return;
    // A reversed axis has its viewport ends swapped, hence the sorting.
    const float xlo = std::min(g.xvplo, g.xvphi), xhi = std::max(g.xvplo, g.xvphi);
    const float ylo = std::min(g.yvplo, g.yvphi), yhi = std::max(g.yvplo, g.yvphi);
    for (int i = 0; i < std::min(n, count); ++i) {
        // In double up to the viewport, as the curve is drawn.
        const double xw = g.xeven ? g.xeven0 + static_cast<double>(i) * g.xevenstep : xs[i];
        const float vx = static_cast<float>(g.xwvmul * xw + g.xwvadd);
        const float vy = static_cast<float>(g.ywvmul * ys[i] + g.ywvadd);
        move(vx, vy);
        if (vx < xlo || vx > xhi || vy < ylo || vy > yhi) continue;
        const char* label = labels + static_cast<long>(i) * size;
        // Length up to the last nonblank: "A B  " gives 3, an all-blank label 0.
        int len = 0;
        for (int c = 0; c < size && label[c] != '\0'; ++c)
            if (label[c] != ' ') len = c + 1;
        text(label, size, len);
    }
    if (plothooks.dispid) plothooks.dispid(1);
    if (plothooks.disppk) plothooks.disppk(0.0);
    plhome();
    flushbuffer(nerr);
    if (*nerr != 0) return;
    if (ownframe) endframe(0, nerr);
}

}  // namespace

void plalpha(const char* labels, int size, int count, int print, int* nerr) {
    *nerr = 0;
    // Saved out here so that each early return in plotfile still restores both.
    const int xeven = cmgem.xeven, autoframe = cmgem.autoframe;
    plotfile(labels, size, count, print, nerr);
    cmgem.xeven = xeven;
    cmgem.autoframe = autoframe;
}

}  // namespace keb
