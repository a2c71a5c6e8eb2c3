// Spectrum transforms of module 6: FFT, IFFT and KEEPAM, and the conversions
// of a spectral file's two components between real/imaginary and
// amplitude/phase.
//
// A spectral file (IFTYPE IRLIM or IAMPH) has two components of N samples,
// N a power of two, holding the two-sided spectrum: sample k is frequency
// k * DELTA, sample N - k mirrors sample k (the imaginary part or phase
// negated). NSNPTS, SB and SDELTA keep the time series' NPTS, B and DELTA.
#pragma once

namespace keb {

// Amplitude and phase of n complex values; the outputs may be the inputs.
// The first sample's phase is pi when its real part is negative, else 0.
void toamph(const float* re, const float* im, int n, float* amp, float* phase);

// Real and imaginary parts of n values given as amplitude and phase; the
// outputs may be the inputs.
void torlim(const float* amp, const float* phase, int n, float* re, float* im);

// The frequency step DELTA of the spectrum of n samples (a power of two)
// of a series of interval dt: 1 / (n dt), as FFT and UNWRAP give it.
float frequencystep(float dt, int n);

// The pairs of samples x[2k], x[2k + 1] less the mean into zr[k], zi[k]
// (in double) for k < count, as FFT hands a series to the real transform;
// and back, zr[k] and zi[k] rounded to float and times scale into y[2k]
// and y[2k + 1] for from <= k < to, as IFFT writes the series. AVX2 where
// the machine has it, the same bits without it.
void pairsapart(const float* x, double mean, int count, double* zr, double* zi);
void pairstogether(const double* zr, const double* zi, int from, int to, float scale, float* y);

void xdft(int* nerr);     // FFT
void xidft(int* nerr);    // IFFT
void xkeepam(int* nerr);  // KEEPAM

}  // namespace keb
