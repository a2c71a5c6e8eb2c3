#include "runtime/linefit.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/cpupath.h"

namespace keb {

namespace {

// The fit from the point count, the means and the centred sums of squares
// and products.
void fit(int n, double xmean, double ymean, double sxx, double syy, double sxy, float* slope, float* yint,
         float* sdslope, float* sdyint, float* sddata, float* corrcoef) {
    const double dn = n;
    const double b = sxy / sxx;
    const double a = ymean - b * xmean;
    double v = (syy - b * sxy) / (dn - 2.0);
    if (v < 0.0) v = 0.0;  // rounding of an exact line
    *slope = static_cast<float>(b);
    *yint = static_cast<float>(a);
    *sddata = static_cast<float>(std::sqrt(v));
    *sdslope = static_cast<float>(std::sqrt(v / sxx));
    *sdyint = static_cast<float>(std::sqrt(v * (1.0 / dn + xmean * xmean / sxx)));
    // A constant y lies on a flat line: no correlation to speak of.
    const double r = syy > 0.0 ? std::fabs(sxy) / std::sqrt(sxx * syy) : 0.0;
    *corrcoef = static_cast<float>(r > 1.0 ? 1.0 : r);
}

// The means and the centred sums of squares and products of n points.
struct Sums {
    double xmean = 0.0, ymean = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
};

template <class X>
Sums sums(X xof, const float* y, int n) {
    Sums s;
    double xs = 0.0, ys = 0.0;
    for (int i = 0; i < n; ++i) {
        xs += xof(i);
        ys += y[i];
    }
    s.xmean = n > 0 ? xs / n : 0.0;
    s.ymean = n > 0 ? ys / n : 0.0;
    for (int i = 0; i < n; ++i) {
        const double dx = xof(i) - s.xmean, dy = y[i] - s.ymean;
        s.sxx += dx * dx;
        s.syy += dy * dy;
        s.sxy += dx * dy;
    }
    return s;
}

template <class X>
void fitpoints(X xof, const float* y, int n, float* slope, float* yint, float* sdslope, float* sdyint,
               float* sddata, float* corrcoef) {
    const Sums s = sums(xof, y, n);
    fit(n, s.xmean, s.ymean, s.sxx, s.syy, s.sxy, slope, yint, sdslope, sdyint, sddata, corrcoef);
}

template <class X>
CentredLine centred(X xof, const float* y, int n) {
    const Sums s = sums(xof, y, n);
    return {s.xmean, s.ymean, s.sxy / s.sxx};
}

}  // namespace

void lifite(double x0, double dx, const float* y, int n, float* slope, float* yint, float* sdslope, float* sdyint,
            float* sddata, float* corrcoef) {
    fitpoints([&](int i) { return x0 + dx * i; }, y, n, slope, yint, sdslope, sdyint, sddata, corrcoef);
}

void lifitu(const float* x, const float* y, int n, float* slope, float* yint, float* sdslope, float* sdyint,
            float* sddata, float* corrcoef) {
    fitpoints([&](int i) { return static_cast<double>(x[i]); }, y, n, slope, yint, sdslope, sdyint, sddata,
              corrcoef);
}

CentredLine centredline(double x0, double dx, const float* y, int n) {
    return centred([&](int i) { return x0 + dx * i; }, y, n);
}

CentredLine centredline(const float* x, const float* y, int n) {
    return centred([&](int i) { return static_cast<double>(x[i]); }, y, n);
}

bool xvaries(double dx, int n) { return n >= 2 && dx != 0.0; }

bool xvaries(const float* x, int n) {
    for (int i = 1; i < n; ++i)
        if (x[i] != x[0]) return true;
    return false;
}

namespace {

[[gnu::always_inline]] inline bool finiteall(const float* v, int n) {
    // A float is not finite when its exponent bits are all set: with the
    // sign cleared, its bits read as an integer above the largest finite
    // float's. Blocks of 256 are tested without a branch per element, so the
    // loop runs on vectors (of eight where the machine has AVX2); a day's
    // trace is checked in a few milliseconds.
    constexpr std::int32_t largest = 0x7f7fffff;
    auto outside = [](const float* p, int k) __attribute__((always_inline)) {
        std::int32_t any = 0;
        for (int i = 0; i < k; ++i) {
            std::int32_t bits;
            std::memcpy(&bits, p + i, sizeof bits);
            any |= static_cast<std::int32_t>((bits & 0x7fffffff) > largest);
        }
        return any != 0;
    };
    int i = 0;
    for (; i + 256 <= n; i += 256)
        if (outside(v + i, 256)) return false;
    return !outside(v + i, n - i);
}

// The AVX2 build.
[[gnu::target("avx2")]] bool finiteallwide(const float* v, int n) { return finiteall(v, n); }

}  // namespace

bool allfinite(const float* v, int n) { return cpupath() == Cpu::avx2 ? finiteallwide(v, n) : finiteall(v, n); }

}  // namespace keb
