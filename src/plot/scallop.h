// Scallop filtering of a spectrogram: each spectrum smoothed along
// frequency over a narrow and a wide window, the wide result taken from the
// narrow one. Texts are written to standard output.
#pragma once

namespace keb {

// src and dst: nrows x ncols in row order (row 1 at 0 Hz, rows fnyq/nrows
// apart). nerr 0, 1 for a bad frequency range, 301 when a work array
// cannot be had. A narrow window of fewer than seven rows is not used (the
// spectrum itself is the narrow result).
void scallop(const float* src, int nrows, int ncols, double fnyq, double fmin, double fmax, bool lmean,
             float* dst, int* nerr);

// The n values of x smoothed over windows of w = 2h + 1 values into y: the
// running mean (weight 1/w) or median (order: work for w indices); the h
// values at each end take the nearest smoothed value. nerr is the sorting
// routine's error.
void smooth(const float* x, int n, bool lmean, int* order, int h, int w, float weight, float* y, int* nerr);

// out[i] = a[i] - b[i].
void subtract(const float* a, const float* b, float* out, int n, int* nerr);

}  // namespace keb
