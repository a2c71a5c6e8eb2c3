#!/usr/bin/python3
"""Data windows and correlations against scipy.signal.windows and
numpy.correlate, computed when the test runs. Argument: the sigdriver program."""
import sys

sys.dont_write_bytecode = True  # imports write nothing into the source tree
import unittest

import numpy as np
from scipy.signal import windows

from sigdriver import Driver, f32, relrms


def rand(n, seed):
    return f32(np.random.default_rng(seed).standard_normal(n))


class Windows(unittest.TestCase):
    def test_windows_equal_scipy(self):
        for length in (2, 3, 4, 5, 10, 11, 64, 101):
            m = int(length / 10 + 0.5)
            cases = {"HAMMING": windows.hamming(length), "HANNING": windows.hann(length),
                     "TRIANGLE": windows.bartlett(length), "RECTANGL": np.ones(length),
                     "COSINE": windows.tukey(length, 2 * m / (length - 1))}
            for name, want in cases.items():
                with self.subTest(window=name, length=length):
                    y, err = drv.call(f"window {length} {name} 1 {length}", np.ones(length, np.float32))
                    self.assertEqual(err.strip(), "")
                    np.testing.assert_allclose(y, want, atol=2e-7)

    def test_one_sample_windows_have_weight_one(self):
        for name in ("HAMMING", "HANNING", "TRIANGLE", "COSINE", "RECTANGL"):
            y, err = drv.call(f"window 3 {name} 2 1", f32([4, 5, 6]))
            self.assertEqual(err.strip(), "")
            np.testing.assert_array_equal(y, [0, 5, 0], name)

    def test_stretch_inside_a_longer_array(self):
        x = rand(20, 1)
        y, _ = drv.call("window 20 HANNING 6 9", x)
        np.testing.assert_array_equal(y[:5], 0)
        np.testing.assert_array_equal(y[14:], 0)
        np.testing.assert_allclose(y[5:14], x[5:14] * windows.hann(9), atol=1e-6)

    def test_window_errors(self):
        cases = [("window 10 HANNING 0 5", " WINDOW - First index out of bounds"),
                 ("window 10 HANNING 11 1", " WINDOW - First index out of bounds"),
                 ("window 10 HANNING 8 5", " WINDOW - Window length out of bounds"),
                 ("window 10 HANNING 3 0", " WINDOW - Illegal window length"),
                 ("window 10 BLACKMAN 1 5", " WINDOW -  Undefined window type")]
        for line, text in cases:
            y, err = drv.call(line, np.ones(10, np.float32))
            self.assertEqual(err.rstrip(), text, line)
            np.testing.assert_array_equal(y, -99, line)  # nothing written

    def test_rms(self):
        self.assertEqual(drv.call("rms 2", f32([3, 4]))[0][0], 5)


class Correlations(unittest.TestCase):
    def test_dircor_equals_numpy_correlate(self):
        x, y = rand(300, 2), rand(300, 3)
        full = np.correlate(x.astype(np.float64), y.astype(np.float64), "full")
        r = drv.call("dircor 300 0 40", x, y)[0]
        np.testing.assert_allclose(r, full[299:339], rtol=1e-9, atol=1e-9)
        r = drv.call("dircor 300 5 3", x, y)[0]
        np.testing.assert_allclose(r, full[304:307], rtol=1e-9, atol=1e-9)

    def test_crscor_equals_numpy_correlate(self):
        for n, nwin, wlen in ((200, 1, 200), (201, 2, 101), (1000, 4, 300), (37, 1, 37)):
            x, y = rand(n, n), rand(n, n + 1)
            with self.subTest(n=n, nwin=nwin, wlen=wlen):
                ccf, err = drv.call(f"crscor {n} {nwin} {wlen} RECTANGL", x, y)
                self.assertEqual(err.strip(), "")
                nfft = len(ccf)
                self.assertGreaterEqual(nfft, 2 * wlen - 1)
                ov = 0
                if nwin * wlen > n:
                    ov = (nwin * wlen - n) // (nwin - 1)
                    if nwin * wlen - ov * (nwin - 1) > n:
                        ov += 1
                want = np.zeros(2 * wlen - 1)
                for k in range(nwin):
                    s = k * (wlen - ov)
                    # c(tau) = sum_t x(t) y(t + tau), lags -(wlen-1) .. wlen-1
                    want += np.correlate(y[s:s + wlen].astype(np.float64),
                                         x[s:s + wlen].astype(np.float64), "full")
                got = np.concatenate([ccf[nfft - (wlen - 1):], ccf[:wlen]])
                self.assertLess(relrms(got, want), 1e-5)

    def test_crscor_with_windows_equals_numpy_correlate(self):
        # Window lengths that fill half the transform exactly (64, 256), one
        # sample, and overlapping windows, under each tapered window.
        shapes = {"HANNING": windows.hann, "HAMMING": windows.hamming, "TRIANGLE": windows.bartlett}
        for n, nwin, wlen, name in ((64, 1, 64, "HANNING"), (300, 2, 256, "HAMMING"),
                                    (9, 3, 1, "HANNING"), (1000, 5, 333, "TRIANGLE"),
                                    (129, 1, 129, "HAMMING")):
            x, y = rand(n, 3 * n), rand(n, 3 * n + 1)
            with self.subTest(n=n, nwin=nwin, wlen=wlen, window=name):
                ccf, err = drv.call(f"crscor {n} {nwin} {wlen} {name}", x, y)
                self.assertEqual(err.strip(), "")
                nfft = len(ccf)
                self.assertEqual(nfft, max(8, 1 << (2 * wlen - 2).bit_length()))
                ov = 0
                if nwin * wlen > n:
                    ov = (nwin * wlen - n) // (nwin - 1)
                    if nwin * wlen - ov * (nwin - 1) > n:
                        ov += 1
                w = shapes[name](wlen) if wlen > 1 else np.ones(1)
                want = np.zeros(nfft)
                for k in range(nwin):
                    s = k * (wlen - ov)
                    full = np.correlate(y[s:s + wlen] * w, x[s:s + wlen] * w, "full")
                    want[:wlen] += full[wlen - 1:]
                    if wlen > 1:
                        want[nfft - (wlen - 1):] += full[:wlen - 1]
                # The lags the windows cannot reach are zero as well.
                self.assertLess(relrms(ccf, want), 1e-5)

    def test_autcor_with_one_rectangle_equals_numpy_correlate(self):
        n, delta = 500, 0.01
        x = rand(n, 7)
        for stype, scale2 in (("STOCHASTIC", delta / n), ("TRANSIENT", delta), ("NONE", 1.0)):
            with self.subTest(stype=stype):
                acf, nlags, err = drv.call(f"autcor {n} {delta} 1 {n} RECTANGL {stype} 0", x)
                self.assertEqual(err.strip(), "")
                self.assertEqual(nlags[0], 2 * n - 1)
                self.assertEqual(len(acf), 1024)
                full = np.correlate(x.astype(np.float64), x.astype(np.float64), "full") * scale2
                got = np.concatenate([acf[1024 - (n - 1):], acf[:n]])
                self.assertLess(relrms(got, full), 1e-5)

    def test_autcor_sums_windows_and_applies_the_ridge(self):
        n, wlen = 700, 200
        x = rand(n, 8)
        acf, _, _ = drv.call(f"autcor {n} 1.0 3 {wlen} HANNING NONE 0.5", x)
        w = windows.hann(wlen)
        want = sum(np.correlate(x[s:s + wlen] * w, x[s:s + wlen] * w, "full") for s in (0, 200, 400))
        want[wlen - 1] *= 1.5
        got = np.concatenate([acf[len(acf) - (wlen - 1):], acf[:wlen]])
        self.assertLess(relrms(got, want), 1e-5)

    def test_autcor_windows_of_changing_type_and_length(self):
        # One window shape after another, each back to an earlier one, as a
        # spectrogram and the spectral-estimation commands may ask for them.
        n = 600
        x = rand(n, 9)
        shapes = {"HANNING": windows.hann, "HAMMING": windows.hamming, "TRIANGLE": windows.bartlett,
                  "RECTANGL": np.ones}
        for name, wlen in (("HANNING", 200), ("HAMMING", 200), ("HANNING", 150), ("HANNING", 200),
                           ("TRIANGLE", 150), ("RECTANGL", 150), ("HAMMING", 200)):
            with self.subTest(window=name, wlen=wlen):
                acf, _, err = drv.call(f"autcor {n} 1.0 3 {wlen} {name} NONE 0", x)
                self.assertEqual(err.strip(), "")
                w = shapes[name](wlen)
                ov = 0
                if 3 * wlen > n:
                    ov = (3 * wlen - n) // 2
                    if 3 * wlen - 2 * ov > n:
                        ov += 1
                want = sum(np.correlate(x[s:s + wlen] * w, x[s:s + wlen] * w, "full")
                           for s in (0, wlen - ov, 2 * (wlen - ov)))
                got = np.concatenate([acf[len(acf) - (wlen - 1):], acf[:wlen]])
                self.assertLess(relrms(got, want), 1e-5)

    def test_error_texts(self):
        x = rand(10, 1)
        cases = [("autcor 10 1 0 5 HANNING S 0", "AUTCOR  *** Too few windows ***"),
                 ("autcor 10 1 1 11 HANNING S 0", "AUTCOR *** Illegal window length ***"),
                 ("autcor 10 1 1 5 BLACKMAN S 0",
                  " WINDOW -  Undefined window type (from AUTCOR)")]
        for line, text in cases:
            _, nlags, err = drv.call(line, x)
            self.assertEqual(err.rstrip(), text)
            self.assertEqual(nlags[0], 2 * int(line.split()[4]) - 1)
        cases = [("crscor 10 0 5 HANNING", " CRSCOR - too few windows"),
                 ("crscor 10 1 0 HANNING", " CRSCOR - illegal window length"),
                 ("crscor 10 1 5 XX", " WINDOW -  Undefined window type (from CROSS)")]
        for line, text in cases:
            self.assertEqual(drv.call(line, x, x)[1].rstrip(), text)


if __name__ == "__main__":
    drv = Driver(sys.argv[1])
    result = unittest.main(argv=sys.argv[:1], exit=False).result
    drv.close()
    sys.exit(0 if result.wasSuccessful() else 1)
