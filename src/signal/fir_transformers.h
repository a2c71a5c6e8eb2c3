// FIR transformers: a 201-tap Hilbert transformer or differentiator applied
// through block FFTs (HILBERT and ENVELOPE use the Hilbert transformer).
// Arrays are 0-based in C++.
#pragma once

namespace keb {

// Work floats firtrn needs: the taps.
constexpr int FIRTRNWORK = 201;

// Applies the 201-tap transformer of the type ("HILBERT" on 7 characters,
// "DERIVATIVE" on 10) to x[0 .. n-1] into y (y may be x), centred: the
// operator's 100-sample delay is taken out, so the last 100 outputs are 0.
// Another type gives all zeros.
void firtrn(const char* type, const float* x, int n, float* work, float* y);

// Convolves x[0 .. n-1] with taps[0 .. ntaps-1] (ntaps - 1 < l, l a power
// of two): y[j] = sum_m taps[m] x[j-m], earlier inputs 0. y may be x. The
// transforms and products are done in double, the outputs rounded once.
void overlp(const float* x, int n, float* y, const float* taps, int ntaps, int l);

// Shifts x[0 .. n-1] in place by shift samples (positive: later), filling
// with 0; |shift| > n prints a message and changes nothing.
void zshft(float* x, int n, int shift);

}  // namespace keb
