// Slope-weighted cubic interpolation, and INTERPOLATE (module 10;
// correction.h).
#pragma once

namespace keb {

// The value at t of the curve through the n points (x, y): evenly spaced
// from x[0] by dx when dx is not 0 (only x[0] is read), else at the n
// increasing abscissas x. Between two points the curve is the cubic
// Hermite polynomial whose end slopes average the slopes of the adjacent
// intervals, each weighted by the inverse of its magnitude (not below eps,
// or 0.0001 when eps is not positive). A t at or past the last point gives
// the last value, one before the first the first value.
void wigint(const float* x, const float* y, int n, double dx, double eps, double t, float* value);

// The end slopes of the last interval wigint worked on, so that a run of
// times over the same points works them out once per interval rather than
// once per time. A fresh one (interval -1) is filled on first use; one
// object serves one set of points, dx and eps.
struct WigintSlopes {
    int interval = -1;
    double s1 = 0.0;
    double s2 = 0.0;
};
// wigint, keeping the slopes of the interval t falls in in *slopes and
// taking them from there when the interval is the one before: the same
// value to the bit.
void wigint(const float* x, const float* y, int n, double dx, double eps, double t, float* value,
            WigintSlopes* slopes);

// The vector loops of INTERPOLATE's evenly spaced grids, built for the
// baseline instruction set and for AVX2 (runtime/cpupath.h). hermites: the
// cubic Hermite values v[c] of n times s[c] into intervals of length h,
// from the values y0[c], y1[c] and slopes s1[c], s2[c] at their ends.
// runslopes: the end slopes s1[k - kfirst], s2[k - kfirst] of the
// intervals kfirst .. klast of the nlen samples y at interval step (slope
// magnitudes not below floor), through the scratch g and w of klast -
// kfirst + 3 places each.
void hermites(const double* y0, const double* y1, const double* s1, const double* s2, const double* s, double h,
              int n, float* v);
void runslopes(const float* y, int nlen, double step, double floor, int kfirst, int klast, double* g, double* w,
               double* s1, double* s2);

}  // namespace keb
