// UNWRAP (module 6): amplitude and unwrapped (continuous) phase spectra of
// the data files in memory, and the routine that follows the phase from bin
// to bin.
#pragma once

namespace keb {

// Amplitude and unwrapped phase of x[0 .. n-1] padded to nfft (a power of
// two) for the bins 0 .. nfft/2, into amp and phase (nfft floats each);
// work1 .. work3 are nfft floats each, x may be amp. On failure at bin k
// (1-based) *done is k - 1, *ok 0, and from bin k on amp holds the
// amplitude and phase the phase derivative.
void unwrap(const float* x, int n, int nfft, double pvthr, double intthr, float* work1,
            float* work2, float* work3, float* amp, float* phase, int* done, int* ok);

void xunwr(int* nerr);

}  // namespace keb
