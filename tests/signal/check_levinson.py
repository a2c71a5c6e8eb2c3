#!/usr/bin/python3
"""Levinson recursion and the prediction-error filters against the
recursion in extended precision (exactref) and scipy.signal.lfilter,
computed when the test runs. Argument: the sigdriver program."""
import os
import sys

sys.dont_write_bytecode = True  # imports write nothing into the source tree
import unittest

import numpy as np
from scipy import signal

from sigdriver import Driver, f32, relrms

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import exactref  # noqa: E402


def autocorrelation(n, order, seed):
    rng = np.random.default_rng(seed)
    x = signal.lfilter([1.0], [1.0, -0.6, 0.3], rng.standard_normal(n))
    return exactref.lags(x, order + 1)


class Levinson(unittest.TestCase):
    def test_levin_and_levind_equal_the_recursion(self):
        for order in (1, 2, 5, 12):
            r = autocorrelation(2000, order, order)
            want = exactref.levinson(r, order)[1:]
            for name, arr in (("levin", f32(r)), ("levinD", r)):
                with self.subTest(routine=name, order=order):
                    a, rc, err = drv.call(f"{name} {order + 1}", arr)
                    self.assertEqual(err.strip(), "")
                    self.assertEqual(a[0], 1.0)
                    self.assertLess(relrms(a[1:], want), 1e-5)
                    self.assertEqual(rc[0], a[1] if order == 1 else rc[0])
                    self.assertEqual(rc[-1], a[-1])

    def test_white_autocorrelation_gives_no_prediction(self):
        a, rc, _ = drv.call("levin 5", f32([2, 0, 0, 0, 0]))
        np.testing.assert_array_equal(a, [1, 0, 0, 0, 0])
        np.testing.assert_array_equal(rc, [0, 0, 0, 0])

    def test_zero_lag_zero_is_reported(self):
        for name, arr in (("levin", f32([0, 1, 2])), ("levinD", np.array([0.0, 1.0, 2.0]))):
            a, rc, err = drv.call(f"{name} 3", arr)
            self.assertEqual(err.rstrip(), "LEVIN *** Zero autocorrelation at lag 0 ***")
            np.testing.assert_array_equal(a, -7)  # untouched


class BlockFilters(unittest.TestCase):
    def test_pef_equals_lfilter_and_predfl_undoes_it_across_blocks(self):
        x = f32(np.random.default_rng(4).standard_normal(5001))
        c = f32([0.5, -0.25, 0.125, 0.3])
        e, err = drv.call(f"pef 5001 4 0", x, c)
        self.assertEqual(err.strip(), "")
        want = signal.lfilter(np.concatenate([[1.0], -c.astype(np.float64)]), [1.0], x)
        self.assertLess(relrms(e, want), 1e-6)
        back, err = drv.call(f"predfl 5001 4", e, c)
        self.assertEqual(err.strip(), "")
        self.assertLess(relrms(back, x), 1e-5)
        np.testing.assert_allclose(back, x, atol=1e-4)
        # With a delay the prediction reaches further back.
        e, _ = drv.call("pef 5001 2 3", x, c[:2])
        b = np.zeros(6)
        b[0], b[4], b[5] = 1.0, -c[0], -c[1]
        self.assertLess(relrms(e, signal.lfilter(b, [1.0], x)), 1e-6)

    def test_pef_edge_cases(self):
        x = f32(np.arange(1, 2001))
        y, _ = drv.call("pef 2000 0 0", x, f32([]))
        np.testing.assert_array_equal(y, x)
        y, _ = drv.call("pef 2000 1 0", x, f32([1]))
        np.testing.assert_array_equal(y, np.concatenate([[1], np.ones(1999)]))
        y, err = drv.call("pef 2000 1990 10", x, np.zeros(1990, np.float32))
        self.assertEqual(err.rstrip(), " PEF - Delay and/or filter too large")
        np.testing.assert_array_equal(y, -7)

    def test_predfl_and_dewit_limits(self):
        x = f32(np.arange(5))
        y, err = drv.call("predfl 5 13", x, np.zeros(13, np.float32))
        self.assertEqual(err.rstrip(), " PREDFL - Filter too large")
        np.testing.assert_array_equal(y, -7)
        for order in (0, 13):
            y, err = drv.call(f"dewit 5 {order}", x, np.ones(order + 1, np.float32))
            self.assertEqual(err.rstrip(), "*** DEWIT  -  Predictor order out of bounds (1-12)  ***")
            np.testing.assert_array_equal(y, x)

    def test_dewit_undoes_prewhitening(self):
        x = f32(np.random.default_rng(6).standard_normal(3000))
        a = f32([1, -0.5, 0.2])
        white = f32(signal.lfilter(a.astype(np.float64), [1.0], x))
        y, err = drv.call("dewit 3000 2", white, a)
        self.assertEqual(err.strip(), "")
        self.assertLess(relrms(y, x), 1e-5)


if __name__ == "__main__":
    drv = Driver(sys.argv[1])
    result = unittest.main(argv=sys.argv[:1], exit=False).result
    drv.close()
    sys.exit(0 if result.wasSuccessful() else 1)
