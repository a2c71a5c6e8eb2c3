// CONTOUR and IMAGE: each 3-D data file in memory in a frame of its own,
// as contour lines or as a raster image, over the part of the grid that
// XLIM and YLIM select, with frame, axes and file identification, waiting
// between frames as PLOT does.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cmdline/option_keywords.h"
#include "cmdline/options.h"
#include "cmdline/syntax_errors.h"
#include "datafile/dfm.h"
#include "datafile/hdraccess.h"
#include "datafile/header.h"
#include "graphics/ctable.h"
#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/gemcmd.h"
#include "graphics/gtm.h"
#include "graphics/images.h"
#include "graphics/pl2d.h"
#include "graphics/plframe.h"
#include "plot/contour.h"
#include "plot/gam.h"
#include "plot/image.h"
#include "plot/plotshared.h"
#include "plot/xyz.h"
#include "runtime/blockmem.h"
#include "runtime/messages.h"
#include "runtime/heldsettings.h"

namespace keb {

namespace {

// IMAGE's settings.
struct ImageSettings {
    int lcbar = 1;
    bool grey = false;
    int lbinary = 0;
};
ImageSettings imageset;
const HoldSettings imageheld{17, 9, {settingsof(imageset)}};  // IMAGE's choices

// One file's grid and the part of it to show.
struct Grid {
    const float* z = nullptr;
    int nx = 0, ny = 0;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int ix1 = 1, ix2 = 1, iy1 = 1, iy2 = 1;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // the range shown
};

// The columns (rows) that a window from a to b covers, widened outwards to
// whole columns: first = max(1, trunc((a - min)/step) + 1), last = min(n,
// trunc((b - min)/step) + 2), and their coordinates; a window that reaches
// only the last column gets the cell before it. Without a window, or on a
// grid of one column, all of it. A window that lies wholly beside the
// grid holds none of it: first = n + 1 and last = n, and the range is the
// window itself, so that the frame shows the window asked for with
// nothing in it rather than the whole grid (or a column of it) under an
// axis of values it does not hold. The step is returned (0 without). The
// window and the range are in double, as the plots' x world takes them.
float span(bool on, double a, double b, double mn, double mx, int n, int* first, int* last, double* r0,
           double* r1) {
    *first = 1;
    *last = n;
    *r0 = mn;
    *r1 = mx;
    if (!on || n < 2) return 0.0f;
    const double step = (mx - mn) / static_cast<double>(n - 1);
    if (!(step != 0.0) || !std::isfinite(step)) return 0.0f;
    if (std::max(a, b) < std::min(mn, mx) || std::min(a, b) > std::max(mn, mx)) {
        *first = n + 1;
        *last = n;
        *r0 = a;
        *r1 = b;
        return static_cast<float>(step);
    }
    auto cut = [](double v) { return std::isfinite(v) ? std::clamp(std::trunc(v), -1e9, 1e9) : 0.0; };
    // Counted from the grid's first column, whichever way its coordinates run.
    const double ua = (a - mn) / step, ub = (b - mn) / step;
    *first = std::max(1, static_cast<int>(cut(std::min(ua, ub))) + 1);
    *last = std::min(n, static_cast<int>(cut(std::max(ua, ub))) + 2);
    if (*first >= *last) *first = std::max(1, *last - 1);
    *r0 = mn + step * static_cast<double>(*first - 1);
    *r1 = mn + step * static_cast<double>(*last - 1);
    return static_cast<float>(step);
}

// Makes file n current and reads its grid; the window follows XLIM and
// YLIM. A file whose samples do not fill NXSIZE x NYSIZE is refused.
bool readgrid(int n, Grid* g, float* xstep, float* ystep, int* nerr) {
    int nlen = 0, ndx1 = 0, ndx2 = 0;
    getfil(n, 1, &nlen, &ndx1, &ndx2, nerr);
    if (*nerr == 0) getnhv("NXSIZE", &g->nx, nerr, 7);
    if (*nerr == 0) getnhv("NYSIZE", &g->ny, nerr, 7);
    if (*nerr == 0) getfhv("XMINIMUM", &g->xmin, nerr, 9);
    if (*nerr == 0) getfhv("XMAXIMUM", &g->xmax, nerr, 9);
    if (*nerr == 0) getfhv("YMINIMUM", &g->ymin, nerr, 9);
    if (*nerr == 0) getfhv("YMAXIMUM", &g->ymax, nerr, 9);
    if (*nerr != 0) return false;
    if (g->nx < 1 || g->ny < 1 || static_cast<long>(g->nx) * g->ny > nlen) {
        *nerr = 1378;
        setmsg("ERROR", *nerr);
        apcmsg(dflname(n));
        return false;
    }
    // Columns (rows) that all lie at one coordinate have no place on an
    // axis: neither picture can be drawn.
    auto flat = [](int count, float lo, float hi) { return count > 1 && !(hi != lo && std::isfinite(hi - lo)); };
    if (flat(g->nx, g->xmin, g->xmax) || flat(g->ny, g->ymin, g->ymax)) {
        *nerr = 1506;
        setmsg("ERROR", *nerr);
        apcmsg(dflname(n));
        return false;
    }
    g->z = cmmem.kebmem[ndx1];
    int on = 0;
    double a = 0.0, b = 0.0;
    getxlmwide(&on, &a, &b);
    *xstep = span(on != 0, a, b, g->xmin, g->xmax, g->nx, &g->ix1, &g->ix2, &g->x0, &g->x1);
    float ya = 0.0f, yb = 0.0f;
    getylm(&on, &ya, &yb);
    *ystep = span(on != 0, ya, yb, g->ymin, g->ymax, g->ny, &g->iy1, &g->iy2, &g->y0, &g->y1);
    setcontdatalim(g->ix1, g->ix2, g->iy1, g->iy2);
    return true;
}

// The x and y ranges shown become the window limits and world limits.
void setlimits(const Grid& d) {
    CmGem& g = cmgem;
    g.xfixlo = g.xdatlo = g.xwldlo = d.x0;
    g.xfixhi = g.xdathi = g.xwldhi = d.x1;
    g.yfixlo = g.ydatlo = g.ywldlo = static_cast<float>(d.y0);
    g.yfixhi = g.ydathi = g.ywldhi = static_cast<float>(d.y1);
    if (g.xwldhi == g.xwldlo) g.xwldhi = g.xwldlo + 1.0f;
    if (g.ywldhi == g.ywldlo) g.ywldhi = g.ywldlo + 1.0f;
}

// The plot viewport: the environment's viewport with its y limits times
// the device ratio, shrunk to the data's aspect ratio when ASPECT is on.
void setplotvport(const Grid& d) {
    CmGem& g = cmgem;
    float r = 0.0f;
    getratio(&r);
    g.xvplo = g.xvpfrlo;
    g.xvphi = g.xvpfrhi;
    g.yvplo = g.yvpfrlo * r;
    g.yvphi = g.yvpfrhi * r;
    setvport(g.xvplo, g.xvphi, g.yvplo, g.yvphi);
    if (cmxyz.laspect) {
        const double ratio = std::fabs((static_cast<double>(d.y1) - d.y0) / (static_cast<double>(d.x1) - d.x0));
        if (ratio > 0.0 && std::isfinite(ratio)) {
            setvportratio(ratio);
            getvport(&g.xvplo, &g.xvphi, &g.yvplo, &g.yvphi);
        }
    }
    settextfont(g.itxfont);
}

// Checks shared by both commands: files in memory, all of them 3-D data
// files, and a device on.
bool ready(int* nerr) {
    vflist(nerr);
    if (*nerr != 0) return false;
    vfxyz(nerr);
    if (*nerr != 0) {
        aplmsg("Must be XYZ data files to use this command.");
        return false;
    }
    begindefaultdevice(nerr);
    return *nerr == 0;
}

// Frame, axes, identification, pen home and flush after a file's drawing.
bool finishfile(int n, bool withnumber, int* nerr) {
    plcalwvtrans();
    plgrid(nerr);
    if (*nerr != 0) return false;
    dispid(withnumber ? cmgam.lfilnum : 0, n);
    plhome();
    flushbuffer(nerr);
    return *nerr == 0;
}

// The loop over the files with frames and waiting; draw(n, grid) draws
// one file into the prepared viewport.
template <class Draw>
void eachgrid(bool print, Draw drawone, int* nerr) {
    CmGem& g = cmgem;
    const int autoframe = g.autoframe;
    plsave();
    bool waiting = waitbetweenframes();
    for (int n = 1; n <= cmdfm.ndfl; ++n) {
        Grid d;
        float xstep = 0.0f, ystep = 0.0f;
        if (!readgrid(n, &d, &xstep, &ystep, nerr)) break;
        if (xstep != 0.0f) g.xinc = xstep;
        if (ystep != 0.0f) g.yinc = ystep;
        setlimits(d);
        if (autoframe) {
            beginframe(print ? 1 : 0, nerr);
            if (*nerr != 0) break;
        }
        g.autoframe = 0;
        setplotvport(d);
        if (!drawone(n, d)) break;
        g.autoframe = autoframe;
        if (autoframe) {
            endframe(0, nerr);
            if (*nerr != 0) break;
        }
        if (waiting && (n < cmdfm.ndfl || lwaitlast) && waitprompt(&waiting)) break;
    }
    g.autoframe = autoframe;
    plrest();
    cmgem.autoframe = autoframe;
}

}  // namespace

void iniimage() { imageset = ImageSettings{}; }

void xcontour(int* nerr) {
    *nerr = 0;
    while (lcmore(nerr)) {
        if (lklog("ASPECT$", 7, &cmxyz.laspect)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!ready(nerr)) return;
    eachgrid(
        false,
        [nerr](int n, const Grid& d) {
            if (d.nx < 2 || d.ny < 2) {
                // The frame is drawn, and it is said why it stays empty.
                setmsg("WARNING", 1507);
                apcmsg(dflname(n));
                outmsg();
                clrmsg();
            }
            plotcontdata(d.z, d.nx, d.ny, nerr);
            return *nerr == 0 && finishfile(n, true, nerr);
        },
        nerr);
}

void ximage(int* nerr) {
    *nerr = 0;
    PrintRequest print;
    ImageSettings& s = imageset;
    while (lcmore(nerr)) {
        if (lklog("ASPECT$", 7, &cmxyz.laspect)) continue;
        if (lklog("CBAR$", 5, &s.lcbar)) continue;
        if (lckey("C#OLOR$", 7)) {
            s.grey = false;
            continue;
        }
        if (lckey("G#REY$", 6) || lckey("G#RAY$", 6)) {
            s.grey = true;
            continue;
        }
        if (lclog2("BINARY$", 7, "FULL$", 5, &s.lbinary)) continue;
        if (lkkgfprint(&print)) continue;
        if (lcprinter(&print)) continue;
        illegaloption();
    }
    if (*nerr != 0) return;
    if (!ready(nerr)) return;
    if (icolmode == 0) {
        // With several devices on, one that holds the image table by itself
        // (a KGF file) is passed over: the others load it.
        setpsctable(nerr, severalimagedevices());
        if (*nerr != 0) return;
    }
    if (icolmode == 2 && s.grey) {
        changectable(cmgdm.nctmax + 1, 1);
        icolmode = 1;
    } else if (icolmode == 1 && !s.grey) {
        changectable(2, 2);
        icolmode = 2;
    }
    setprinter(print);
    setcolor(cmgdm.nctmax);
    eachgrid(
        print.print != 0,
        [nerr, &s](int n, const Grid& d) {
            // Each device draws the whole frame, image and axes, in its own
            // view space and page shape, so that with several devices on
            // each gets the picture it gets alone.
            const CmGem start = cmgem;
            eachimagedevicealone(
                [&] {
                    cmgem = start;
                    calvspace();
                    setplotvport(d);
                    const CmGem& g = cmgem;
                    float r = 0.0f;
                    getratio(&r);
                    if (!(r > 0.0f)) r = 1.0f;
                    // The image fills the plot viewport (shrunk by ASPECT
                    // too), so image and axes coincide; image heights count
                    // in fractions of the page height.
                    const double top = g.yvphi / r, bottom = g.yvplo / r;
                    // The colour bar and its scale move the environment's
                    // viewport.
                    const CmGem kept = cmgem;
                    unsigned W = 0, H = 0, w = 0, h = 0;
                    calcsize(&W, &H, &w, &h, 1.0, 0.0, 1.0, 0.0, g.xvplo, g.xvphi, bottom, top, 1.0, nerr);
                    if (*nerr != 0) return;
                    unsigned xloc = 0, yloc = 0, cbx = 0, cby = 0;
                    calcloc(&xloc, &yloc, &cbx, &cby, W, H, w, h, g.xvplo, g.xvphi, d.xmin, d.xmin, *e, 1.0 - top,
                            0.0, r, nerr);
                    if (*nerr != 0) return;
                    ++yloc;
                    const int ix1 = std::max(cmcontouring.ixfirst, 1);
                    const int ix2 = cmcontouring.ixlast < 1 ? d.nx : cmcontouring.ixlast;
                    const int iy1 = std::max(cmcontouring.iyfirst, 1);
                    const int iy2 = cmcontouring.iylast < 1 ? d.ny : cmcontouring.iylast;
                    plotimage(d.z, d.nx, d.xmin, d.xmax, d.ny, d.ymin, d.ymax, ix1, ix2, iy1, iy2, w, h, W, H, xloc,
                              yloc, cbx, cby, top, s.lbinary != 0, s.lcbar != 0, CbarSide::right, nerr);
                    cmgem = kept;
                    if (*nerr != 0) return;
                    setvport(g.xvplo, g.xvphi, g.yvplo, g.yvphi);
                    finishfile(n, false, nerr);
                },
                nerr);
            // The view space of the devices together again.
            calvspace();
            return *nerr == 0;
        },
        nerr);
}

}  // namespace keb
