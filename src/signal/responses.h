// Responses of IIR designs and the sequence routines of the spectral
// estimators. Sections as in signal/iir.h: analog N(s)/D(s) with s in rad/s,
// or digital N(z^-1)/D(z^-1). Arrays are 0-based in C++.
#pragma once

namespace keb {

// Designs the filter of signal/iir.h and evaluates one response at npts
// points into y. A code whose first character is "D" asks for the digital
// filter ("DAM", "DPH", "DGD": amplitude, phase in degrees, group delay in
// seconds from 0 to the Nyquist frequency, which *fmin and *fmax receive),
// the design the filter commands run (design(), rounded to single
// precision); otherwise the analog filter ("AM", "PH", "GD", from the
// single-precision prototypes and band routines) on the grid of afr
// between *fmin and *fmax, the frequencies going into x.
void inspect(int iord, const char* type, const char* aproto, double a, double trbndw, double fl,
             double fh, double ts, const char* code, int npts, float* fmin, float* fmax,
             const char* grid, float* y, float* x);

// Analog response at npts frequencies from fmin to fmax Hz, on a "LOG" or
// "LIN" grid (first three characters): x receives the frequencies, y the
// amplitude ("AM"), phase in degrees ("PH") or group delay in s ("GD").
void afr(const float* sn, const float* sd, int nsects, const char* code, const char* grid,
         double fmin, double fmax, int npts, float* y, float* x);

// Digital response at npts frequencies from 0 to the Nyquist frequency:
// amplitude ("AM"), phase in degrees ("PH") or group delay in s ("GD").
void dfr(const float* sn, const float* sd, int nsects, const char* code, int npts, double ts,
         float* y);

// Folds x[0 .. n-1] into y[0 .. m-1]: x[g-1] is added to y[(g - ifirst) mod m]
// (1-based g and ifirst, the remainder taken non-negative).
void alias(const double* x, int ifirst, int n, int m, double* y);

// Shifts x[0 .. n-1] by k into y (a distinct array): type "C" circular, "L"
// linear (zero fill). |k| >= n or another type sets the error text.
void shift(const double* x, int n, int k, const char* type, double* y, char* err, int errsize);

// The first column c[0 .. m-1] of the inverse of the symmetric Toeplitz
// matrix of r[0 .. m-1], in double: an autocorrelation's lags may differ
// far below a single-precision rounding (raw counts on an offset).
void unit(const double* r, double* c, int m);

// The next column c of that inverse from the first column a and the
// previous column b.
void step(const double* r, const double* a, const double* b, double* c, int m);

}  // namespace keb
