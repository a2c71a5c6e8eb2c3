// In-place split-radix FFT of real data, the transform of the spectrogram's
// periodogram path, in double: the lags of raw counts on a large offset
// differ from one another far below a single-precision rounding of lag 0.
#pragma once

namespace keb {

// Forward transform of the n = 2^m values of x (m >= 1), unscaled, with
// X(k) = sum x[t] e^(-2 pi i k t / n). Afterwards (0-based): x[0] = Re X(0),
// x[k] = Re X(k) for k = 1 .. n/2, x[n-k] = Im X(k) for k = 1 .. n/2 - 1.
void zrvfft(double* x, int m);

// One butterfly stage of length s over the whole array of n values; x1 .. x4
// are the array and its views starting q, 2q and 3q values later, each used
// 1-based as x1[i] for i = 1 .. n (the pointers point one before the first).
void zstage(int n, int s, int q, double* x1, double* x2, double* x3, double* x4);

}  // namespace keb
