#!/usr/bin/python3
"""Prewhitening (prewit) against the Levinson recursion of the
autocorrelation sums in extended precision (exactref) and
scipy.signal.lfilter, computed when the test runs;
the order limits and the appending of a delimited token to an error text.
Argument: the sigdriver program."""
import os
import sys

sys.dont_write_bytecode = True  # imports write nothing into the source tree
import unittest

import numpy as np
from scipy import signal

from sigdriver import Driver, f32, relrms

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import exactref  # noqa: E402

ORDER_TEXT = "*** PREWIT  -  Predictor order out of bounds (1-12) ***"


class Prewit(unittest.TestCase):
    def test_order_one_on_a_constant(self):
        x, a, err = drv.call("prewit 4 1", f32([1, 1, 1, 1]))
        np.testing.assert_array_equal(x, [1, 0.25, 0.25, 0.25])
        np.testing.assert_array_equal(a, [1, -0.75])
        self.assertEqual(err.strip(), "")

    def test_order_out_of_bounds_leaves_the_series(self):
        x0 = f32([3, 1, 4, 1, 5])
        for order in (0, 13):
            with self.subTest(order=order):
                x, _, err = drv.call(f"prewit 5 {order}", x0)
                np.testing.assert_array_equal(x, x0)
                self.assertEqual(err.rstrip(), ORDER_TEXT)

    def test_order_six_and_twelve_equal_the_levinson_recursion(self):
        rng = np.random.default_rng(5)
        x0 = f32(signal.lfilter([1.0], [1.0, -0.9, 0.4], rng.standard_normal(3000)))
        xd = x0.astype(np.float64)
        for order in (6, 12):
            with self.subTest(order=order):
                want = exactref.levinson(exactref.lags(xd, order + 1), order)
                x, a, err = drv.call(f"prewit 3000 {order}", x0)
                self.assertEqual(err.strip(), "")
                self.assertEqual(len(a), order + 1)
                self.assertLess(relrms(a, want), 1e-5)
                self.assertLess(relrms(x, signal.lfilter(want, [1.0], xd)), 1e-5)

    def test_zero_series_passes_through(self):
        x, a, err = drv.call("prewit 6 3", np.zeros(6, np.float32))
        np.testing.assert_array_equal(x, 0)
        np.testing.assert_array_equal(a, [1, 0, 0, 0])


class Append(unittest.TestCase):
    def test_cases(self):
        cases = [  # field length, token, text, result
            (8, "$DEFGHIJ$", "ABC", "ABCDEFG"),
            (20, "$_from_(PREWIT)$", "ERR", "ERR_from_(PREWIT)"),
            (8, "$$", "ABC", "ABC"),
            (8, "$DEF", "ABC", "ABC"),
            (8, "$DEF$", "", ""),
        ]
        for length, token, text, want in cases:
            with self.subTest(token=token, text=text):
                (got,) = drv.call(f"append {length} {token} {text}")
                self.assertEqual(got.rstrip(), want)
                self.assertEqual(len(got), length - 1)


if __name__ == "__main__":
    drv = Driver(sys.argv[1])
    result = unittest.main(argv=sys.argv[:1], exit=False).result
    drv.close()
    sys.exit(0 if result.wasSuccessful() else 1)
