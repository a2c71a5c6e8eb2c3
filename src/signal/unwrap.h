// UNWRAP (module 6): amplitude and unwrapped (continuous) phase spectra of
// the data files in memory, and the routine that follows the phase from bin
// to bin.
#pragma once

namespace keb {

// Amplitude and unwrapped phase of x[0 .. n-1] padded to nfft (a power of
// two) for the bins 0 .. nfft/2, into amp and phase (nfft floats each);
// work1 .. work3 are nfft floats each, x may be amp. The spectra are
// transformed in double; bins without power stay out of the mean phase
// derivative, and zero frequency without power leaves the phase to start
// at the next bin's principal value. On failure at bin k (1-based) *done
// is k - 1, *ok 0, and from bin k on amp holds the amplitude and phase the
// phase derivative (0 where there is no power); *why, when given, is 1 for
// a bin without power, 2 for no consistent phase (0 for none, or a
// transform that failed).
void unwrap(const float* x, int n, int nfft, double pvthr, double intthr, float* work1,
            float* work2, float* work3, float* amp, float* phase, int* done, int* ok, int* why = nullptr);

void xunwr(int* nerr);

}  // namespace keb
