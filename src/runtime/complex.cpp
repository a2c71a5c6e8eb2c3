#include "runtime/complex.h"

#include <cmath>
#include <limits>

namespace keb {

namespace {

// Below this magnitude a part counts as zero when choosing how to take the
// angle and when fixing the sign of a square root.
constexpr double kTiny = 1e-14;
// The value added to or subtracted from the arc tangent in the second and
// third quadrants.
constexpr double kPi10 = 3.1415926536;

bool tiny(double v) { return v > -kTiny && v < kTiny; }

// A part divided by the magnitude, for acos/asin near an axis. The
// magnitude is taken in double precision: the single-precision sum of
// squares of cmplxabs rounds for about half of all floats, and acos/asin
// magnify that near +-1 (a real number would get an angle of 2e-4 or NaN
// instead of 0). The clamp is a guard; 0 / 0 (the angle of 0) stays NaN.
double unit(double part, complexf z) {
    const double ratio = part / std::hypot(static_cast<double>(z.re), static_cast<double>(z.im));
    if (ratio > 1.0) return 1.0;
    if (ratio < -1.0) return -1.0;
    return ratio;
}

}  // namespace

complexf flttocmplx(double re, double im) {
    return complexf{static_cast<float>(re), static_cast<float>(im)};
}

double cmplxtof(complexf z) { return z.re; }

double aimag(complexf z) { return z.im; }

complexf cmplxadd(complexf a, complexf b) { return complexf{a.re + b.re, a.im + b.im}; }

complexf cmplxsub(complexf a, complexf b) { return complexf{a.re - b.re, a.im - b.im}; }

complexf cmplxmul(complexf a, complexf b) {
    return complexf{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

complexf cmplxdiv(complexf a, complexf b) {
    if (b.re == 0.0f && b.im == 0.0f) {
        // Division by zero: the quotient is infinite in the direction of a
        // (C's complex division gives the same), NaN where there is no
        // direction. Callers carry no error number, so the value is the report.
        const float inf = std::copysign(std::numeric_limits<float>::infinity(), b.re);
        return complexf{inf * a.re, inf * a.im};
    }
    float d = b.re * b.re + b.im * b.im;
    return complexf{(a.re * b.re + a.im * b.im) / d, (b.re * a.im - a.re * b.im) / d};
}

complexf cmplxcj(complexf z) { return complexf{z.re, -z.im}; }

complexf cmplxneg(complexf z) { return complexf{-z.re, -z.im}; }

double cmplxabs(complexf z) {
    float sum = z.re * z.re + z.im * z.im;
    return std::sqrt(static_cast<double>(sum));
}

double cmplxang(complexf z) {
    if (tiny(z.im)) return std::acos(unit(z.re, z));
    if (tiny(z.re)) return std::asin(unit(z.im, z));
    float q = z.im / z.re;
    double a = std::atan(static_cast<double>(q));
    if (z.re < 0.0f) a += z.im >= 0.0f ? kPi10 : -kPi10;
    return a;
}

complexf cmplxsqrt(complexf z) {
    // The square root of 0 is 0 (the angle of 0 is NaN and would spoil it).
    if (z.re == 0.0f && z.im == 0.0f) return complexf{0.0f, 0.0f};
    double r = std::sqrt(cmplxabs(z));
    double half = cmplxang(z) / 2.0;
    complexf w = flttocmplx(r * std::cos(half), r * std::sin(half));
    if (w.re < 0.0f) {
        w.re = -w.re;
        w.im = -w.im;
    } else if (tiny(w.re) && w.im < 0.0f) {
        w.im = -w.im;
    }
    return w;
}

complexf cmplxlog(complexf z) { return flttocmplx(std::log(cmplxabs(z)), cmplxang(z)); }

complexf cmplxexp(complexf z) {
    double factor = z.re == 0.0f ? 1.0 : std::exp(static_cast<double>(z.re));
    if (z.im != 0.0f) {
        double im = z.im;
        return flttocmplx(factor * std::cos(im), factor * std::sin(im));
    }
    return flttocmplx(factor, 0.0);
}

complexf cmplxpow(complexf z, double p) {
    if (z.re == 0.0f && z.im == 0.0f) return complexf{0.0f, 0.0f};
    complexf l = cmplxlog(z);
    return cmplxexp(flttocmplx(p * l.re, p * l.im));
}

}  // namespace keb
