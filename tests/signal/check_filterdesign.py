#!/usr/bin/python3
"""The response files of the prewhitening filter g/A(z) against NumPy's FFT
of its impulse response, computed when the test runs: the amplitude and
phase file, the delayed impulse response, the group delay and the headers.
Argument: the sigdriver program."""
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # imports write nothing into the source tree
import unittest

import numpy as np

from sigdriver import Driver, f32

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import kebfixture  # noqa: E402


# Headers made afresh read the message file of the auxiliary directory.
os.environ.setdefault("KEBAUX", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "kebaux"))


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    return kebfixture.unpack(data), np.frombuffer(data[632:], ">f4").astype(np.float64)


class GetResponse(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.base = os.path.join(self.tmp.name, "w")

    def tearDown(self):
        self.tmp.cleanup()

    def test_first_order_filter(self):
        g, dt, n = 2.5, 0.01, 1000
        (nerr,) = drv.call(f"getresponse {n} {dt} 1 {g} {self.base}", f32([1, -0.5]))
        self.assertEqual(nerr[0], 0)
        h = np.zeros(1024)
        h[1:n] = g * 0.5 ** np.arange(n - 1)
        spec = np.fft.fft(h) * dt

        hs, s = load(self.base + ".spec")
        self.assertEqual((hs["NPTS"], hs["NSNPTS"], hs["IFTYPE"], len(s)), (1024, n, 3, 2048))
        self.assertAlmostEqual(hs["SDELTA"], dt)
        self.assertAlmostEqual(hs["DELTA"], 1 / (dt * 1024), places=6)
        self.assertLess(np.max(np.abs(s[:1024] - np.abs(spec))), 1e-5)
        self.assertLess(np.max(np.abs(np.angle(np.exp(1j * (s[1024:] - np.angle(spec)))))), 1e-4)

        hi, imp = load(self.base + ".imp")
        self.assertEqual((hi["NPTS"], hi["NSNPTS"], len(imp)), (n, 1024, 1024))
        np.testing.assert_allclose(imp[:4], [0, g, 0.5 * g, 0.25 * g], rtol=1e-6)
        np.testing.assert_allclose(imp[:n], h[:n], rtol=1e-5, atol=1e-30)

        hg, gd = load(self.base + ".gd")
        self.assertEqual((hg["NPTS"], len(gd)), (512, 1024))
        self.assertEqual(gd[0], gd[1])
        # -d(phase)/d(omega) by the same first difference, in seconds: the
        # delayed filter lags by more than its one sample.
        ph = np.unwrap(np.angle(spec))
        want = -np.diff(ph) / (2 * np.pi / (1024 * dt))
        self.assertLess(np.max(np.abs(gd[1:512] - want[:511])), 2e-3)
        self.assertTrue(np.all(gd[1:512] > 0))

        for hdr in (hs, hi, hg):
            self.assertEqual((hdr["KUSER0"], hdr["KUSER1"]), ("whiten  ", "whiten  "))
            self.assertEqual((hdr["NZYEAR"], hdr["NZJDAY"], hdr["NZHOUR"]), (-12345, -12345, -12345))
            np.testing.assert_allclose([hdr["USER%d" % i] for i in range(9)],
                                       [5, 5, 1, -12345, -12345, -12345, dt, -12345, -12345], rtol=1e-6)

    def test_unwritable_name_is_an_error(self):
        (nerr,) = drv.call(f"getresponse 100 0.1 1 1 {self.base}/nodir/w", f32([1, -0.5]))
        self.assertEqual(nerr[0], 101)


if __name__ == "__main__":
    drv = Driver(sys.argv[1])
    result = unittest.main(argv=sys.argv[:1], exit=False).result
    drv.close()
    sys.exit(0 if result.wasSuccessful() else 1)
