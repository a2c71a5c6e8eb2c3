// Analog low-pass prototypes of the IIR filters: poles (and, for Chebyshev
// type II, zeros) of a filter of order n with its cutoff at 1 rad/s, one entry
// per second-order section. Arrays are 0-based in C++: entry k (1-based) is
// element k-1. Only one member of each conjugate pair is stored.
//
// Root-kind codes are written into slots of `slot` characters each: slot k
// holds "SP" (a single real pole), "CP" (a conjugate pole pair) or "CPZ" (a
// conjugate pole pair with its conjugate pair of imaginary-axis zeros),
// blank-padded to slot - 1 characters and ended by a NUL.
#pragma once

#include "runtime/complex.h"

namespace keb {

// The largest order of the prototypes (and the section capacity of a design).
constexpr int MAXIIRORDER = 10;

// Butterworth: the real pole of an odd order first, then the pairs from the
// one nearest the imaginary axis. Reference gain 1.
void buroots(complexf* poles, char* codes, int slot, float* dcvalue, int* nentries, int n);

// Bessel, orders 1 to 10 from the table in bessel_roots.inc (-3 dB at
// 1 rad/s): the pairs first, the real pole of an odd order last. Reference
// gain 1. An order outside 1 .. 10 gives no entries.
void beroots(complexf* poles, char* codes, int slot, float* dcvalue, int* nentries, int n);

// Chebyshev type I ripple factor eps for attenuation a (passband over
// stopband amplitude, above 1) and transition bandwidth tb (stopband edge at
// 1 + tb), and the passband ripple 1/sqrt(1 + eps^2).
void chebparm(double a, double tb, int n, float* eps, float* ripple);

// Chebyshev type I with ripple factor eps (above 0): the pairs first, the
// real pole of an odd order last. Reference gain 1 for an odd order,
// 1/sqrt(1 + eps^2) for an even one.
void c1roots(complexf* poles, char* codes, int slot, float* dcvalue, int* nentries, int n,
             double eps);

// Chebyshev type II (inverse Chebyshev) with attenuation a (above 1) and
// stopband edge omegas: each pair with its zeros on the imaginary axis at or
// above omegas ("CPZ"), the real pole of an odd order last. Reference gain 1.
void c2roots(complexf* poles, complexf* zeros, char* codes, int slot, float* dcvalue,
             int* nentries, int n, double a, double omegas);

}  // namespace keb
