#!/usr/bin/python3
"""Spectrum values and phase unwrapping against NumPy, computed when the
test runs. Argument: the sigdriver program."""
import sys

sys.dont_write_bytecode = True  # imports write nothing into the source tree
import math
import unittest

import numpy as np

from sigdriver import Driver, f32


class Phase(unittest.TestCase):
    def test_spcval_equals_the_dft_of_x_and_kx(self):
        x = f32(np.random.default_rng(2).standard_normal(300))
        k = np.arange(300)
        for omega in (0.0, 0.01, 0.7, 1.0, math.pi / 3, 2.5, math.pi):
            with self.subTest(omega=omega):
                v = drv.call(f"spcval 300 {omega!r}", x)[0].astype(np.float64)
                e = np.exp(-1j * omega * k)
                X, Y = np.sum(x * e), np.sum(k * x * e)
                self.assertLess(abs(v[0] + 1j * v[1] - X), 1e-6 * np.sum(np.abs(x)))
                self.assertLess(abs(v[2] + 1j * v[3] - Y), 1e-6 * np.sum(np.abs(k * x)))
        v = drv.call("spcval 300 0", x)[0]
        self.assertEqual((v[1], v[3]), (0.0, 0.0))

    def test_unwrapped_phase_of_a_minimum_phase_wavelet(self):
        # A decaying, minimum-phase wavelet with several turns of phase.
        t = np.arange(200)
        x = f32(np.exp(-t / 25.0) * np.sin(2 * np.pi * t / 17.0) + 0.2 * (t == 0))
        nfft = 512
        phase, done = drv.call(f"unwrap 200 {nfft} 0.2 1.5", x)
        self.assertEqual(done[0], nfft // 2 + 1)
        want = np.unwrap(np.angle(np.fft.fft(x.astype(np.float64), nfft)))[:nfft // 2 + 1]
        self.assertLess(np.max(np.abs(phase - want)), 1e-3)

    def test_a_delay_is_followed_across_many_turns(self):
        x = np.zeros(64, dtype=np.float32)
        x[40] = 1.0
        phase, done = drv.call("unwrap 64 64 0.1 0.5", x)
        self.assertEqual(done[0], 33)
        np.testing.assert_allclose(phase, -40 * 2 * np.pi * np.arange(33) / 64, atol=1e-3)


if __name__ == "__main__":
    drv = Driver(sys.argv[1])
    result = unittest.main(argv=sys.argv[:1], exit=False).result
    drv.close()
    sys.exit(0 if result.wasSuccessful() else 1)
