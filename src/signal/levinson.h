// Levinson recursion and prediction-error filters. Arrays are 0-based in
// C++ (the prediction coefficients c[0 .. order-1] are c_1 .. c_order).
// Errors are texts written into the caller's field (signal/liberr.h).
#pragma once

namespace keb {

// Work store of the block filters: the input block in w[0 .. 1999], the
// output block in w[2000 .. 3999]. pef and predfl zero it at entry.
constexpr int PEFBLOCK = 2000;
struct PefCom {
    float w[2 * PEFBLOCK];
};
extern PefCom pefcom;

// The prediction-error filter a[0 .. n-1] (a[0] = 1) and the reflection
// coefficients rc[0 .. n-2] of the autocorrelation r[0 .. n-1], n >= 2.
// r[0] = 0 gives "LEVIN *** Zero autocorrelation at lag 0 ***" with a and
// rc untouched.
void levin(const float* r, float* a, float* rc, int n, char* err, int errsize);
void levinD(const double* r, float* a, float* rc, int n, char* err, int errsize);
// The recursion kept in double through the filter and the reflection
// coefficients: on raw counts sitting on a large offset the filter's
// coefficients must cancel the offset's share far below a single-precision
// rounding.
void levinD(const double* r, double* a, double* rc, int n, char* err, int errsize);

// Prediction error y_j = x_j - sum_k c_k x_(j-delay-k) of x[0 .. nx-1]
// (samples before the start are 0), streamed through 2000-sample blocks;
// with mu != 0 the coefficients adapt. order + delay must stay below 2000.
void pef(const float* x, int nx, float* c, int order, int delay, double mu, float* y, char* err,
         int errsize);

// The inverse, all-pole filter y_j = x_j + sum_k c_k y_(j-k), order <= 12;
// y may be x.
void predfl(const float* x, int nx, const float* c, int order, float* y, char* err, int errsize);

// Undoes prewhitening with the filter a[0 .. order] (a[0] = 1), in place;
// order 1 .. 12.
void dewit(float* x, int nx, int order, const float* a, char* err, int errsize);

}  // namespace keb
