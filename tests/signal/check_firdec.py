#!/usr/bin/python3
"""DECIMATE's filter files: the committed kebaux/fir/dec2 ... dec7 are the
output of tools/firdec.py, and each meets its bands by scipy.signal.freqz:
flat within 0.1 dB up to 0.8 of the new Nyquist frequency, at least 60 dB
down from the new Nyquist frequency on, symmetric files of at most 255
coefficients with unit gain at 0 Hz."""
import sys

sys.dont_write_bytecode = True  # imports write nothing into the source tree
import os
import subprocess
import tempfile
import unittest

import numpy as np
from scipy import signal

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def read(path):
    with open(path) as f:
        lines = f.read().split("\n")
    n = int(lines[1].split()[1])
    values = [float(v) for line in lines[2:] for v in line.split()]
    return lines[0], n, np.array(values)


class DecimationFilters(unittest.TestCase):
    def test_committed_files_are_the_scripts_output(self):
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run(["/usr/bin/python3", os.path.join(TOP, "tools", "firdec.py"), tmp], check=True)
            for m in range(2, 8):
                with open(os.path.join(tmp, f"dec{m}")) as a, \
                        open(os.path.join(TOP, "kebaux", "fir", f"dec{m}")) as b:
                    self.assertEqual(a.read(), b.read(), m)

    def test_each_filter_meets_its_bands(self):
        for m in range(2, 8):
            with self.subTest(factor=m):
                ident, n, half = read(os.path.join(TOP, "kebaux", "fir", f"dec{m}"))
                self.assertTrue(ident.startswith("FIR-FILT"))
                self.assertEqual(len(half), n)
                self.assertLessEqual(n, 255)
                taps = np.concatenate([half[:0:-1], half])
                self.assertAlmostEqual(taps.sum(), 1.0, places=6)
                nyq = 0.5 / m  # cycles per input sample
                _, h = signal.freqz(taps, worN=np.linspace(0, 0.8 * nyq, 500), fs=1.0)
                self.assertLess(np.max(np.abs(20 * np.log10(np.abs(h)))), 0.1)
                _, h = signal.freqz(taps, worN=np.linspace(nyq, 0.5, 4000), fs=1.0)
                self.assertLess(np.max(20 * np.log10(np.abs(h))), -60.0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
