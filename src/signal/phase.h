// Phase unwrapping by integration of the phase derivative: the per-bin work
// of UNWRAP. Frequencies are in radians per sample.
#pragma once

namespace keb {

// Settings of one unwrapping run, set by the caller before the first bin.
struct CmUnwr {
    float unwthres;   // largest deviation of a phase increment from the trend
    float unwtol;     // largest distance of an integrated phase from a branch
    int nunwfft;      // FFT length
    float unwstep;    // pi / (4096 * nfft): half a sub-step of a bin
    float unwtrend;   // 2 x the mean phase derivative over the bins 0 .. nfft/2
};
extern CmUnwr cmunwr;

// X(w) = sum x_k exp(-i w k) into (xr, xi) and Y(w) = sum k x_k exp(-i w k)
// into (yr, yi), by a second-order recurrence in double.
void spcval(int n, const float* x, double omega, float* xr, float* xi, float* yr, float* yi);

// Snaps phase to the nearest 2 pi branch of the principal value pv: ok 1
// when a branch lies within cmunwr.unwtol (phase then takes it), else ok 0
// and phase unchanged.
void chkpha(float* phase, double pv, int* ok);

// The unwrapped phase at bin k (1-based, k >= 2) by adaptive integration
// from bin k-1, whose phase and derivative come in phase and deriv (they
// follow the accepted sub-steps); pv and dk are the principal value and the
// derivative at bin k. The spectrum between the bins is summed directly
// (not by spcval's recurrence, whose rounding hides how the spectrum passes
// close by a zero). Over one sub-step, the smallest step, where the ends'
// derivatives miss how the phase moves, the turn of the spectrum's path is
// taken when it is known and below pi. On failure ok is 0 and the result 0.
float estpha(const float* x, int n, int k, float* phase, float* deriv, double pv, double dk,
             int* ok);

}  // namespace keb
