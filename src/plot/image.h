// Drawing a matrix of z values as an image on the image-capable devices,
// with a colour bar and its value scale: the sub-matrix shown, the image's
// size and place in device units, the resampling to exactly that many
// pixels. Diagnostics are written to standard output.
#pragma once

namespace keb {

// Rows iy1 .. iy2 and in each the columns ix1 .. ix2 (1-based, inclusive)
// of the nx-wide matrix src, into dst row after row.
void window_data(const float* src, int nx, int ny, float* dst, int ix1, int ix2, int iy1, int iy2);

// The plotting window's size W x H in device units and the image's w x h:
// the viewport width times the part (x1 - x0)/(X1 - X0) of the axis shown,
// and hfrac of the viewport height.
void calcsize(unsigned* W, unsigned* H, unsigned* w, unsigned* h, double x1, double x0, double X1, double X0,
              double xvpmin, double xvpmax, double yvpmin, double yvpmax, double hfrac, int* nerr);

// The image's top-left corner and the colour bar's offset from it, by each
// device that is on; a device without images sets error 1.
void calcloc(unsigned* xloc, unsigned* yloc, unsigned* cbx, unsigned* cby, unsigned W, unsigned H, unsigned w,
             unsigned h, double xvpmin, double xvpmax, double xstart, double xfirst, double xlast, double ytop,
             double yoff, double ratio, int* nerr);

// Where the colour bar goes: cbx to the left of the image with its value
// scale on its left, or beside the image's right edge with its value scale
// on its right, clear of the axis labels left of the image.
enum class CbarSide { left, right };

// Draws columns ix1 .. ix2 and rows iy1 .. iy2 of z (nx x ny, first and
// last column at xmin, xmax and row at ymin, ymax) as a w x h image at
// (xloc, yloc), with the colour bar when lcbar, on the given side. ytop:
// the viewport y of the image's top edge. lbinary: values above zero drawn
// as 1, others 0.
void plotimage(const float* z, int nx, double xmin, double xmax, int ny, double ymin, double ymax, int ix1, int ix2,
               int iy1, int iy2, unsigned w, unsigned h, unsigned W, unsigned H, unsigned xloc, unsigned yloc,
               unsigned cbx, unsigned cby, double ytop, bool lbinary, bool lcbar, CbarSide side, int* nerr);

// The horizontal room the colour bar and its value scale take right of
// the image (viewport units) when the last plotimage drew it on the right.
float cbarroom();

// The colour bar's width and its gap from the image, in image pixels.
constexpr int kCbarWidth = 20;
constexpr int kCbarGap = 10;

// Resampling by linear interpolation: an nx x ny matrix to w x h; each row
// from nx to w values; each column from ny to h values; n evenly spaced
// values over [x0, x1] to m values over the same interval.
void scaleimage(const float* src, int nx, int ny, float* dst, int w, int h, double xmin, double xmax, double ymin,
                double ymax, int* nerr);
void adjust_width(const float* src, int nx, int ny, float* dst, int w, double xmin, double xmax, int* nerr);
void adjust_height(const float* src, int w, int ny, float* dst, int h, double ymin, double ymax, int* nerr);
void linear_interp(const float* src, double x0, double x1, int n, float* dst, int m, int* nerr);

// The value scale of the colour bar whose corner is at (x, y): a linear y
// axis from zmin to zmax on its left side (on its right for CbarSide::right).
void label_cbar(unsigned x, unsigned y, int nimgcolors, unsigned W, unsigned H, double zmin, double zmax,
                double ytop, CbarSide side, int* nerr);
// The viewport on the colour bar's rectangle, by each device that is on.
void cbar_window(unsigned x, unsigned y, int nimgcolors, unsigned H, unsigned W, double ratio, double ytop,
                 int* nerr);

}  // namespace keb
