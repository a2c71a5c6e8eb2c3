/*
 * Computes the roots of the low-pass prototypes, in closed form for Butterworth and Chebyshev and
 * from a table for Bessel. Each routine fills the poles, their codes and the entry count side by
 * side, so that entry k of each array describes the same section, and sets the reference gain that
 * goes with them. chebparm supplies the ripple factor that c1roots needs.
 */
#include "signal/iir_prototypes.h"

#include <cmath>

#include "runtime/fixedtext.h"
#include "runtime/numeric.h"

namespace keb {

namespace {

void setcode(char* codes, int slot, int k, const char* code) {
    // The copy length is read from the third character: 3 for CPZ, 2 for SP and CP, whose third
    // character is the terminating NUL.
    fstrncpy(codes + k * slot, slot - 1, code, code[2] ? 3 : 2);
}

struct BesselEntry {
    int order;
    double re;
    double im;
};

constexpr BesselEntry kBessel[] = {
#include "signal/bessel_roots.inc"
};

}  // namespace

void buroots(complexf* poles, char* codes, int slot, float* dcvalue, int* nentries, int n) {
    const int half = n / 2;
    *nentries = 0;
    if (n % 2 == 1) {
        poles[0] = flttocmplx(-1.0, 0.0);
        setcode(codes, slot, 0, "SP");
        *nentries = 1;
    }
    for (int k = 1; k <= half; ++k) {
        const float frac = static_cast<float>(2 * k - 1) / static_cast<float>(2 * n);
        // The angle lies between pi/2 and pi, which keeps the poles in the left half plane: n = 3,
        // k = 1 gives 120 degrees and the pole -0.5 + 0.866i.
        const float angle = static_cast<float>(PI_SINGLE * (0.5 + static_cast<double>(frac)));
        poles[*nentries] = flttocmplx(std::cos(angle), std::sin(angle));
        setcode(codes, slot, *nentries, "CP");
        ++*nentries;
    }
    *dcvalue = 1.0f;
}

void beroots(complexf* poles, char* codes, int slot, float* dcvalue, int* nentries, int n) {
    *nentries = 0;
    for (const BesselEntry& e : kBessel) {
        if (e.order != n) continue;
        poles[*nentries] = flttocmplx(e.re, e.im);
        // The exact comparison works because im comes straight from the table and is not computed.
        setcode(codes, slot, *nentries, e.im == 0.0 ? "SP" : "CP");
        ++*nentries;
    }
    *dcvalue = 1.0f;
}

void chebparm(double a, double tb, int n, float* eps, float* ripple) {
    const float omegas = static_cast<float>(1.0 + tb);
    const float alpha =
        static_cast<float>(powi(omegas + std::sqrt(static_cast<double>(omegas) * omegas - 1.0), n));
    // g is the Chebyshev polynomial T_n at omegas, computed as cosh(n * acosh(omegas)): tb = 0.25
    // and n = 2 give omegas = 1.25, alpha = 2^2 = 4 and g = 17 / 8 = 2.125.
    const float g = static_cast<float>((static_cast<double>(alpha) * alpha + 1.0) / (2.0 * alpha));
    *eps = static_cast<float>(std::sqrt(a * a - 1.0) / g);
    *ripple = static_cast<float>(1.0 / std::sqrt(static_cast<double>(*eps) * *eps + 1.0));
}

void c1roots(complexf* poles, char* codes, int slot, float* dcvalue, int* nentries, int n,
             double eps) {
    const int half = n / 2;
    // The logarithm and exponential below take the n-th root, after which s and c are the sinh and
    // cosh of asinh(1 / eps) / n, the half axes of the pole ellipse. For eps = 0.75 and n = 2,
    // gamma goes from 3 to 1.732, with s = 0.577 and c = 1.155.
    float gamma = static_cast<float>((1.0 + std::sqrt(1.0 + eps * eps)) / eps);
    gamma = static_cast<float>(std::log(static_cast<double>(gamma)) / n);
    gamma = static_cast<float>(std::exp(static_cast<double>(gamma)));
    const float s = static_cast<float>((gamma - 1.0 / gamma) * 0.5);
    const float c = static_cast<float>((gamma + 1.0 / gamma) * 0.5);
    *nentries = 0;
    for (int k = 1; k <= half; ++k) {
        setcode(codes, slot, *nentries, "CP");
        const float angle = static_cast<float>(2 * k - 1) * PI_SINGLE / static_cast<float>(2 * n);
        poles[*nentries] = flttocmplx(-s * std::sin(static_cast<double>(angle)),
                                      c * std::cos(static_cast<double>(angle)));
        ++*nentries;
    }
    // T_n(0) is 0 for odd n and +-1 for even n, so an even order starts at the bottom of the
    // ripple at DC.
    if (n % 2 == 1) {
        setcode(codes, slot, half, "SP");
        poles[half] = flttocmplx(-s, 0.0);
        ++*nentries;
        *dcvalue = 1.0f;
    } else {
        *dcvalue = static_cast<float>(1.0 / std::sqrt(1.0 + eps * eps));
    }
}

void c2roots(complexf* poles, complexf* zeros, char* codes, int slot, float* dcvalue,
             int* nentries, int n, double a, double omegas) {
    const int half = n / 2;
    float gamma = static_cast<float>(a + std::sqrt(a * a - 1.0));
    gamma = static_cast<float>(std::log(static_cast<double>(gamma)) / n);
    gamma = static_cast<float>(std::exp(static_cast<double>(gamma)));
    const float s = static_cast<float>((gamma - 1.0 / gamma) * 0.5);
    const float c = static_cast<float>((gamma + 1.0 / gamma) * 0.5);
    *nentries = 0;
    for (int k = 1; k <= half; ++k) {
        setcode(codes, slot, *nentries, "CPZ");
        const float angle = static_cast<float>(2 * k - 1) * PI_SINGLE / static_cast<float>(2 * n);
        const float alpha = static_cast<float>(-s * std::sin(static_cast<double>(angle)));
        const float beta = static_cast<float>(c * std::cos(static_cast<double>(angle)));
        const float denom = alpha * alpha + beta * beta;
        poles[*nentries] = flttocmplx(omegas * alpha / denom, -omegas * beta / denom);
        zeros[*nentries] = flttocmplx(0.0, omegas / std::cos(static_cast<double>(angle)));
        ++*nentries;
    }
    if (n % 2 == 1) {
        setcode(codes, slot, half, "SP");
        // An attenuation of exactly 1 would make s zero here, hence the need for a above 1.
        poles[half] = flttocmplx(-omegas / s, 0.0);
        ++*nentries;
    }
    *dcvalue = 1.0f;
}

}  // namespace keb
