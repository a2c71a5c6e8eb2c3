// The numerical kernels of BBFK: the cross-covariance matrix of the
// traces' analytic signals (optionally band-passed by the last
// FILTERDESIGN), the MLM and MUSIC matrices from its eigen-decomposition,
// and the f-k power over a polar grid (with the peak report) and over a
// square grid. Matrices are n x n single-precision complex, column by
// column: element (i, j), 0-based, is m[i + j * ld].
#pragma once

#include <complex>

namespace keb {

using cfloat = std::complex<float>;

// Samples of one trace entering the covariance at a time.
constexpr int FKSBLOCK = 100;
// Rows the eigen-solution accepts.
constexpr int MEIGEN = 25;

// The covariance matrix Q (n x n, leading dimension n) of the n traces
// over their first npts samples: every second sample (the 2nd, 4th, ...)
// adds z(i) conj(z(j)), z the analytic signal of the quadrature filter.
// The sums are not divided. With lfilter the traces first pass the last
// FILTERDESIGN band-pass (error 9999 with a printed line otherwise).
void covmat(const float* const* traces, int n, int npts, int lfilter, cfloat* q, int* nerr);

// Cascade of second-order sections over a block: per section the gain,
// numerator b1, b2 and denominator a1, a2; state: two values per section,
// carried from block to block.
void iirfilter(const float* in, int count, const float* gain, const float* b1, const float* b2, const float* a1,
               const float* a2, int nsections, float* state, float* out);

// The quadrature filter: two all-pass chains whose outputs a and b are
// about 90 degrees apart; state: eleven values, carried from block to block.
void phaseshift(const float* in, int count, float* a, float* b, float* state);

// Eigenvalues (ascending) and unit eigenvectors (columns, in the order of
// the eigenvalues) of the Hermitian matrix a (n x n, leading dimension
// lda). ierr: 0, -1 when n exceeds MEIGEN, else the solver's failure; on
// failure "CEIGVV: ..." lines are printed and nothing is returned.
void ceigvv(int lda, int n, const cfloat* a, float* values, cfloat* vectors, int* ierr);

// Prints the eigenvalue listing and puts the MLM (method
// "MLM") or MUSIC ("MUS") matrix of q built from m eigen terms into
// result (leading dimension ld). ierr: 1 for another method; the error of
// ceigvv when the eigen-solution fails.
void eigenanal(int ld, int n, const cfloat* q, const char* method, int m, cfloat* result, int* ierr);

// The power T + 2 sum_{i<j} (Re Q cos phi - Im Q sin phi) over the polar
// grid: nx rows (azimuths; the second half at the first half's azimuths
// plus pi), ny radial samples up to wavemax cycles/km. Prints the peak
// report and sets BBFK_WVNBR, BBFK_BAZIM, BBFK_AMP. findmax: the peak is
// the largest value (PDS), else the lowest (MLM, MUSIC).
void fkevalp(const cfloat* q, const float* east, const float* north, int n, int nx, double wavemax, int ny,
             float* grid, double peakinit, double peakazinit, double peakradinit, bool findmax);

// The same power over the square grid of s x s wavenumbers from -wavemax to
// +wavemax: row 1 the most positive north wavenumber, each row from the
// most negative east wavenumber.
void fkevalr(const cfloat* q, const float* east, const float* north, int n, int s, double wavemax, float* grid);

// Azimuth (radians, clockwise from north) of row r (0-based) of the polar
// grid of nx rows, and of the closing row r = nx (2 pi).
double polarrowazimuth(int r, int nx);

}  // namespace keb
