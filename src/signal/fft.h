// Complex fast Fourier transforms on split arrays (real parts, imaginary
// parts), in place, natural order, for lengths that are powers of two:
//
//   X_k = sum_j x_j exp(s 2 pi i j k / n),  s = -1 forward, +1 inverse.
//
// The work tables of a length are made on the first call with that length
// and kept for the run; later calls of the same or a shorter length allocate
// nothing. Every routine returns false, with the data untouched, when n is
// not a power of two or its tables cannot be had (then after printing the
// line of the routine on standard output); callers test the result.
#pragma once

namespace keb {

// Single precision; idir -1 forward, +1 inverse. Only this routine scales:
// the inverse is multiplied by 1/n. n = 1 leaves the data alone.
[[nodiscard]] bool fft(float* xr, float* xi, int n, int idir);

// Single precision, unscaled, on the n values at 0-based positions 0, incp,
// ..., (n-1)*incp of r and i (incp >= 1); the exponent sign is that of itype
// (itype >= 0 counts as +1). Forward then inverse returns n times the input.
[[nodiscard]] bool cpft(float* r, float* i, int n, int incp, int itype);

// The double-precision twin of cpft.
[[nodiscard]] bool dcpft(double* r, double* i, int n, int incp, int itype);

// Transforms of n real values (n a power of two, at least 2) in double
// precision, unscaled, with the exponent sign of itype, on two arrays of
// n/2 values. The real sequence is held as its even samples in zr and its
// odd samples in zi; the half spectrum X_0 .. X_(n/2) as X_k = (zr[k],
// zi[k]) for 0 < k < n/2, with the real X_0 in zr[0] and the real X_(n/2)
// in zi[0]. drfft goes from the sequence to the half spectrum, dirfft from
// a half spectrum (the rest given by X_(n-k) = conj X_k) to the sequence.
[[nodiscard]] bool drfft(double* zr, double* zi, int n, int itype);
[[nodiscard]] bool dirfft(double* zr, double* zi, int n, int itype);
// drfft, its half spectrum then written out whole in single precision:
// re[k], im[k] = X_k for k < n, each part rounded to float and then
// multiplied by scale, X_(n-k) = conj X_k, the imaginary parts of X_0 and
// X_(n/2) zero. (zr, zi) hold the sequence as for drfft and are left
// undefined; they must not overlap (re, im).
[[nodiscard]] bool drfftfloat(double* zr, double* zi, int n, int itype, float scale, float* re,
                              float* im);
// The real part of the transform of the n complex values (re, im), which
// is the transform of their Hermitian part H_k = (X_k + conj X_(n-k)) / 2:
// dirfft of H's half spectrum (formed in double) into (zr, zi), the even
// samples in zr and the odd in zi, n/2 each. The arrays must not overlap.
[[nodiscard]] bool dirfftfloat(const float* re, const float* im, int n, int itype, double* zr,
                               double* zi);
// dirfft on single-precision arrays (the factors applied in double).
[[nodiscard]] bool irfft(float* zr, float* zi, int n, int itype);

// The odd bins X_(2k+1), k < n, of the transform of length 2n of the n
// values (r, i) followed by n zeros, unscaled with the exponent sign of
// itype, in place: the values are turned by exp(s pi i j / n) and
// transformed. Only the first count values (the rest being zero) are
// turned.
[[nodiscard]] bool oddbins(float* r, float* i, int n, int count, int itype);

}  // namespace keb
