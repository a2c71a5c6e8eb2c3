// Upsampling by an integer factor with a windowed-sinc interpolation
// filter, and STRETCH (module 10; correction.h).
#pragma once

namespace keb {

// The half of a symmetric low-pass for interpolation by the factor n:
// g[0] = 1 (the centre) and nc = m / 2 coefficients after it, an ideal
// low-pass at the input's Nyquist frequency under a Hamming window.
void lpdesign(int n, int m, float* g, int* nc);

// Interpolates the n samples x by the factor k into y (ny = (n - 1) k + 1
// samples): the inputs stay at every k-th output from the first, every
// other output is the sum of the inputs within m samples of it weighted
// by g[distance], the weights of each phase divided by their sum (a gain of
// exactly one at zero frequency), the sum formed in double.
void inter(const float* x, int n, int k, const float* g, int m, float* y, int* ny);

}  // namespace keb
