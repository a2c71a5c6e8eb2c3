#include "plot/specplot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "datafile/dfm.h"
#include "datafile/header.h"
#include "graphics/ctable.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gemcmd.h"
#include "graphics/gtm.h"
#include "graphics/images.h"
#include "graphics/pl2d.h"
#include "graphics/plaxes.h"
#include "graphics/plframe.h"
#include "plot/gam.h"
#include "plot/image.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"

namespace keb {

void specplot(const float* z, int nx, int ny, double xmin, double xmax, double ymin, double ymax, double ywmin,
              double ywmax, const char* imagetype, bool lbinary, bool lcbar, bool lprint, int* nerr) {
    *nerr = 0;
    begindefaultdevice(nerr);
    if (*nerr != 0) return;
    const bool grey = std::strncmp(imagetype, "grey", 4) == 0;
    if (icolmode == 0) {
        // With several devices on, one that holds the image table by itself
        // (a KGF file) is passed over: the others load it.
        setpsctable(nerr, severalimagedevices());
        if (*nerr != 0) return;
    }
    if (icolmode == 2 && grey) {
        changectable(cmgdm.nctmax + 1, 1);
        icolmode = 1;
    } else if (icolmode == 1 && !grey) {
        changectable(2, 2);
        icolmode = 2;
    }

    CmGem& g = cmgem;
    plsave();
    const int annobot = g.annobot, tickbot = g.tickbot, ticktop = g.ticktop;
    const int xlabon = g.xlabon, ylabon = g.ylabon, titleon = g.titleon, xgridon = g.xgridon;
    g.annobot = g.tickbot = 0;
    g.xlabon = g.ylabon = g.titleon = g.xgridon = 0;
    const float vx0 = g.xvpfrlo, vx1 = g.xvpfrhi, vy0 = g.yvpfrlo, vy1 = g.yvpfrhi;
    const float hp = (vy1 - vy0) / 5.0f;
    const int autoframe = g.autoframe;
    g.autoframe = 0;

    // Everything from here on ends at `done`, where the environment goes back.
    [&] {
        int nlen = 0, ndx1 = 0, ndx2 = 0, on = 0;
        getfil(1, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        // The window in double: a record far from zero (B near 10^9 s) is
        // seconds long where a float steps by a minute.
        double x1 = 0.0, x2 = 0.0;
        getxlmwide(&on, &x1, &x2);
        if (std::fabs(x2 - x1) >= 2147483647.0) {
            *nerr = 1504;
            setmsg("ERROR", *nerr);
            return;
        }
        g.xfixed = 1;
        g.xfixlo = x1;
        g.xfixhi = x2;
        if (autoframe) {
            beginframe(lprint ? 1 : 0, nerr);
            if (*nerr != 0) return;
        }
        // Each device draws the whole picture, trace panel and image, in
        // its own view space, so that with several devices on each gets
        // the picture it gets alone.
        const CmGem start = cmgem;
        eachimagedevicealone([&] {
        cmgem = start;
        calvspace();
        getvspace(&g.xvsp[0], &g.xvsp[1], &g.yvsp[0], &g.yvsp[1]);

        // The curve panel.
        const float t = std::min(g.txdef, (g.yvsp[1] - g.yvsp[0]) / 40.0f);
        g.yvpfrlo = vy1 - hp;
        g.txdef = g.axtxsize = t;
        pktxsize = fidtxsize = t;
        getfil(1, 1, &nlen, &ndx1, &ndx2, nerr);
        if (*nerr != 0) return;
        if (*leven) {
            g.xeven = 1;
            g.xevenstep = *delta;
            g.xeven0 = *b;
        } else {
            g.xeven = 0;
        }
        // The time span the two panels share. Files joined into one series
        // give a spectrogram that goes on past the first file's end: without
        // an x window the span reaches the last column, so that the image
        // keeps to the frame instead of running off the page.
        const double first = *b;
        double last = *leven ? evenendexact() : *e;
        if (!on && xmax > last) {
            last = xmax;
            g.xfixhi = last;
        }
        getylm(&g.yfixed, &g.yfixlo, &g.yfixhi);
        const float* ys = cmmem.kebmem[ndx1];
        const float* xs = ndx2 > 0 && !*leven ? cmmem.kebmem[ndx2] : ys;
        pl2d(xs, ys, nlen, 1, 1, nerr);
        if (*nerr != 0) return;
        disppk(0.0);
        dispid(0, 1);
        g.annobot = annobot;
        g.tickbot = tickbot;
        g.ticktop = ticktop;
        g.xgridon = xgridon;
        g.yvphi = g.yvsp[0] + vy1 * (g.yvsp[1] - g.yvsp[0]);
        g.txhcur = t;
        g.txwcur = t * g.txratio;
        settextsize(g.txwcur, g.txhcur);
        xlinax();
        // The top of the two panels, for a title above the image frame.
        const float paneltop = g.yvphi + g.usedtop;

        // The image under it. Images are placed by fractions of the whole
        // plotting area, the curve panel within the view space: the
        // viewport's fractions become fractions of the plotting area
        // (x across, y up; the same numbers when the view space is the
        // whole area), so that the image stays under the curve panel
        // whatever VSPACE asked for.
        float ratio = 0.0f;
        getratio(&ratio);
        if (!(ratio > 0.0f)) ratio = 1.0f;
        const double sx = g.xvsp[1] - g.xvsp[0], sy = (g.yvsp[1] - g.yvsp[0]) / static_cast<double>(ratio);
        const double left = g.xvsp[0] + vx0 * sx, right = g.xvsp[0] + vx1 * sx;
        const double bottom = g.yvsp[0] / static_cast<double>(ratio) + vy0 * sy;
        const double top = g.yvsp[0] / static_cast<double>(ratio) + vy1 * sy;
        // The distance from the area's top to the view space's top, and
        // the image's top below that.
        const double above = 1.0 - g.yvsp[1] / static_cast<double>(ratio);
        [&] {
            unsigned W = 0, H = 0, w = 0, h = 0;
            calcsize(&W, &H, &w, &h, xmax, xmin, last, first, left, right, bottom, top, 0.7, nerr);
            if (*nerr != 0) return;
            unsigned xloc = 0, yloc = 0, cbx = 0, cby = 0;
            calcloc(&xloc, &yloc, &cbx, &cby, W, H, w, h, left, right, xmin, first, last, above + vy0 * sy, hp * sy,
                    ratio, nerr);
            if (*nerr != 0) return;
            // The rows of the frequency range, kept within the matrix (the
            // row numbers are kept within it before they become integers).
            auto row = [&](double f) {
                const double r = std::trunc(f / ymax * ny);
                return r == r ? static_cast<int>(std::clamp(r, -1.0, static_cast<double>(ny))) : 0;
            };
            const int iy2 = std::clamp(row(ywmax), 1, ny);
            const int iy1 = std::clamp(row(ywmin) + 1, 1, iy2);
            // The frequency axis runs over the rows shown, from the first
            // row's frequency to the last one's, as the image does: a range
            // beyond the matrix (YMAX above the Nyquist frequency, YMIN below
            // 0) would otherwise stretch the rows over frequencies they do
            // not hold.
            const double dy = ny > 1 ? (ymax - ymin) / (ny - 1) : 0.0;
            const double flow = ymin + (iy1 - 1) * dy, fhigh = ymin + (iy2 - 1) * dy;
            const double ytop = 1.0 - (above + (vy0 + hp) * sy);
            // The colour bar goes right of the image, so that it leaves the
            // frequency labels left of the image clear.
            plotimage(z, nx, xmin, xmax, ny, ymin, ymax, 1, nx, iy1, iy2, w, h, W, H, xloc, yloc, cbx, cby, ytop,
                      lbinary, lcbar, CbarSide::right, nerr);
            if (*nerr != 0) return;
            const float barroom = lcbar ? cbarroom() : 0.0f;

            // The image's frequency axis.
            g.xvpfrlo = static_cast<float>(left);
            const float width = static_cast<float>(right - left);
            if (last != first) g.xvpfrlo += static_cast<float>((xmin - first) / (last - first)) * width;
            g.xvpfrhi = g.xvpfrlo + static_cast<float>(W ? static_cast<double>(w) / W : 0.0);
            g.yvpfrhi = static_cast<float>(ytop);
            g.yvpfrlo = static_cast<float>(g.yvpfrhi - (H ? static_cast<double>(h) / H : 0.0) - 1e-6);
            g.xvplo = g.xvpfrlo;
            g.xvphi = g.xvpfrhi;
            g.yvplo = g.yvpfrlo * ratio;
            g.yvphi = g.yvpfrhi * ratio;
            g.xfixed = g.yfixed = 1;
            g.xwldlo = g.xfixlo = xmin;
            g.xwldhi = g.xfixhi = xmax;
            g.ywldlo = g.yfixlo = static_cast<float>(flow);
            g.ywldhi = g.yfixhi = static_cast<float>(fhigh);
            if (g.xwldhi == g.xwldlo) g.xwldhi = g.xwldlo + 1.0;
            if (g.ywldhi == g.ywldlo) g.ywldhi = g.ywldlo + 1.0f;
            setvport(g.xvpfrlo, g.xvpfrhi, g.yvpfrlo, g.yvpfrhi);
            plcalwvtrans();
            plgrid(nerr);
            if (*nerr != 0) return;
            // The labels and the title describe the image, so they go on its
            // frame; the trace panel above it and the colour bar right of it
            // count as room already taken on those sides.
            g.usedtop = std::max(g.usedtop, paneltop - g.yvphi);
            g.usedright = std::max(g.usedright, barroom);
            if (ylabon) centxt(kmgem.kylab, MTITLE, g.nylab, g.iylabloc, g.ylabsize);
            if (xlabon) centxt(kmgem.kxlab, MTITLE, g.nxlab, g.ixlabloc, g.xlabsize);
            if (titleon) centxt(kmgem.ktitle, MTITLE, g.ntitle, g.ititleloc, g.titlesize);
        }();
        if (*nerr == 0) plhome();
        }, nerr);
        // The view space of the devices together again.
        calvspace();
        if (*nerr != 0) return;
        flushbuffer(nerr);
        if (*nerr != 0) return;
        if (autoframe) endframe(0, nerr);
    }();

    plrest();
    pktxsize = fidtxsize = g.axtxsize = g.txdef;
    g.autoframe = autoframe;
    g.annobot = annobot;
    g.tickbot = tickbot;
    g.xvpfrlo = vx0;
    g.xvpfrhi = vx1;
    g.yvpfrlo = vy0;
    g.yvpfrhi = vy1;
    setvport(vx0, vx1, vy0, vy1);
}

}  // namespace keb
