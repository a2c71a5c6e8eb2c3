// The adaptive Wiener filter: a prediction-error filter designed from the
// autocorrelation of a window of the series, and WIENER (module 6).
#pragma once

namespace keb {

constexpr int MWIENER = 100;  // filter coefficients at most

// Filters the n samples x into out (which may be x) with the q-coefficient
// (2 .. 100) prediction-error filter designed on the wlen samples from the
// 1-based sample first (terms outside 1 .. n left out). Without lepsfixed
// white noise is added to the zero lag, from 1e-05 up to 0.01, while the
// design is unstable (a reflection coefficient above 0.999 in size), each
// step printed as warning 1614; *unstable is 1 when the design used stayed
// unstable. With lmuauto, or a mu other than 0, the coefficients adapt
// sample by sample (least mean squares). 0, or 1621 when the window's zero
// lag (with the noise added) is not positive: no filter, out untouched.
int wiener(const float* x, int n, int first, int wlen, int q, int lmuauto, double mu, int lepsfixed,
           double eps, float* out, int* unstable);

// WIENER: settings in cmsam and kmsam.
void xwnr(int* nerr);

}  // namespace keb
