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

}  // namespace keb
