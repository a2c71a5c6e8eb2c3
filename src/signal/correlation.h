// Correlation functions and data windows. Arrays are 0-based in C++; index
// arguments (window starts) are 1-based as the callers count samples. Errors
// are texts written into the caller's field (signal/liberr.h).
#pragma once

#include <vector>

namespace keb {

// Applies a data window to x[start-1 .. start+L-2] into y (y may be x) and
// zeroes y outside that stretch; x and y hold n values. The window is chosen
// by the first letters of type: "R" rectangle, "HAM" Hamming, other "H"
// Hanning, "C" cosine taper (10 % of the length at each end), "T" triangle.
// A Hamming, Hanning or triangle window of one sample has the weight 1.
void window(const float* x, int n, const char* type, int start, int wlen, float* y, char* err,
            int errsize);

// The square root of the sum of squares (not divided by n).
float rms(const float* x, int n);

// r[i] = sum over j = lag0+i .. n-1 of x[j] * y[j-lag0-i], i < nlag, in double.
void dircor(const float* x, const float* y, int n, int lag0, int nlag, double* r);

// Windowed autocorrelation of data[0 .. n-1] summed over nwin windows of wlen
// samples, through the FFT, every product, transform and sum in double (the
// window keeps its single-precision weights): acf (nfft values, the least
// power of two, at least 8, not below 2*wlen-1) holds lag k at acf[k] for
// k < wlen, the negative lags wrapped to the end. stype "S" (stochastic) or
// "T" (transient) scales the window. The zero lag is multiplied by
// 1 + ridge. nlags = 2*wlen - 1 is set even when the call fails. Raw counts
// on a large offset give lags that differ from one another far below a
// single-precision rounding of lag 0; the spectra computed from them need
// them in double.
void autcorD(const float* data, double delta, int n, int nwin, int wlen, const char* type,
             const char* stype, std::vector<double>& acf, int* nfft, int* nlags, char* err, int errsize,
             double ridge);

// Windowed cross-correlation c(tau) = sum_t x(t) y(t+tau) summed over nwin
// windows of wlen samples, laid out in nfft values as autcorD's acf (ccf must
// hold nfft values: the least power of two, at least 8, not below 2*wlen-1).
void crscor(const float* x, const float* y, int n, int nwin, int wlen, const char* type,
            float* ccf, int* nfft, char* err, int errsize);
// The same on the caller's work array of at least nfft values, which a
// caller correlating many series keeps from call to call.
void crscor(const float* x, const float* y, int n, int nwin, int wlen, const char* type,
            float* ccf, int* nfft, char* err, int errsize, float* work);

}  // namespace keb
