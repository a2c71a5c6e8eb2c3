#!/usr/bin/python3
"""fft, cpft and dcpft against numpy.fft, computed when the test runs.
Argument: the sigdriver program."""
import sys

sys.dont_write_bytecode = True  # imports write nothing into the source tree
import unittest

import numpy as np

from sigdriver import Driver, f32, relrms

SIZES = [2 ** k for k in range(1, 21)]


def data(n, dtype, seed):
    rng = np.random.default_rng(seed)
    return rng.standard_normal(n).astype(dtype), rng.standard_normal(n).astype(dtype)


class Transforms(unittest.TestCase):
    def test_forward_and_inverse_equal_numpy(self):
        for n in SIZES:
            for name, dtype, tol in (("fft", np.float32, 1e-5), ("cpft", np.float32, 1e-5),
                                     ("dcpft", np.float64, 1e-12)):
                re, im = data(n, dtype, n)
                x = re.astype(np.float64) + 1j * im.astype(np.float64)
                with self.subTest(routine=name, n=n):
                    incp = "" if name == "fft" else " 1"
                    fr, fi, ok = drv.call(f"{name} {n}{incp} -1", re, im)
                    self.assertEqual(ok[0], 1)
                    self.assertLess(relrms(fr + 1j * fi.astype(np.float64), np.fft.fft(x)), tol)
                    ir, ii, ok = drv.call(f"{name} {n}{incp} 1", re, im)
                    want = np.fft.ifft(x) * (1 if name == "fft" else n)
                    self.assertLess(relrms(ir + 1j * ii.astype(np.float64), want), tol)

    def test_cpft_round_trip_gives_n_times_the_input(self):
        re, im = data(4096, np.float32, 3)
        fr, fi, _ = drv.call("cpft 4096 1 -1", re, im)
        br, bi, _ = drv.call("cpft 4096 1 1", fr, fi)
        self.assertLess(relrms(br + 1j * bi.astype(np.float64), 4096 * (re + 1j * im.astype(np.float64))), 1e-6)

    def test_small_cases(self):
        fr, fi, _ = drv.call("fft 2 -1", f32([3, 5]), f32([1, 2]))
        np.testing.assert_array_equal(fr, [8, -2])
        np.testing.assert_array_equal(fi, [3, -1])
        fr, fi, _ = drv.call("fft 2 1", f32([3, 5]), f32([1, 2]))
        np.testing.assert_array_equal(fr, [4, -1])
        np.testing.assert_array_equal(fi, [1.5, -0.5])
        impulse = np.zeros(16, dtype=np.float32)
        impulse[0] = 1
        fr, fi, _ = drv.call("fft 16 -1", impulse, np.zeros(16, dtype=np.float32))
        np.testing.assert_array_equal(fr, np.ones(16))
        np.testing.assert_array_equal(fi, np.zeros(16))
        # One point is left as it is, whatever the direction.
        for line, arrays in (("cpft 1 1 -1", (f32([2.5]), f32([-1]))),
                             ("cpft 1 1 1", (f32([2.5]), f32([-1]))),
                             ("dcpft 1 1 1", (np.array([2.5]), np.array([-1.0]))),
                             ("fft 1 1", (f32([2.5]), f32([-1])))):
            r, i, ok = drv.call(line, *arrays)
            self.assertEqual((r[0], i[0], ok[0]), (2.5, -1, 1), line)

    def test_stride_two_leaves_the_even_elements(self):
        for name, dtype in (("cpft", np.float32), ("dcpft", np.float64)):
            n = 256
            re, im = data(2 * n - 1, dtype, 9)
            r, i, ok = drv.call(f"{name} {n} 2 -1", re, im)
            self.assertEqual(ok[0], 1)
            np.testing.assert_array_equal(r[1::2], re[1::2])
            np.testing.assert_array_equal(i[1::2], im[1::2])
            want = np.fft.fft(re[0::2].astype(np.float64) + 1j * im[0::2])
            self.assertLess(relrms(r[0::2] + 1j * i[0::2].astype(np.float64), want),
                            1e-5 if dtype == np.float32 else 1e-12)

    def test_lengths_not_powers_of_two_are_refused_untouched(self):
        re, im = data(12, np.float32, 1)
        r, i, ok = drv.call("cpft 12 1 -1", re, im)
        self.assertEqual(ok[0], 0)
        np.testing.assert_array_equal(r, re)
        np.testing.assert_array_equal(i, im)
        r, i, ok = drv.call("fft 12 -1", re, im)
        self.assertEqual(ok[0], 0)
        np.testing.assert_array_equal(r, re)

    def test_shorter_lengths_after_longer_ones(self):
        for n in (4096, 1024, 8, 1024):
            re, im = data(n, np.float64, n + 1)
            r, i, _ = drv.call(f"dcpft {n} 1 -1", re, im)
            self.assertLess(relrms(r + 1j * i, np.fft.fft(re + 1j * im)), 1e-12)

    def test_real_transforms_equal_numpy(self):
        # Longest first, so that the shorter lengths read the factors made
        # for a longer one; lengths on both sides of where the factors come
        # from the level tables, from the octant roots and from the rotor.
        for n in (2 ** 17, 2 ** 16, 2 ** 15, 4096, 32, 16, 8, 4, 2, 2 ** 16, 2 ** 17):
            x = np.random.default_rng(n).standard_normal(n)
            with self.subTest(n=n):
                # The sequence as even samples and odd samples; the half
                # spectrum with X_(n/2) in the first imaginary place.
                zr, zi, ok = drv.call(f"drfft {n} -1", x[0::2], x[1::2])
                self.assertEqual(ok[0], 1)
                want = np.fft.rfft(x)
                got = zr + 1j * zi
                got[0] = zr[0]
                self.assertLess(relrms(got, want[:-1]), 1e-13)
                self.assertAlmostEqual(zi[0], want[-1].real, delta=1e-10 * np.abs(want).max())
                # Back again: n times the sequence.
                br, bi, ok = drv.call(f"dirfft {n} 1", zr, zi)
                self.assertEqual(ok[0], 1)
                self.assertLess(relrms(br + 1j * bi, n * (x[0::2] + 1j * x[1::2])), 1e-13)

if __name__ == "__main__":
    drv = Driver(sys.argv[1])
    result = unittest.main(argv=sys.argv[:1], exit=False).result
    drv.close()
    sys.exit(0 if result.wasSuccessful() else 1)
