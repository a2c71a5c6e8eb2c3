// Least-squares straight lines y = slope·x + intercept through a set of
// points: `lifite` for evenly spaced samples (x from a first value and a
// step), `lifitu` for points whose x values are given. Both give the slope,
// the intercept ("yint"), the standard deviations of slope and intercept,
// the standard deviation of the data about the line and the absolute
// correlation coefficient (0 to 1).
//
// The sums are centred and formed in double precision, so a long trace far
// from x = 0 still fits to the precision of its samples. The routines do
// not fail: fewer than three points, x values that do not vary or samples
// that are not finite give results that are not finite, so callers refuse
// such input first (`xvaries`, `allfinite`) and a result that does not fit
// in single precision after (`allfinite` over the six numbers).
#pragma once

namespace keb {

void lifite(double x0, double dx, const float* y, int n, float* slope, float* yint, float* sdslope, float* sdyint,
            float* sddata, float* corrcoef);
void lifitu(const float* x, const float* y, int n, float* slope, float* yint, float* sdslope, float* sdyint,
            float* sddata, float* corrcoef);

// The same least-squares line in double precision, through the means:
// y = ymean + slope (x - xmean). Subtracting it removes the line that was
// fitted, where the single-precision slope and intercept of a trace far
// from x = 0 would leave their rounding behind.
struct CentredLine {
    double xmean, ymean, slope;
    double at(double x) const { return ymean + slope * (x - xmean); }
};
CentredLine centredline(double x0, double dx, const float* y, int n);
CentredLine centredline(const float* x, const float* y, int n);

// Whether the x values of n points vary: for evenly spaced points a
// non-zero step and at least two points; else two different values.
bool xvaries(double dx, int n);
bool xvaries(const float* x, int n);

// Whether the first n values are all finite numbers.
bool allfinite(const float* v, int n);

}  // namespace keb
