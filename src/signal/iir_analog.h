// The analog sections of an IIR design in double precision, from the
// prototype's roots to the band: the same prototypes (Butterworth, Bessel,
// Chebyshev types I and II) and band transformations as the single-precision
// routines of iir_prototypes.h and iir_bands.h, every step in double. The
// digital design (iir.h) maps these sections with the bilinear transform:
// roots and sections rounded to single precision on the way put a
// Chebyshev filter's poles off by tens of roundings, which on samples with
// a large offset is counts.
#pragma once

namespace keb {

// The sections (element 3j + k the coefficient of s^k of section j) of the
// prototype `aproto` ("BU", "BE", "C1", "C2") of order iord (1 .. 10) for
// the band type `type` ("LP", "HP", "BP", "BR"), with the attenuation a and
// transition bandwidth tb of the Chebyshev filters. The corners wl and wh
// are in rad/s: a low-pass takes wh, a high-pass wl, the band types both
// (wl < wh). Returns the number of sections: ceil(iord/2) for LP and HP,
// iord for BP and BR, 0 for an unknown code.
int analogsections(int iord, const char* type, const char* aproto, double a, double tb, double wl, double wh,
                   double* sn, double* sd);

}  // namespace keb
