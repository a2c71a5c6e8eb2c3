/*
 * Cuts a window out of a matrix of z values, resamples it to one value per pixel and hands the
 * result to the graphics devices, with a colour bar if asked. The outputs of calcsize feed
 * calcloc, and those of both are arguments of plotimage, which runs the steps in a fixed order:
 * window, scale, threshold, value range, bar, image. Device differences are confined to calcloc
 * and cbar_window, which go through the device slots that are on. Two pieces of state outlive a
 * call: rightroom, read through cbarroom, and the shared plot settings cmgem, which label_cbar
 * alters and then partly restores.
 */
#include "plot/image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "graphics/gdm.h"
#include "graphics/gem.h"
#include "graphics/images.h"
#include "graphics/kgf.h"
#include "graphics/pl2d.h"
#include "graphics/plaxes.h"
#include "graphics/x11.h"

namespace keb {

namespace {

constexpr int kBarWidth = kCbarWidth;  // colour bar width, image pixels
constexpr int kReserved = 7;           // image colours start after the reserved entries
// The placement routines give the left-hand bar's offset cbx for this many
// image pixels, in their own position units.
constexpr int kLeftOffset = 45;

// Room right of the image taken by the last bar drawn there with its scale
// (viewport units): label_cbar sets the bar and scale, plotimage adds the gap.
float rightroom = 0.0f;

// Null stands for a failed allocation and also for n of zero or less, so callers report an empty
// request as a memory error. The elements are not initialised.
std::unique_ptr<float[]> floats(long n) {
    return std::unique_ptr<float[]>(n > 0 ? new (std::nothrow) float[static_cast<size_t>(n)] : nullptr);
}

}  // namespace

void window_data(const float* src, int nx, int, float* dst, int ix1, int ix2, int iy1, int iy2) {
    for (int iy = iy1; iy <= iy2; ++iy) {
        // The offset is worked out in long so that a large matrix does not overflow int. With nx
        // 5, iy 3 and columns 2 to 4, row is src + 10 and elements 11 to 13 are copied.
        const float* row = src + static_cast<long>(iy - 1) * nx;
        // The end of one copied row becomes the start of the next, so dst is packed with no gaps
        // and needs (ix2 - ix1 + 1) * (iy2 - iy1 + 1) elements.
        dst = std::copy(row + ix1 - 1, row + ix2, dst);
    }
}

void calcsize(unsigned* W, unsigned* H, unsigned* w, unsigned* h, double x1, double x0, double X1, double X0,
              double xvpmin, double xvpmax, double yvpmin, double yvpmax, double hfrac, int* nerr) {
    *nerr = 0;
    get_geometry(W, H, nerr);
    if (*nerr != 0) return;
    adj_geometry(W, H, nerr);
    if (*nerr != 0) return;
    *w = static_cast<unsigned>(*W * (xvpmax - xvpmin));
    // With W 1000 and a viewport from 0.25 to 0.75 the width is 500; showing 2 to 7 of an axis
    // from 0 to 10 halves it to 250. A negative part is held at 0 because a negative double has no
    // defined conversion to unsigned. An axis of no length keeps the full viewport width.
    if (X1 != X0) *w = static_cast<unsigned>(std::max(0.0, *w * (x1 - x0) / (X1 - X0)));
    *h = static_cast<unsigned>(*H * hfrac * (yvpmax - yvpmin));
}

void calcloc(unsigned* xloc, unsigned* yloc, unsigned* cbx, unsigned* cby, unsigned W, unsigned H, unsigned w,
             unsigned h, double xvpmin, double xvpmax, double xstart, double xfirst, double xlast, double ytop,
             double yoff, double ratio, int* nerr) {
    *nerr = 0;
    // An axis of no length (IMAGE hands over a grid's E, which may equal
    // its XMINIMUM) has no fraction to place by: the image starts at the
    // viewport's left edge, where its axes are, instead of at the page's.
    if (!(xlast != xfirst)) {
        xstart = xfirst;
        // Any length other than zero would do here: xstart equals xfirst, so the fraction along
        // the axis is 0.
        xlast = xfirst + 1.0;
    }
    // All devices that are on write to the same four outputs, so the highest slot that sets them
    // decides the place. An error does not end the loop, and a later success does not clear it.
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (!Lgdon(n)) continue;
        int err = 0;
        switch (n) {
            case 2:
                calc_loc2(xloc, yloc, cbx, cby, W, H, w, h, xvpmin, xvpmax, xstart, xfirst, xlast, ytop, yoff,
                          ratio);
                break;
            case 3:
                calc_loc3(xloc, yloc, cbx, cby, W, H, w, h, xvpmin, xvpmax, xstart, xfirst, xlast, ytop, yoff,
                          ratio, &err);
                break;
            case 5:
                calc_loc5(xloc, yloc, cbx, cby, W, H, w, h, xvpmin, xvpmax, xstart, xfirst, xlast, ytop, yoff,
                          ratio, &err);
                break;
            default: err = 1; break;
        }
        if (err != 0) *nerr = err;
    }
}

void cbar_window(unsigned x, unsigned y, int nimgcolors, unsigned H, unsigned W, double ratio, double ytop,
                 int* nerr) {
    *nerr = 0;
    // The bar is as many image pixels high as there are colours; a negative count becomes 0 before
    // the conversion, where it would otherwise turn into a huge height.
    const unsigned hbar = static_cast<unsigned>(std::max(nimgcolors, 0));
    for (int n = 1; n <= MGDSLOTS; ++n) {
        if (!Lgdon(n)) continue;
        int err = 0;
        switch (n) {
            case 2: cbar_window2(x, y, hbar, H, W, ratio, ytop); break;
            case 3: cbar_window3(x, y, hbar, H, W, ratio, ytop, &err); break;
            case 5: cbar_window5(x, y, hbar, H, W, ratio, ytop, &err); break;
            default: err = 1; break;
        }
        if (err != 0) *nerr = err;
    }
}

void linear_interp(const float* src, double x0, double x1, int n, float* dst, int m, int* nerr) {
    *nerr = 0;
    if (m < 1 || n < 1) return;
    // A single sample or a single output value would make one of the step divisions below divide
    // by zero. One sample is repeated m times; one output value takes the last sample, since the
    // second assignment overwrites the first.
    if (n == 1 || m == 1) {
        std::fill(dst, dst + m, src[0]);
        dst[m - 1] = src[n - 1];
        return;
    }
    // Positions from x0, each worked out from its index in double: stepped
    // by addition in single precision they drift, and far from zero (the
    // times late in a day) a single-precision position cannot tell the
    // pixels apart.
    const double d = (x1 - x0) / (n - 1);
    const double step = (x1 - x0) / (m - 1);
    auto xs = [d](int i) { return i * d; };
    dst[0] = src[0];
    dst[m - 1] = src[n - 1];
    // i is never reset, because t grows with j: the search resumes where the previous pixel left
    // it, and one pass over src serves the whole row.
    int i = 0;
    for (int j = 1; j <= m - 2; ++j) {
        const double t = j * step;
        while (i < n && t > xs(i)) ++i;
        // Keeps src[n] from being read. On this path dst is only partly filled.
        if (i >= n) {
            std::printf("internal error linear_interp\n");
            *nerr = 1;
            return;
        }
        // An exact hit is copied rather than weighted, since a neighbour that is NaN or infinite
        // would spoil the sum even at weight zero. When x0 equals x1, t and d are both 0 and this
        // branch also avoids the division by d.
        if (t == xs(i) || i == 0) {
            dst[j] = src[i];
        } else {
            // Here xs(i - 1) < t < xs(i), and each sample weighs more the nearer it is. With n 3,
            // m 9 and an interval of 0 to 2, d is 1 and step 0.25; for j 1 the result is 0.75 *
            // src[0] + 0.25 * src[1].
            dst[j] = static_cast<float>(((d - (t - xs(i - 1))) / d) * src[i - 1] +
                                        ((d - (xs(i) - t)) / d) * src[i]);
        }
    }
}

void adjust_width(const float* src, int nx, int ny, float* dst, int w, double xmin, double xmax, int* nerr) {
    *nerr = 0;
    for (int r = 0; r < ny && *nerr == 0; ++r)
        linear_interp(src + static_cast<long>(r) * nx, xmin, xmax, nx, dst + static_cast<long>(r) * w, w, nerr);
}

void adjust_height(const float* src, int w, int ny, float* dst, int h, double ymin, double ymax, int* nerr) {
    *nerr = 0;
    auto in = floats(ny);
    if (!in) {
        std::printf("error allocating input_vector--adjust_height\n");
        *nerr = 301;
        return;
    }
    auto out = floats(h);
    if (!out) {
        std::printf("error allocating output_vector--adjust_height\n");
        *nerr = 301;
        return;
    }
    // The values of a column lie w apart, while linear_interp needs them side by side, so each
    // column is gathered into in and its result scattered from out. Both buffers are reused for
    // all columns.
    for (int c = 0; c < w; ++c) {
        for (int r = 0; r < ny; ++r) in[r] = src[static_cast<long>(r) * w + c];
        linear_interp(in.get(), ymin, ymax, ny, out.get(), h, nerr);
        if (*nerr != 0) return;
        for (int r = 0; r < h; ++r) dst[static_cast<long>(r) * w + c] = out[r];
    }
}

void scaleimage(const float* src, int nx, int ny, float* dst, int w, int h, double xmin, double xmax, double ymin,
                double ymax, int* nerr) {
    *nerr = 0;
    // Declared outside the block because rows may point into it until the height pass is done.
    // Width goes first, so the intermediate matrix is w by ny, which is the row length
    // adjust_height expects.
    std::unique_ptr<float[]> wide;
    const float* rows = src;
    if (nx != w) {
        wide = floats(static_cast<long>(w) * ny);
        if (!wide) {
            std::printf("error allocating memory--scaleimage\n");
            *nerr = 193;
            return;
        }
        adjust_width(src, nx, ny, wide.get(), w, xmin, xmax, nerr);
        if (*nerr != 0) {
            std::printf("error adjusting image width--scaleimage\n");
            *nerr = 1;
            return;
        }
        rows = wide.get();
    }
    if (ny == h) {
        std::copy(rows, rows + static_cast<long>(w) * h, dst);
        return;
    }
    adjust_height(rows, w, ny, dst, h, ymin, ymax, nerr);
    // Whatever code adjust_height gave, including its 301 for memory, the caller sees 1; only the
    // allocation above reports 193.
    if (*nerr != 0) {
        std::printf("error adjusting image height--scaleimage\n");
        *nerr = 1;
    }
}

float cbarroom() { return rightroom; }

void label_cbar(unsigned x, unsigned y, int nimgcolors, unsigned W, unsigned H, double zmin, double zmax,
                double ytop, CbarSide side, int* nerr) {
    *nerr = 0;
    CmGem& g = cmgem;
    // A full copy is kept, but only the fields listed at the end are put back from it, so a
    // setting newly changed in this function must be added to that list.
    const CmGem saved = g;
    const bool right = side == CbarSide::right;
    g.annoright = right ? 1 : 0;
    g.tickright = right ? 1 : 0;
    g.annoleft = right ? 0 : 1;
    g.tickleft = right ? 0 : 1;
    g.yincon = 0;
    g.ynumon = 1;
    g.nynum = 4;
    g.ygridon = 0;
    g.titleon = 0;
    g.ylabon = 1;
    float ratio = 0.0f;
    getratio(&ratio);
    // This sets the viewport to the bar, so it has to come before the right edge is moved and
    // before plcalwvtrans, which follows the viewport, world limits and text size. An error here
    // is passed on, but the scale is still drawn.
    cbar_window(x, y, nimgcolors, H, W, ratio, ytop, nerr);
    if (right) {
        // The scale's axis runs along the bar's right edge.
        g.xvpfrhi = g.xvpfrlo + static_cast<float>(kBarWidth) / static_cast<float>(W ? W : 1);
        g.xvphi = g.xvpfrhi;
    }
    g.yfixed = 1;
    g.yfixlo = g.ywldlo = static_cast<float>(zmin);
    g.yfixhi = g.ywldhi = static_cast<float>(zmax);
    // A bar over a single value still needs an axis with length: zmin and zmax of 5 give world
    // limits 5 and 6.
    if (g.ywldhi == g.ywldlo) g.ywldhi = g.ywldlo + 1.0f;
    // The scale's ticks and the gap before its labels are measured from
    // the current text size, which the caller may not have set.
    const float th = g.axtxsize;
    g.txwcur = th * g.txratio;
    g.txhcur = th;
    settextsize(g.txwcur, g.txhcur);
    plcalwvtrans();
    ylinax();
    // Must be read before the viewport fields are restored below. It covers the bar's width plus
    // what the axis used to its right.
    if (right) rightroom = (g.xvphi - g.xvplo) + g.usedright;
    // Only the settings changed here go back; what the axis drew stays.
    g.annoright = saved.annoright;
    g.tickright = saved.tickright;
    g.annoleft = saved.annoleft;
    g.tickleft = saved.tickleft;
    g.yincon = saved.yincon;
    g.ynumon = saved.ynumon;
    g.nynum = saved.nynum;
    g.ygridon = saved.ygridon;
    g.titleon = saved.titleon;
    g.ylabon = saved.ylabon;
    g.xvpfrlo = saved.xvpfrlo;
    g.xvpfrhi = saved.xvpfrhi;
    g.yvpfrlo = saved.yvpfrlo;
    g.yvpfrhi = saved.yvpfrhi;
    g.xvplo = saved.xvplo;
    g.xvphi = saved.xvphi;
    g.yvplo = saved.yvplo;
    g.yvphi = saved.yvphi;
    g.yfixed = saved.yfixed;
    g.yfixlo = saved.yfixlo;
    g.yfixhi = saved.yfixhi;
    g.ywldlo = saved.ywldlo;
    g.ywldhi = saved.ywldhi;
    g.txwcur = saved.txwcur;
    g.txhcur = saved.txhcur;
}

void plotimage(const float* z, int nx, double xmin, double xmax, int ny, double ymin, double ymax, int ix1, int ix2,
               int iy1, int iy2, unsigned w, unsigned h, unsigned W, unsigned H, unsigned xloc, unsigned yloc,
               unsigned cbx, unsigned cby, double ytop, bool lbinary, bool lcbar, CbarSide side, int* nerr) {
    *nerr = 0;
    // Cleared before any early return, so that a plot without a right-hand bar does not report the
    // room of the previous one.
    rightroom = 0.0f;
    const double dy = ny > 1 ? (ymax - ymin) / (ny - 1) : 0.0;
    const double dx = nx > 1 ? (xmax - xmin) / (nx - 1) : 0.0;
    // Each limit is measured from its own end of the axis, so an uncut matrix keeps exactly ymin
    // and ymax. In x, 11 columns over 0 to 10 with columns 3 to 8 shown give limits 2 and 7.
    const double wy0 = ymin + (iy1 - 1) * dy, wy1 = ymax - (ny - iy2) * dy;
    const double wx0 = xmin + (ix1 - 1) * dx, wx1 = xmax - (nx - ix2) * dx;
    const int nxw = ix2 - ix1 + 1, nyw = iy2 - iy1 + 1;
    const int iw = static_cast<int>(w), ih = static_cast<int>(h);
    // An empty window or image draws nothing and is not an error.
    if (nxw < 1 || nyw < 1 || iw < 1 || ih < 1) return;

    std::unique_ptr<float[]> windowed, scaled;
    const float* window = z;
    if (nxw != nx || nyw != ny) {
        windowed = floats(static_cast<long>(nxw) * nyw);
        if (!windowed) {
            std::printf("error getting memory for windowed data--plotimage\n");
            *nerr = 193;
            return;
        }
        window_data(z, nx, ny, windowed.get(), ix1, ix2, iy1, iy2);
        window = windowed.get();
    }
    const float* pixels = window;
    // The binary case needs its own buffer even at matching size, because the threshold is applied
    // in place and z belongs to the caller.
    if (nxw != iw || nyw != ih || lbinary) {
        scaled = floats(static_cast<long>(iw) * ih);
        if (!scaled) {
            std::printf("error getting memory for image height resize--plotimage\n");
            *nerr = 193;
            return;
        }
        if (nxw != iw || nyw != ih) {
            scaleimage(window, nxw, nyw, scaled.get(), iw, ih, wx0, wx1, wy0, wy1, nerr);
            if (*nerr != 0) {
                std::printf("error scaling image\n");
                return;
            }
        } else {
            std::copy(window, window + static_cast<long>(iw) * ih, scaled.get());
        }
        pixels = scaled.get();
    }
    const long npix = static_cast<long>(iw) * ih;
    // Done after scaling, so interpolation cannot leave values between 0 and 1. A NaN fails the
    // comparison and becomes 0, so it is not left blank in this mode.
    if (lbinary)
        for (long i = 0; i < npix; ++i) scaled[i] = scaled[i] > 0.0f ? 1.0f : 0.0f;
    // The colours span the finite values; a cell that is not finite is
    // left blank by the devices, as CONTOUR leaves a hole.
    float zmin = 3.40282e38f, zmax = -3.40282e38f;
    for (long i = 0; i < npix; ++i) {
        if (!std::isfinite(pixels[i])) continue;
        zmin = std::min(zmin, pixels[i]);
        zmax = std::max(zmax, pixels[i]);
    }
    // The limits are still crossed when no pixel was finite; both become 0 to give the bar and its
    // scale usable numbers.
    if (zmin > zmax) zmin = zmax = 0.0f;
    const int nimgcolors = cmgdm.npsct;
    if (lcbar) {
        ImageSet* bar = fill_colorbar(nimgcolors, kBarWidth, cmgdm.nctmax, kReserved, nerr);
        if (bar == nullptr) return;
        // On the right the bar starts kCbarGap pixels after the image's
        // right edge, converted to the placement's units by its left offset.
        unsigned bx = xloc - cbx;
        if (side == CbarSide::right) {
            // cbx / kLeftOffset is the number of placement units per image pixel. With w 300 and
            // cbx 90 that is 2, so the bar starts 620 units right of xloc; 0.5 rounds to the
            // nearest unit.
            bx = xloc + static_cast<unsigned>(static_cast<double>(w + kCbarGap) * cbx / kLeftOffset + 0.5);
        }
        int perr = 0;
        put_image(bar, bx, yloc + cby, kBarWidth, static_cast<unsigned>(nimgcolors), &perr);
        if (perr != 0) *nerr = perr;
        int lerr = 0;
        label_cbar(bx, yloc + cby, nimgcolors, W, H, zmin, zmax, ytop, side, &lerr);
        if (side == CbarSide::right) rightroom += static_cast<float>(kCbarGap) / static_cast<float>(W ? W : 1);
        if (lerr != 0) *nerr = lerr;
    }
    int ferr = 0;
    // The range is taken in double because the difference of two finite floats can overflow a
    // float.
    ImageSet* image = fill_image(ih, iw, pixels, zmin, static_cast<double>(zmax) - zmin, nimgcolors, cmgdm.nctmax,
                                 kReserved, &ferr);
    if (image == nullptr) {
        *nerr = ferr;
        return;
    }
    int perr = 0;
    put_image(image, xloc, yloc, w, h, &perr);
    // An image may come back together with an error: it is drawn and the error still reported.
    // Separate codes keep a later success from hiding an earlier failure.
    if (ferr != 0) *nerr = ferr;
    if (perr != 0) *nerr = perr;
}

}  // namespace keb
