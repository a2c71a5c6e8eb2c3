// Spectral estimators: power spectra from an autocorrelation estimate laid
// out as autcorD leaves it (signal/correlation.h: nfft values, lag k at
// acf[k], the negative lags wrapped to the end, nlags = 2 wlen - 1 of them
// meaningful), and the prediction-error curve of the order criterion.
// Arrays are 0-based in C++. Errors are texts written into the caller's
// field (signal/liberr.h); a caller discards the spectrum whenever the
// field reports an error.
#pragma once

namespace keb {

// The front end: kind "PDS", "MEM" or "MLM" (first three letters) picks
// the estimator; for PDS *order is the lag-window length (made odd and
// stored back), for MEM and MLM the order. wtype is the lag window of PDS.
// nspec (a power of two) values go into spec. With nprew > 0 the spectrum
// is divided by the power response of the prewhitening filter
// prew[0 .. nprew] (prew[0] = 1). Every estimator and the correction are
// computed in double on arrays of their own, the nspec values rounded into
// spec at the end. The lags of raw counts on a large offset differ from
// one another far below a single-precision rounding of lag 0: a
// single-precision chain turns them into noise (a negative MLM power, a
// periodogram far off).
//   PDS, the lag-windowed periodogram: the window of *order lags centred on
// lag 0, folded into nspec values and transformed; the first nspec/2 + 1
// values are the magnitudes, the rest keep the raw real parts.
//   MEM, the maximum-entropy spectrum of the prediction-error filter of m
// coefficients (1 <= m <= nspec): P / |A(f)|^2 at nspec frequencies.
//   MLM, the maximum-likelihood spectrum from the diagonal sums of the
// inverse of the m x m autocorrelation matrix (1 <= m <= nspec): m / Q(f).
void spectr(const double* acf, int nfft, int nlags, const char* kind, int* order, int nspec,
            const char* wtype, const float* prew, int nprew, float* spec, char* err, int errsize);

// MEM and MLM of order m alone, without the front end's error suffix, as
// the spectrogram asks for them: nspec values into spec. Where an error
// stops the estimator, spec keeps what it held in the values the estimator
// had not written.
void mem(const double* acf, int m, int nspec, float* spec, char* err, int errsize);
void mlm(const double* acf, int m, int nspec, float* spec, char* err, int errsize);

// The RMS prediction error against order, relative to order 0, for orders
// 0 .. min(nlags, 100) - 1 into out[0 ..]; out holds exactly 100 values,
// the ones after the last order 0. A zero autocorrelation at lag 0 leaves
// out[0] = 1 and the rest 0.
void crit(const double* acf, int nlags, float* out);

}  // namespace keb
