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

}  // namespace keb
