// Framed 2-D plot of one data set: pl2d prepares text and line attributes
// and the frame, plmap chooses the plot range and sets the world and
// viewport, pldta (curve.h) draws the curve, plgrid (plframe.h) the frame,
// axes and labels, and plhome sends the pen home.
#pragma once

namespace keb {

// Record-section switch: on while the record-section display draws one
// trace through pl2d, which then draws no frame, axes or labels. The
// stacking package sets it.
extern int lrsoverlay;

// x and y arrays with n points, element i of x at x[(i - 1) * xstride];
// an evenly spaced axis (xeven, yeven of cmgem) does not read its array.
void pl2d(const float* x, const float* y, int n, int xstride, int ystride, int* nerr);
void plmap(const float* x, const float* y, int n, int xstride, int ystride, int* nerr);
void plcalwvtrans();
void plhome();

}  // namespace keb
