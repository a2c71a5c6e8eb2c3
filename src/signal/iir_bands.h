// Band transformations of the analog low-pass prototypes (iir_prototypes.h)
// into analog second-order sections: section j (0-based) owns elements
// 3j, 3j+1, 3j+2 of sn (numerator) and sd (denominator), element k being the
// coefficient of s^k. Each routine also scales the first section so that the
// filter has the reference gain dcvalue at its reference frequency (DC for
// low-pass and band-reject, high frequencies for high-pass, the band centre
// for band-pass). Entries whose code is not CPZ, CP or SP give no section.
#pragma once

#include "runtime/complex.h"

namespace keb {

// Low-pass with the cutoff kept at 1 rad/s; one section per entry.
void lp(const complexf* poles, const complexf* zeros, const char* codes, int slot, double dcvalue,
        int nentries, float* sn, float* sd);

// High-pass (s replaced by 1/s), cutoff 1 rad/s; one section per entry.
void lpthp(const complexf* poles, const complexf* zeros, const char* codes, int slot,
           double dcvalue, int nentries, float* sn, float* sd);

// Band-pass between the (pre-warped) edges fl and fh in Hz. *count holds the
// entry count on entry and the section count on return.
void lptbp(const complexf* poles, const complexf* zeros, const char* codes, int slot,
           double dcvalue, int* count, double fl, double fh, float* sn, float* sd);

// Band-reject between fl and fh in Hz; *count as for lptbp.
void lptbr(const complexf* poles, const complexf* zeros, const char* codes, int slot,
           double dcvalue, int* count, double fl, double fh, float* sn, float* sd);

}  // namespace keb
