// IIR filter design and application. A design is a cascade of at most 10
// second-order sections: section j (0-based) owns elements 3j .. 3j+2 of the
// numerator sn and the denominator sd. Before bilin2 element k is the
// coefficient of s^k; after it, of z^-k, with sd[3j] exactly 1:
//   (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2),
// the filter being the product of the sections in array order.
//
// Prototype codes (first two characters): "BU" Butterworth, "BE" Bessel,
// "C1" Chebyshev type I, "C2" Chebyshev type II. Band types: "LP", "HP",
// "BP", "BR". Low-pass uses only the high corner fh, high-pass only the low
// corner fl. The attenuation a is the ratio of passband to stopband amplitude,
// the transition bandwidth tb the width of the transition band as a fraction
// of the passband edge; Butterworth and Bessel ignore both.
#pragma once

#include <string>

namespace keb {

// Section capacity of a design.
constexpr int MAXSECTIONS = 10;

// Filters the samples in place: designs the filter and applies it once
// forward (passes 1) or forward and then backward (any other value). The
// caller checks order (1 .. 10), corners (designfault, and not above the
// Nyquist frequency 0.5/ts) and the codes first.
void xapiir(float* data, int nsamps, const char* aproto, double trbndw, double a, int iord,
            const char* type, double flo, double fhi, double ts, int passes);

// Empty when design() can make the filter; otherwise the reason, for the
// commands' error 1612. A design needs its corner above 0 (the high corner of
// a low-pass, the low corner of every other type), a band-pass or band-reject
// its high corner above its low one and, for Chebyshev filters, an
// attenuation above 1.
std::string designfault(const char* type, const char* aproto, double a, double fl, double fh);

// The digital sections of a design (30 values each at least) and their count:
// ceil(iord/2) for LP and HP, iord for BP and BR. Note the Chebyshev
// parameters come attenuation first here, transition bandwidth first in
// xapiir. The whole design is in double (iir_analog.h): the corners
// pre-warped, the prototype's roots, the band transformation and the
// bilinear map. Rounded to single precision, the roots move a Chebyshev
// filter's response by tens of roundings, and the coefficients of a
// section whose poles lie near z = 1 change its gain at zero frequency by
// parts in a million, which on samples with a large offset is many counts.
// The float form is the double design rounded.
void design(int iord, const char* type, const char* aproto, double a, double trbndw, double fl,
            double fh, double ts, double* sn, double* sd, int* nsects);
void design(int iord, const char* type, const char* aproto, double a, double trbndw, double fl,
            double fh, double ts, float* sn, float* sd, int* nsects);

// Runs the samples through the sections in place, each section from zero
// state; with zerophase != 0 a second, backward pass follows. The states
// and arithmetic are double; each output sample is rounded once.
void apply(float* data, int nsamps, int zerophase, const double* sn, const double* sd, int nsects);
void apply(float* data, int nsamps, int zerophase, const float* sn, const float* sd, int nsects);

// Moves analog sections with cutoff 1 rad/s to the corner f in Hz.
void cutoffs(float* sn, float* sd, int nsects, double f);

// Bilinear transform s = (1 - z^-1) / (1 + z^-1) of every analog section; a
// first-order section (b2 = a2 = 0) stays first order.
void bilin2(float* sn, float* sd, int nsects);
void bilin2(double* sn, double* sd, int nsects);

}  // namespace keb
