/*
 * Evaluates filters held as cascades of second-order sections, three coefficients each in
 * ascending powers, and does sequence arithmetic on plain arrays. A digital design arrives as
 * finished sections and is evaluated around the unit circle; an analog one is built from prototype
 * roots through a band transform and evaluated along the imaginary axis. Both evaluations multiply
 * the section ratios into one product, which gives amplitude and phase, and sum the sections'
 * group delays separately, so no phase is differenced. The Toeplitz routines depend on order: the
 * first column of the inverse must exist before the later columns can be stepped from it.
 */
#include "signal/responses.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "runtime/complex.h"
#include "signal/iir.h"
#include "signal/iir_bands.h"
#include "signal/iir_prototypes.h"
#include "signal/liberr.h"

namespace keb {

namespace {

// Compares two characters only, so longer names with the same start also match.
bool is(const char* code, const char* two) { return std::strncmp(code, two, 2) == 0; }

complexf cf(double v) { return flttocmplx(v, 0.0); }

// (c2 * s + c1) * s + c0 and its scaled derivative (2 c2 * s + c1) * s.
complexf quad(const float* c, complexf s) {
    return cmplxadd(cmplxmul(cmplxadd(cmplxmul(cf(c[2]), s), cf(c[1])), s), cf(c[0]));
}

// The product with the conjugate has no imaginary part, so its real part is the whole squared
// magnitude. It serves both the amplitude and the tests for an exact zero.
float sqmag(complexf q) { return static_cast<float>(cmplxtof(cmplxmul(q, cmplxcj(q)))); }

}  // namespace

void inspect(int iord, const char* type, const char* aproto, double a, double trbndw, double fl,
             double fh, double ts, const char* code, int npts, float* fmin, float* fmax,
             const char* grid, float* y, float* x) {
    const bool digital = code[0] == 'D';
    float sn[3 * MAXSECTIONS] = {}, sd[3 * MAXSECTIONS] = {};
    int nsects = 0;
    if (digital) {
        // The digital responses are those of the design the filter
        // commands run (in double, here rounded).
        design(iord, type, aproto, a, trbndw, fl, fh, ts, sn, sd, &nsects);
        *fmin = 0.0f;
        *fmax = static_cast<float>(1.0 / (2.0 * ts));
        // Skipping the leading D leaves the two-letter code that dfr compares, so DAM arrives as
        // AM. This path returns without writing x; the caller has only the two end frequencies,
        // for example 0 and 50 Hz for ts = 0.01.
        dfr(sn, sd, nsects, code + 1, npts, ts, y);
        return;
    }
    complexf poles[MAXIIRORDER], zeros[MAXIIRORDER];
    char codes[MAXIIRORDER * 4];
    float dcvalue = 1.0f;
    if (is(aproto, "BU")) {
        buroots(poles, codes, 4, &dcvalue, &nsects, iord);
    } else if (is(aproto, "BE")) {
        beroots(poles, codes, 4, &dcvalue, &nsects, iord);
    } else if (is(aproto, "C1")) {
        float eps, ripple;
        chebparm(a, trbndw, iord, &eps, &ripple);
        c1roots(poles, codes, 4, &dcvalue, &nsects, iord, eps);
    } else if (is(aproto, "C2")) {
        // The stopband edge relative to a passband edge of 1: a trbndw of 0.3 gives 1.3.
        const float omegar = static_cast<float>(1.0 + trbndw);
        c2roots(poles, zeros, codes, 4, &dcvalue, &nsects, iord, a, omegar);
    }
    const double wl = fl, wh = fh;
    if (is(type, "BP")) {
        lptbp(poles, zeros, codes, 4, dcvalue, &nsects, wl, wh, sn, sd);
    } else if (is(type, "BR")) {
        lptbr(poles, zeros, codes, 4, dcvalue, &nsects, wl, wh, sn, sd);
    } else if (is(type, "LP")) {
        // Low-pass and high-pass sections are built first and then moved to their one cutoff by
        // cutoffs, wh for LP and wl for HP. The band types take both edges inside their transform,
        // which also receives nsects by address.
        lp(poles, zeros, codes, 4, dcvalue, nsects, sn, sd);
        cutoffs(sn, sd, nsects, wh);
    } else if (is(type, "HP")) {
        lpthp(poles, zeros, codes, 4, dcvalue, nsects, sn, sd);
        cutoffs(sn, sd, nsects, wl);
    } else {
        // With no sections afr's product stays at 1, so an unknown type gives amplitude 1, phase 0
        // and delay 0.
        nsects = 0;
    }
    afr(sn, sd, nsects, code, grid, *fmin, *fmax, npts, y, x);
}

void afr(const float* sn, const float* sd, int nsects, const char* code, const char* grid,
         double fmin, double fmax, int npts, float* y, float* x) {
    const float twopi = 2.0f * 3.14159265f;
    const bool log = std::strncmp(grid, "LOG", 3) == 0;
    float start = static_cast<float>(fmin), stop = static_cast<float>(fmax);
    if (log) {
        // Equal steps in the logarithm give equal frequency ratios: five points from 0.01 to 100
        // Hz fall at about 0.01, 0.1, 1, 10 and 100. Both limits must be above zero on this grid.
        start = static_cast<float>(std::log(fmin));
        stop = static_cast<float>(std::log(fmax));
    }
    // Each point worked out from its index in double, not stepped by
    // addition.
    const double delta = npts > 1 ? (static_cast<double>(stop) - start) / (npts - 1) : 0.0;
    for (int i = 0; i < npts; ++i) {
        const double g = start + i * delta;
        const float f = static_cast<float>(log ? std::exp(g) : g);
        x[i] = f;
        const complexf s = flttocmplx(0.0, twopi * f);
        complexf h = cf(1.0);
        float tau = 0.0f;
        for (int j = 0; j < nsects; ++j) {
            const float* b = sn + 3 * j;
            const float* a = sd + 3 * j;
            const complexf num = quad(b, s);
            const complexf dnum = cmplxadd(cmplxmul(cf(2.0f * b[2]), s), cf(b[1]));
            // Along s = i w the delay is the real part of D'/D - N'/N, in seconds because s is in
            // rad/s. Where N is exactly zero, N''/N' replaces the ratio to avoid dividing by zero.
            // For a notch c2 s^2 + c0 away from s = 0 that quotient is purely imaginary and adds
            // no delay.
            if (sqmag(num) != 0.0f) tau -= static_cast<float>(cmplxtof(cmplxdiv(dnum, num)));
            else tau -= static_cast<float>(cmplxtof(cmplxdiv(cf(2.0f * b[2]), dnum)));
            const complexf den = quad(a, s);
            const complexf dden = cmplxadd(cmplxmul(cf(2.0f * a[2]), s), cf(a[1]));
            if (sqmag(den) != 0.0f) tau += static_cast<float>(cmplxtof(cmplxdiv(dden, den)));
            else tau += static_cast<float>(cmplxtof(cmplxdiv(cf(2.0f * a[2]), dden)));
            h = cmplxdiv(cmplxmul(h, num), den);
        }
        // The phase is the principal value, between -180 and 180 degrees, and is not unwrapped. A
        // code that matches none of the three leaves y[i] as it was.
        if (is(code, "AM")) y[i] = static_cast<float>(std::sqrt(static_cast<double>(sqmag(h))));
        else if (is(code, "PH"))
            y[i] = static_cast<float>(std::atan2(aimag(h), cmplxtof(h)) * 360.0 / twopi);
        else if (is(code, "GD")) y[i] = tau;
    }
}

void dfr(const float* sn, const float* sd, int nsects, const char* code, int npts, double ts,
         float* y) {
    using cd = std::complex<double>;
    // Each angle worked out from its index, and the sections evaluated, in
    // double: near a zero on the unit circle the single-precision sums
    // cancel.
    const double delta = npts > 1 ? 3.141592653589793 / (npts - 1) : 0.0;
    auto poly = [](const float* c, cd z) {
        return (static_cast<double>(c[2]) * z + static_cast<double>(c[1])) * z + static_cast<double>(c[0]);
    };
    for (int i = 0; i < npts; ++i) {
        const double omega = i * delta;
        // This z stands for z^-1 = exp(-i omega), which is why the coefficients run in ascending
        // powers of it.
        const cd z(std::cos(omega), -std::sin(omega));
        cd h(1.0, 0.0);
        double tau = 0.0;
        for (int j = 0; j < nsects; ++j) {
            const float* b = sn + 3 * j;
            const float* a = sd + 3 * j;
            const cd num = poly(b, z);
            // This is z N'(z). The real part of z N'/N is the numerator's delay in samples: N = z,
            // a pure one-sample delay, gives 1. The denominator's share is subtracted, and ts
            // turns the sum into seconds.
            const cd mnum = (2.0 * static_cast<double>(b[2]) * z + static_cast<double>(b[1])) * z;
            // A symmetric numerator 1 + b z + z^2 delays by one sample at every frequency, so the
            // value used at its zero continues the curve on either side.
            if (num != 0.0) tau += (mnum / num).real();
            else tau += 1.0;  // a zero on the unit circle: one sample
            const cd den = poly(a, z);
            const cd mden = (2.0 * static_cast<double>(a[2]) * z + static_cast<double>(a[1])) * z;
            tau -= (mden / den).real();
            h = h * num / den;
        }
        if (is(code, "AM")) y[i] = static_cast<float>(std::abs(h));
        else if (is(code, "PH"))
            y[i] = static_cast<float>(std::atan2(h.imag(), h.real()) * 180.0 / 3.141592653589793);
        else if (is(code, "GD")) y[i] = static_cast<float>(tau * ts);
    }
}

namespace {

template <class T>
void aliasT(const T* x, int ifirst, int n, int m, T* y) {
    for (int i = 0; i < m; ++i) y[i] = 0;
    if (m < 1) return;
    // The second remainder step keeps the index non-negative, since % takes the sign of its left
    // operand. With ifirst = 3 and m = 4, -2 becomes 2, so x[0] goes to y[2], x[1] to y[3] and
    // x[2] wraps to y[0].
    int pos = ((1 - ifirst) % m + m) % m;  // where x[0] goes
    for (int g = 0; g < n; ++g) {
        y[pos] += x[g];
        if (++pos == m) pos = 0;
    }
}

template <class T>
void shiftT(const T* x, int n, int k, const char* type, T* y, char* err, int errsize) {
    seterrtext(err, errsize, " ");
    // This bound keeps the indices below inside x and y; it also turns away n = 0, even for k = 0.
    // On either error y is left unwritten.
    if (std::abs(k) >= n) {
        seterrtext(err, errsize, " SHIFT *** shift larger than data record *** ");
        return;
    }
    const bool circular = type[0] == 'C';
    if (!circular && type[0] != 'L') {
        seterrtext(err, errsize, " SHIFT *** illegal shift type *** ");
        return;
    }
    if (k >= 0) {
        // For n = 4 and k = 1 a circular shift gives x3, x0, x1, x2. Sharing one array would
        // overwrite samples before they are read.
        for (int i = 0; i < n - k; ++i) y[i + k] = x[i];
        for (int i = 0; i < k; ++i) y[i] = circular ? x[n - k + i] : T(0);
    } else {
        const int j = -k;
        for (int i = 0; i < n - j; ++i) y[i] = x[i + j];
        for (int i = 0; i < j; ++i) y[n - j + i] = circular ? x[i] : T(0);
    }
}

template <class T>
void unitT(const T* r, T* c, int m) {
    // Each pass reads c from both ends, so the new column is built here and copied back
    // afterwards.
    std::vector<T> w(static_cast<std::size_t>(m), T(0));
    for (int i = 0; i < m; ++i) c[i] = 0;
    if (m < 1) return;
    c[0] = static_cast<T>(1.0 / r[0]);
    // 1-based as in the recursion: c_j is c[j-1], r_j is r[j-1].
    for (int i = 1; i <= m - 1; ++i) {
        // e is what the enlarged matrix's new last row gives for the old column extended by a
        // zero. Mixing that column with its reversal by beta and alpha cancels e and restores the
        // leading 1. For r = {2, 1}: c0 = 0.5, e = 0.5, beta = 4/3 and alpha = -2/3, so c = {2/3,
        // -1/3}.
        double e = 0.0;
        for (int j = 1; j <= i; ++j) e += static_cast<double>(r[i - j + 1]) * c[j - 1];
        // alpha = 1/(e - 1/e) and beta = -alpha/e, written so that e = 0
        // (lag sums that cancel, as for a white or first-order series)
        // does not divide zero by zero.
        const double alpha = e / (e * e - 1.0);
        const double beta = 1.0 / (1.0 - e * e);
        w[0] = static_cast<T>(beta * c[0]);
        w[i] = static_cast<T>(alpha * c[0]);
        for (int j = 2; j <= i; ++j) w[j - 1] = static_cast<T>(beta * c[j - 1] + alpha * c[i - j + 1]);
        for (int j = 0; j < m; ++j) c[j] = w[j];
    }
}

template <class T>
void stepT(const T* r, const T* a, const T* b, T* c, int m) {
    // For r = {2, 1} with a and b both {2/3, -1/3}, s1 = 2/3, s2 = -1/3 and q = -1/2. Then t =
    // -1/2 and u = 1/2, giving c = {-1/3, 2/3}, the second column. a[0] must not be zero.
    double s1 = 0.0, s2 = 0.0;
    for (int j = 2; j <= m; ++j) {
        s1 += static_cast<double>(r[j - 1]) * b[j - 2];
        s2 += static_cast<double>(r[j - 1]) * a[m - j + 1];
    }
    const T q = b[m - 1] / a[0];
    const double t = -s1 + s2 * q;
    const double u = -q;
    c[0] = static_cast<T>(t * a[0]);
    // c must be separate from a and b, because later passes still read entries at positions
    // already written.
    for (int j = 2; j <= m; ++j) c[j - 1] = static_cast<T>(b[j - 2] + t * a[j - 1] + u * a[m - j + 1]);
}

}  // namespace

void alias(const double* x, int ifirst, int n, int m, double* y) { aliasT(x, ifirst, n, m, y); }

void shift(const double* x, int n, int k, const char* type, double* y, char* err, int errsize) {
    shiftT(x, n, k, type, y, err, errsize);
}

void unit(const double* r, double* c, int m) { unitT(r, c, m); }

void step(const double* r, const double* a, const double* b, double* c, int m) { stepT(r, a, b, c, m); }

}  // namespace keb
