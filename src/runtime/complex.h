// Single-precision complex arithmetic for the filter, spectral, response and
// array-analysis code. Values are passed and returned by value; the
// transcendental routines work in double precision and round to float.
#pragma once

namespace keb {

struct complexf {
    float re;
    float im;
};

complexf flttocmplx(double re, double im);
double cmplxtof(complexf z);  // the real part
double aimag(complexf z);     // the imaginary part
complexf cmplxadd(complexf a, complexf b);
complexf cmplxsub(complexf a, complexf b);
complexf cmplxmul(complexf a, complexf b);
// a / b. A zero divisor gives the IEEE result rather than stopping: both
// parts NaN for 0 / 0, infinite parts (NaN where a's part is 0) otherwise.
complexf cmplxdiv(complexf a, complexf b);
complexf cmplxcj(complexf z);
complexf cmplxneg(complexf z);
double cmplxabs(complexf z);
// The angle in radians; NaN for 0.
double cmplxang(complexf z);
complexf cmplxsqrt(complexf z);
complexf cmplxlog(complexf z);
complexf cmplxexp(complexf z);
// z to the real power p; 0 for z == 0.
complexf cmplxpow(complexf z, double p);

}  // namespace keb
