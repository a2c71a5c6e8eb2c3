#!/usr/bin/python3
"""The spectral estimators (periodogram, maximum entropy, maximum
likelihood, the order criterion and the prewhitening correction) against
NumPy and SciPy computed when the test runs. A reference that solves or
inverts a Toeplitz matrix of lags is computed in double where the matrix is
well-conditioned, the test asserting that its condition number leaves the
reference far more accurate than the tolerance (`accurate`), and in
extended precision (exactref) where it is not. Argument: the sigdriver
program."""
import os
import sys

sys.dont_write_bytecode = True  # imports write nothing into the source tree
import unittest

import numpy as np
from scipy import linalg, signal

from sigdriver import Driver, f32, relrms

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import exactref  # noqa: E402


def accurate(matrix, tolerance):
    """Whether a double-precision solution or inverse of the matrix, off
    by about its condition number in roundings, lies a hundred times
    inside the tolerance."""
    return np.linalg.cond(matrix) * np.finfo(float).eps < tolerance / 100


def layout(lags, nfft):
    """An autocorrelation as autcorD lays it out: lag k at k, the negative
    lags wrapped to the end."""
    acf = np.zeros(nfft)
    acf[:len(lags)] = lags
    acf[nfft - len(lags) + 1:] = lags[1:][::-1]
    return f32(acf)


def ar2_lags(a1, a2, wlen):
    """The exact autocorrelation of x_t = a1 x_(t-1) + a2 x_(t-2) + e_t
    with unit innovation variance, lags 0 .. wlen-1."""
    r1 = a1 / (1 - a2)
    r0 = 1.0 / (1 - a1 * r1 - a2 * (a1 * r1 + a2))
    r = [r0, r0 * r1]
    for _ in range(2, wlen):
        r.append(a1 * r[-1] + a2 * r[-2])
    return np.array(r)


def spectr(kind, lags, nfft, order, nspec=1024, wtype="HAMMING", prew=(1.0,)):
    nlags = 2 * len(lags) - 1
    spec, got_order, err = drv.call(
        f"spectr {kind} {order} {nspec} {wtype} {len(prew) - 1} {nfft} {nlags}",
        layout(lags, nfft), f32(prew))
    return spec, int(got_order[0]), err.rstrip()


class Periodogram(unittest.TestCase):
    def test_lag_windowed_transform_equals_numpy(self):
        lags = ar2_lags(0.9, -0.5, 200)
        for wtype, window in (("HAMMING", "hamming"), ("HANNING", "hann"), ("RECTANGL", "boxcar")):
            with self.subTest(window=wtype):
                spec, order, err = spectr("PDS", lags, 512, 60, nspec=1024, wtype=wtype)
                self.assertEqual(err, "")
                self.assertEqual(order, 61)  # made odd and stored back
                w = signal.get_window(window, 61, fftbins=False)
                seq = np.zeros(1024)
                seq[:31] = lags[:31] * w[30:]
                seq[1024 - 30:] = (lags[1:31] * w[31:])[::-1]
                want = np.abs(np.fft.fft(seq).real)[:513]
                self.assertLess(relrms(spec[:513], want), 1e-5)

    def test_white_is_flat_and_prewhitening_divides_by_the_filter_response(self):
        lags = np.zeros(50)
        lags[0] = 3.0
        spec, _, err = spectr("PDS", lags, 128, 20, nspec=512)
        self.assertEqual(err, "")
        np.testing.assert_allclose(spec[:257], 3.0, rtol=1e-6)  # the window is 1 at lag 0
        spec, _, _ = spectr("PDS", lags, 128, 20, nspec=512, prew=(1.0, -0.9))
        w = 2 * np.pi * np.arange(257) / 512
        np.testing.assert_allclose(spec[:257], 3.0 / np.abs(1 - 0.9 * np.exp(-1j * w)) ** 2, rtol=1e-5)

    def test_lag_window_longer_than_the_lags_is_refused(self):
        _, order, err = spectr("PDS", np.ones(10), 32, 20)
        self.assertEqual(order, 21)
        self.assertEqual(err, "PDS *** Correlation window length exceeds #lags *** from (SPECTR)")
        _, _, err = spectr("XYZ", np.ones(10), 32, 5)
        self.assertEqual(err, "SPECTR *** Invalid spectral estimator type ***")


class MaximumEntropy(unittest.TestCase):
    def test_equals_the_all_pole_spectrum_of_solve_toeplitz(self):
        lags = ar2_lags(1.2, -0.8, 100)
        for m in (1, 3, 10):
            with self.subTest(m=m):
                spec, _, err = spectr("MEM", lags, 256, m)
                self.assertEqual(err, "")
                self.assertTrue(accurate(linalg.toeplitz(lags[:max(m - 1, 1)]), 1e-4))
                a = np.concatenate([[1.0], linalg.solve_toeplitz(lags[:m - 1], -lags[1:m])]) if m > 1 else [1.0]
                power = np.dot(f32(lags[:m]), a)
                want = power / np.abs(np.fft.fft(a, 1024)) ** 2
                self.assertLess(relrms(spec, want), 1e-4)

    def test_ar2_peaks_at_its_resonance(self):
        a1, a2 = 1.2, -0.8
        spec, _, _ = spectr("MEM", ar2_lags(a1, a2, 100), 256, 3)
        resonance = np.arccos(a1 * (a2 - 1) / (4 * a2)) / (2 * np.pi)  # cycles per sample
        self.assertLessEqual(abs(np.argmax(spec[:513]) - resonance * 1024), 1)

    def test_zero_lag_zero_is_reported(self):
        _, _, err = spectr("MEM", np.zeros(10), 32, 3)
        self.assertEqual(err, "LEVIN *** Zero autocorrelation at lag 0 *** from (SPECTR)")


class MaximumLikelihood(unittest.TestCase):
    def test_equals_the_diagonal_sums_of_the_inverse(self):
        lags = ar2_lags(0.5, -0.3, 40)
        for m in (2, 5, 8):
            with self.subTest(m=m):
                spec, _, err = spectr("MLM", lags, 128, m, nspec=512)
                self.assertEqual(err, "")
                self.assertTrue(accurate(linalg.toeplitz(f32(lags[:m]).astype(float)), 1e-4))
                inv = np.linalg.inv(linalg.toeplitz(f32(lags[:m]).astype(float)))
                q = np.array([np.trace(inv, d) for d in range(m)])
                seq = np.zeros(512)
                seq[0] = q[0]
                seq[1:m] = q[1:]
                seq[512 - m + 1:] = q[1:][::-1]
                want = m / np.fft.fft(seq).real
                self.assertLess(relrms(spec, want), 1e-4)

    def test_orders_past_half_the_points_sample_the_spectrum(self):
        # The diagonal sums reach lags beyond nspec/2: the nspec values are
        # the maximum-likelihood spectrum m / sum_d q_|d| e^(-i w d) at
        # w = 2 pi k / nspec, every lag counted once whichever bin it folds
        # onto (at m = 257 the two lags of 256 share one).
        # A first-order moving average near its unit root: the inverse's
        # diagonals die out slowly (as 0.98^d), so the far lags matter.
        lags = np.zeros(320)
        lags[0], lags[1] = 1 + 0.98 ** 2, 0.98
        w = 2 * np.pi * np.arange(512) / 512
        for m in (257, 300):
            with self.subTest(m=m):
                spec, _, err = spectr("MLM", lags, 1024, m, nspec=512)
                self.assertEqual(err, "")
                self.assertTrue(accurate(linalg.toeplitz(f32(lags[:m]).astype(float)), 1e-3))
                inv = np.linalg.inv(linalg.toeplitz(f32(lags[:m]).astype(float)))
                q = np.array([np.trace(inv, d) for d in range(m)])
                want = m / (q[0] + 2 * np.cos(np.outer(w, np.arange(1, m))) @ q[1:])
                self.assertLess(relrms(spec, want), 1e-3)

    def test_white_is_flat_at_the_variance(self):
        lags = np.zeros(30)
        lags[0] = 2.5
        for m in (1, 2, 7):
            spec, _, err = spectr("MLM", lags, 64, m, nspec=512)
            self.assertEqual(err, "")
            np.testing.assert_allclose(spec, 2.5, rtol=1e-6)


class OrderCriterion(unittest.TestCase):
    def test_starts_at_one_falls_and_follows_the_reflection_coefficients(self):
        lags = ar2_lags(0.9, -0.5, 300)
        out = drv.call("crit 599 1024", layout(lags, 1024))[0]
        self.assertEqual(out[0], 1.0)
        self.assertTrue(np.all(np.diff(out) <= 0))
        # The error power at order p is r0 * prod(1 - k_i^2) up to p.
        for p in (1, 2, 5):
            self.assertTrue(accurate(linalg.toeplitz(lags[:p]), 1e-5))
            a = np.concatenate([[1.0], linalg.solve_toeplitz(lags[:p], -lags[1:p + 1])])
            self.assertAlmostEqual(out[p] ** 2, np.dot(lags[:p + 1], a) / lags[0], places=5)

    def test_raw_counts_on_an_offset_in_double(self):
        # An offset of 1000 under an AR(2) series: every lag is 1e6 and
        # more, the series' own part (about 1) down at the roundings of a
        # single-precision lag.
        lags = ar2_lags(0.9, -0.5, 300) + 1e6
        lags[0] *= 1 + 1e-5
        acf = np.zeros(1024)
        acf[:300] = lags
        acf[1024 - 299:] = lags[1:][::-1]
        out = drv.call("critd 599 1024", acf)[0]
        # On the offset the lags' matrix is ill-conditioned: the error power
        # in extended precision.
        for p in (1, 2, 5, 40):
            self.assertAlmostEqual(out[p] / np.sqrt(exactref.errorpower(lags, p) / lags[0]), 1.0, places=5)

    def test_few_lags_leave_the_rest_zero(self):
        out = drv.call("crit 5 32", layout(ar2_lags(0.5, 0.2, 3), 32))[0]
        self.assertTrue(np.all(out[5:] == 0) and np.all(out[:5] > 0))


if __name__ == "__main__":
    drv = Driver()
    sys.argv = sys.argv[:1]
    result = unittest.main(exit=False).result
    drv.close()
    sys.exit(0 if result.wasSuccessful() else 1)
