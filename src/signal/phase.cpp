#include "signal/phase.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "runtime/numeric.h"

namespace keb {

CmUnwr cmunwr;

namespace {

constexpr int kSubsteps = 4096;
constexpr int kStack = 17;

using cplx = std::complex<double>;

// X(w) and Y(w) (see spcval) in double at w = 2 pi f / d, f and d whole
// numbers, each twiddle exp(-i w j) within a few roundings: the product of
// exp(-i w 64 q) and exp(-i w r), j = 64 q + r, each from the sine and
// cosine of its angle reduced to one turn in whole numbers. A recurrence's
// rounding, or that of the angle w j, grows with the length and stays
// above a spectrum that passes close by a zero; these sums keep to the
// rounding of the samples' sum.
void spectrum(const float* x, int n, std::int64_t f, std::int64_t d, cplx* X, cplx* Y) {
    constexpr int kSplit = 64;
    static std::vector<double> lowr, lowi;
    lowr.resize(kSplit);
    lowi.resize(kSplit);
    const double step = -2.0 * std::numbers::pi / static_cast<double>(d);
    auto twiddle = [&](std::int64_t j) { return std::polar(1.0, step * static_cast<double>((f * j) % d)); };
    for (int r = 0; r < kSplit; ++r) {
        const cplx w = twiddle(r);
        lowr[static_cast<size_t>(r)] = w.real();
        lowi[static_cast<size_t>(r)] = w.imag();
    }
    cplx sx(0.0, 0.0), sy(0.0, 0.0);
    for (int first = 0; first < n; first += kSplit) {
        double bxr = 0.0, bxi = 0.0, byr = 0.0, byi = 0.0;
        const int count = std::min(kSplit, n - first);
        for (int r = 0; r < count; ++r) {
            const double v = x[first + r];
            const double tr = v * lowr[static_cast<size_t>(r)], ti = v * lowi[static_cast<size_t>(r)];
            const double j = first + r;
            bxr += tr;
            bxi += ti;
            byr += j * tr;
            byi += j * ti;
        }
        const cplx w = twiddle(first);
        sx += w * cplx(bxr, bxi);
        sy += w * cplx(byr, byi);
    }
    *X = sx;
    *Y = sy;
}

// Sub-step m of the interval that ends at bin k (1-based), 4096 to a bin:
// its frequency is 2 pi substep(k, m) / (4096 nfft) radians per sample, and
// sub-step 4097 is bin k itself, on the transform's own frequency.
std::int64_t substep(int k, int m) { return static_cast<std::int64_t>(k - 2) * kSubsteps + (m - 1); }
std::int64_t substeps() { return static_cast<std::int64_t>(kSubsteps) * cmunwr.nunwfft; }

void spectrumat(const float* x, int n, int k, int m, cplx* X, cplx* Y) {
    spectrum(x, n, substep(k, m), substeps(), X, Y);
}

// A point of the integration: its sub-step, X and Y there (when taken),
// the principal value and the phase derivative.
struct Point {
    int s = 0;
    bool taken = false;
    cplx X, Y;
    double p = 0.0, d = 0.0;
};

void take(const float* x, int n, int k, Point* at) {
    if (at->taken) return;
    spectrumat(x, n, k, at->s, &at->X, &at->Y);
    at->taken = true;
}

// How the phase turns from point a to point b, when the spectrum's path
// between them is known well enough to tell on which side of the origin
// it goes: the cubic through the ends with the ends' tangents
// (dX/dw = -i Y) departs from the path by less than the rounding of the
// sums plus the bound of the next Taylor term, sum |x_j| (j dw)^4 / 384,
// and keeps twice that away from the origin. False otherwise, or when
// the turn is not below pi.
bool turnwithin(const float* x, int n, int k, Point* a, Point* b, double* turn) {
    take(x, n, k, a);
    take(x, n, k, b);
    const cplx x1 = a->X, x2 = b->X;
    const double dw = 2.0 * std::numbers::pi * (b->s - a->s) / static_cast<double>(substeps());
    double magnitude = 0.0;
    for (int j = 0; j < n; ++j) magnitude += std::fabs(static_cast<double>(x[j]));
    const double span = static_cast<double>(n) * dw;
    const double error = magnitude * (span * span * span * span / 384.0 + 64.0 * DBL_EPSILON);
    const cplx t1 = cplx(0.0, -dw) * a->Y, t2 = cplx(0.0, -dw) * b->Y;
    const cplx c2 = 3.0 * (x2 - x1) - 2.0 * t1 - t2, c3 = 2.0 * (x1 - x2) + t1 + t2;
    auto cubic = [&](double u) { return x1 + u * (t1 + u * (c2 + u * c3)); };
    // Along the cubic in pieces that turn by no more than pi/4, halved
    // where they turn more; a point within the error ends the walk there
    // (the turn is then not known).
    double nearest = std::min(std::abs(x1), std::abs(x2));
    if (!(nearest > 2.0 * error)) return false;
    auto walk = [&](auto& self, double u0, cplx p0, double u1, cplx p1, int depth) -> double {
        const double d = std::arg(p1 / p0);
        if (std::fabs(d) <= std::numbers::pi / 4.0 || depth >= 60 || !(nearest > 2.0 * error)) return d;
        const double um = 0.5 * (u0 + u1);
        const cplx pm = cubic(um);
        nearest = std::min(nearest, std::abs(pm));
        return self(self, u0, p0, um, pm, depth + 1) + self(self, um, pm, u1, p1, depth + 1);
    };
    double sum = 0.0;
    constexpr int kPieces = 16;
    cplx before = x1;
    for (int i = 1; i <= kPieces; ++i) {
        const double u = static_cast<double>(i) / kPieces;
        const cplx at = i == kPieces ? x2 : cubic(u);
        nearest = std::min(nearest, std::abs(at));
        sum += walk(walk, u - 1.0 / kPieces, before, u, at, 0);
        before = at;
    }
    if (!(nearest > 2.0 * error) || !(std::fabs(sum) < std::numbers::pi)) return false;
    *turn = sum;
    return true;
}

}  // namespace

void spcval(int n, const float* x, double omega, float* xr, float* xi, float* yr, float* yi) {
    const double c = std::cos(omega);
    const double s = std::sin(omega);
    double s1 = 0.0, s2 = 0.0, t1 = 0.0, t2 = 0.0;  // s_(j-1), s_(j-2) and the same for t
    for (int j = 0; j < n; ++j) {
        const double sj = x[j] + 2.0 * c * s1 - s2;
        const double tj = static_cast<double>(j) * x[j] + 2.0 * c * t1 - t2;
        s2 = s1;
        s1 = sj;
        t2 = t1;
        t1 = tj;
    }
    const double theta = omega * (n - 1);
    const double ct = std::cos(theta), st = std::sin(theta);
    const double a = s1 - c * s2, b = s * s2;
    *xr = static_cast<float>(ct * a + st * b);
    *xi = static_cast<float>(-st * a + ct * b);
    const double ta = t1 - c * t2, tb = s * t2;
    *yr = static_cast<float>(ct * ta + st * tb);
    *yi = static_cast<float>(-st * ta + ct * tb);
}

void chkpha(float* phase, double pv, int* ok) {
    const float twopi = static_cast<float>(2.0 * PI_SHORT);
    const float h = static_cast<float>((*phase - pv) / twopi);
    const float m = std::trunc(h);
    const float c1 = static_cast<float>(m * twopi + pv);
    const float c2 = c1 + (h < 0.0f ? -twopi : twopi);
    const float d1 = std::fabs(c1 - *phase);
    const float d2 = std::fabs(c2 - *phase);
    if (d1 > cmunwr.unwtol && d2 > cmunwr.unwtol) {
        *ok = 0;
        return;
    }
    *ok = 1;
    *phase = d1 > d2 ? c2 : c1;
}

float estpha(const float* x, int n, int k, float* phase, float* deriv, double pv, double dk,
             int* ok) {
    // The pending end points, the bin's end at the bottom.
    Point stack[kStack];
    int top = 0;
    stack[0].s = kSubsteps + 1;
    stack[0].p = pv;
    stack[0].d = dk;
    Point start;  // the accepted start of the sub-interval
    start.s = 1;
    float phi = *phase;
    float dp = *deriv;
    *ok = 1;
    for (;;) {
        Point& e = stack[top];
        const float h = cmunwr.unwstep * static_cast<float>(e.s - start.s);
        const float inc = static_cast<float>(h * (dp + e.d));
        bool accept = std::fabs(inc - h * cmunwr.unwtrend) <= cmunwr.unwthres;
        float phic = phi + inc;
        if (accept) {
            int snapped = 0;
            chkpha(&phic, e.p, &snapped);
            accept = snapped != 0 && std::fabs(phic - phi) <= PI_SHORT;
        }
        double turn = 0.0;
        if (!accept && e.s - start.s <= 1 && turnwithin(x, n, k, &start, &e, &turn)) {
            // One sub-step, the smallest the integration takes, where the
            // end points' derivatives miss how the phase moves (the
            // spectrum passes close by a zero within it): the turn of the
            // spectrum's path, when that is known, on the branch of the
            // end's principal value.
            phic = static_cast<float>(phi + turn);
            int snapped = 0;
            chkpha(&phic, e.p, &snapped);
            accept = snapped != 0;
        }
        if (accept) {
            if (top == 0) return phic;
            start = e;
            phi = phic;
            *phase = phic;
            dp = static_cast<float>(e.d);
            *deriv = dp;
            --top;
            continue;
        }
        // Bisect the sub-interval from the start to the pending end point.
        if (e.s - start.s <= 1 || top + 1 >= kStack) break;
        Point& m = stack[++top];
        m = Point{};
        m.s = (e.s + start.s) / 2;
        take(x, n, k, &m);
        m.p = std::arg(m.X);
        m.d = -std::real(std::conj(m.X) * m.Y) / std::norm(m.X);
    }
    *ok = 0;
    return 0.0f;
}

}  // namespace keb
