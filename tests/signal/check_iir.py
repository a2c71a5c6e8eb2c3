#!/usr/bin/python3
"""IIR design, responses and filtering against SciPy's filter design and
sosfilt, computed when the test runs. Argument: the sigdriver program."""
import sys

sys.dont_write_bytecode = True  # imports write nothing into the source tree
import math
import os
import subprocess
import tempfile
import unittest

import numpy as np
from scipy import signal

from sigdriver import Driver, f32, relrms

T = 0.01  # sampling interval of the designs, s
PROTOS = ("BU", "BE", "C1", "C2")
TYPES = ("LP", "HP", "BP", "BR")
ATTEN, TRBNDW = 30.0, 0.3
# Corners as fractions of the sampling rate.
SINGLE = (0.02, 0.1, 0.25, 0.4)
PAIRS = ((0.02, 0.1), (0.05, 0.3), (0.1, 0.4))


def chebyshev_eps(a, tb, n):
    ws = 1.0 + tb
    alpha = (ws + math.sqrt(ws * ws - 1.0)) ** n
    return math.sqrt(a * a - 1.0) / ((alpha * alpha + 1.0) / (2.0 * alpha))


def reference_sos(n, btype, proto, fl, fh):
    """The digital design in double precision: analog prototype, band
    transformation on the pre-warped corners, bilinear transform."""
    if proto == "BU":
        z, p, k = signal.buttap(n)
    elif proto == "BE":
        z, p, k = signal.besselap(n, norm="mag")
    elif proto == "C1":
        eps = chebyshev_eps(ATTEN, TRBNDW, n)
        z, p, k = signal.cheb1ap(n, 10 * math.log10(1 + eps * eps))
    else:
        z, p, k = signal.cheb2ap(n, 20 * math.log10(ATTEN))
        z, p, k = signal.lp2lp_zpk(z, p, k, 1.0 + TRBNDW)
    wl = 2 * math.tan(math.pi * fl * T)
    wh = 2 * math.tan(math.pi * fh * T)
    if btype == "LP":
        z, p, k = signal.lp2lp_zpk(z, p, k, wh)
    elif btype == "HP":
        z, p, k = signal.lp2hp_zpk(z, p, k, wl)
    elif btype == "BP":
        z, p, k = signal.lp2bp_zpk(z, p, k, math.sqrt(wl * wh), wh - wl)
    else:
        z, p, k = signal.lp2bs_zpk(z, p, k, math.sqrt(wl * wh), wh - wl)
    z, p, k = signal.bilinear_zpk(z, p, k, fs=1.0)
    return signal.zpk2sos(z, p, k)


def as_sos(sn, sd):
    return np.column_stack([sn.reshape(-1, 3), sd.reshape(-1, 3)]).astype(np.float64)


def designs():
    for proto in PROTOS:
        for btype in TYPES:
            for n in range(1, 11):
                if btype in ("LP", "HP"):
                    for f in SINGLE:
                        yield proto, btype, n, f / T, f / T
                else:
                    for lo, hi in PAIRS:
                        yield proto, btype, n, lo / T, hi / T


class Design(unittest.TestCase):
    def test_sections_and_magnitude_match_scipy(self):
        w = np.linspace(0, math.pi, 1001)
        for proto, btype, n, fl, fh in designs():
            with self.subTest(proto=proto, btype=btype, n=n, fl=fl, fh=fh):
                sn, sd, fault = drv.call(f"design {n} {btype} {proto} {ATTEN} {TRBNDW} {fl} {fh} {T}")
                self.assertEqual(fault, "")
                want = (n + 1) // 2 if btype in ("LP", "HP") else n
                self.assertEqual(len(sn), 3 * want)
                self.assertTrue(np.all(sd[0::3] == 1.0))
                ours = np.abs(signal.sosfreqz(as_sos(sn, sd), worN=w)[1])
                ref = np.abs(signal.sosfreqz(reference_sos(n, btype, proto, fl, fh), worN=w)[1])
                # Relative in the pass band (at or above half power); on the
                # steep flanks below it the single-precision corner moves the
                # response by more than 1e-4 of its value, not of its peak.
                passband = ref >= 1 / math.sqrt(2)
                rel = np.max(np.abs(ours[passband] - ref[passband]) / ref[passband])
                absolute = np.max(np.abs(ours - ref))
                self.assertLess(rel, 1e-4)
                self.assertLess(absolute, 1e-4)

    def test_three_pole_lowpass_has_a_first_order_section(self):
        sn, sd, _ = drv.call(f"design 3 LP BU 0 0 0 10 {T}")
        self.assertEqual(len(sn), 6)
        self.assertEqual((sn[2], sd[2]), (0.0, 0.0))

    def test_butterworth_corner_is_half_power(self):
        sn, sd, _ = drv.call(f"design 2 LP BU 0 0 0 10 {T}")
        _, h = signal.sosfreqz(as_sos(sn, sd), worN=[0.0, 2 * math.pi * 10 * T])
        self.assertAlmostEqual(abs(h[0]), 1.0, places=5)
        self.assertAlmostEqual(abs(h[1]), 1 / math.sqrt(2), places=5)

    def test_codes_are_read_on_two_characters(self):
        a = drv.call(f"design 4 BPASS BUTTER 0 0 2 8 {T}")
        b = drv.call(f"design 4 BP BU 0 0 2 8 {T}")
        np.testing.assert_array_equal(a[0], b[0])
        np.testing.assert_array_equal(a[1], b[1])

    def test_designs_that_cannot_be_made_are_named(self):
        cases = [("LP", "BU", 30, 5, 0), ("HP", "BE", 30, 0, 5), ("BP", "BU", 30, 0, 5),
                 ("BR", "C2", 30, 0, 5), ("LP", "C1", 1, 0, 5), ("HP", "C2", 1, 5, 0),
                 ("BP", "BU", 30, 5, 1), ("BR", "BE", 30, 3, 3)]
        for btype, proto, a, fl, fh in cases:
            with self.subTest(btype=btype, proto=proto, a=a):
                self.assertNotEqual(drv.call(f"design 2 {btype} {proto} {a} 0.3 {fl} {fh} {T}")[2], "")
        self.assertEqual(drv.call(f"design 2 LP C1 1.01 0.3 0 5 {T}")[2], "")


class BesselTable(unittest.TestCase):
    def test_committed_table_is_the_scripts_output(self):
        top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "bessel_roots.inc")
            subprocess.run(["/usr/bin/python3", os.path.join(top, "tools", "besselroots.py"), out],
                           check=True)
            with open(out) as a, open(os.path.join(top, "src", "signal", "bessel_roots.inc")) as b:
                self.assertEqual(a.read(), b.read())


class Responses(unittest.TestCase):
    def test_digital_responses_equal_sosfreqz_and_group_delay(self):
        w = np.linspace(0, math.pi, 501)
        for proto, btype, n, fl, fh in [("BU", "BP", 4, 1, 5), ("C1", "LP", 5, 0, 20),
                                        ("C2", "HP", 6, 10, 0), ("BE", "BR", 3, 10, 30)]:
            with self.subTest(proto=proto, btype=btype):
                sn, sd, _ = drv.call(f"design {n} {btype} {proto} {ATTEN} {TRBNDW} {fl} {fh} {T}")
                sos = as_sos(sn, sd)
                h = signal.sosfreqz(sos, worN=w)[1]
                args = f"{n} {btype} {proto} {ATTEN} {TRBNDW} {fl} {fh} {T}"
                am, _, lim = drv.call(f"inspect {args} DAM 501 0 0 LINEAR")
                ph = drv.call(f"inspect {args} DPH 501 0 0 LINEAR")[0]
                gd = drv.call(f"inspect {args} DGD 501 0 0 LINEAR")[0]
                self.assertEqual(tuple(lim), (0.0, np.float32(1 / (2 * T))))
                np.testing.assert_allclose(am, np.abs(h), atol=1e-4 * np.max(np.abs(h)))
                # Phase in degrees, compared where the filter passes something.
                live = np.abs(h) > 1e-3
                dph = (ph - np.degrees(np.angle(h)) + 180) % 360 - 180
                self.assertLess(np.max(np.abs(dph[live])), 0.05)
                tau = np.zeros_like(w)
                for b0, b1, b2, a0, a1, a2 in sos:
                    tau += signal.group_delay(([b0, b1, b2], [a0, a1, a2]), w=w)[1]
                ok = live & np.isfinite(tau)
                np.testing.assert_allclose(gd[ok], tau[ok] * T, rtol=2e-3, atol=1e-3 * T)

    def test_double_zero_at_nyquist_gives_one_sample_of_delay(self):
        sn = f32([1, 2, 1])
        sd = f32([1, 0, 0])
        gd = drv.call(f"dfr 1 GD 501 {T}", sn, sd)[0]
        self.assertAlmostEqual(float(gd[-1]), T, places=7)
        # Near the zero the float evaluation cancels; the delay stays one sample.
        np.testing.assert_allclose(gd, T, rtol=2e-3)

    def test_analog_responses_equal_freqs(self):
        rng = np.random.default_rng(5)
        sn = f32(rng.uniform(0.1, 2.0, 9))
        sd = f32(np.concatenate([[1.0, 1.4, 1.0], [4.0, 0.5, 1.0], [2.0, 1.0, 0.0]]))
        am, f = drv.call("afr 3 AM LINEAR 0.01 2 200", sn, sd)
        ph = drv.call("afr 3 PH LINEAR 0.01 2 200", sn, sd)[0]
        gd = drv.call("afr 3 GD LINEAR 0.01 2 200", sn, sd)[0]
        np.testing.assert_allclose(f, np.linspace(0.01, 2, 200), rtol=1e-5)
        s = 2j * math.pi * f.astype(np.float64)
        h = np.ones_like(s)
        tau = np.zeros(len(s))
        for j in range(3):
            b = sn[3 * j:3 * j + 3][::-1].astype(np.float64)
            a = sd[3 * j:3 * j + 3][::-1].astype(np.float64)
            h *= signal.freqs(b, a, worN=2 * math.pi * f.astype(np.float64))[1]
            tau -= np.real(np.polyval(np.polyder(b), s) / np.polyval(b, s))
            tau += np.real(np.polyval(np.polyder(a), s) / np.polyval(a, s))
        np.testing.assert_allclose(am, np.abs(h), rtol=1e-5)
        np.testing.assert_allclose(ph, np.degrees(np.angle(h)), atol=1e-3)
        np.testing.assert_allclose(gd, tau, rtol=1e-4, atol=1e-6)
        logf = drv.call("afr 3 AM LOG 0.01 10 5", sn, sd)[1]
        np.testing.assert_allclose(logf, np.geomspace(0.01, 10, 5), rtol=1e-5)


class Filtering(unittest.TestCase):
    def assert_xapiir_equals_sosfilt(self, x, proto, btype, n, fl, fh):
        """xapiir with one and two passes against sosfilt on the same
        sections, forward and then over the reversed result."""
        sn, sd, _ = drv.call(f"design {n} {btype} {proto} {ATTEN} {TRBNDW} {fl} {fh} {T}")
        sos = as_sos(sn, sd)
        for passes in (1, 2):
            with self.subTest(proto=proto, btype=btype, npts=len(x), passes=passes):
                got = drv.call(f"xapiir {len(x)} {proto} {TRBNDW} {ATTEN} {n} {btype} {fl} {fh} {T} {passes}", x)[0]
                want = signal.sosfilt(sos, x.astype(np.float64))
                if passes == 2:
                    want = signal.sosfilt(sos, want[::-1])[::-1]
                self.assertLess(relrms(got, want), 1e-5)

    def test_xapiir_equals_sosfilt(self):
        rng = np.random.default_rng(11)
        x = f32(rng.standard_normal(100_000))
        for proto, btype, n, fl, fh in [("BU", "BP", 4, 1, 5), ("BU", "LP", 2, 0, 40),
                                        ("C1", "HP", 5, 10, 0), ("C2", "BR", 3, 5, 15),
                                        ("BE", "LP", 10, 0, 20)]:
            self.assert_xapiir_equals_sosfilt(x, proto, btype, n, fl, fh)

    def test_short_traces_through_many_sections_equal_sosfilt(self):
        # Traces shorter than, as long as and longer than the way a sample
        # takes through ten and nine sections.
        rng = np.random.default_rng(12)
        for proto, btype, n, fl, fh in [("BU", "BP", 10, 1, 5), ("C1", "BR", 9, 5, 15)]:
            for npts in (1, 2, 17, 18, 19, 41):
                self.assert_xapiir_equals_sosfilt(f32(rng.standard_normal(npts)), proto, btype, n, fl, fh)

    def test_impulse_is_causal_in_one_pass_and_symmetric_in_two(self):
        x = np.zeros(1000, dtype=np.float32)
        x[99] = 1.0
        one = drv.call(f"xapiir 1000 BU 0.3 30 4 BP 2 10 {T} 1", x)[0]
        self.assertTrue(np.all(one[:99] == 0.0))
        self.assertNotEqual(one[99], 0.0)
        x = np.zeros(4000, dtype=np.float32)
        x[1999] = 1.0
        two = drv.call(f"xapiir 4000 BU 0.3 30 4 BP 2 10 {T} 2", x)[0]
        np.testing.assert_allclose(two[1999 - 1500:1999], two[2000:2000 + 1500][::-1],
                                   atol=1e-6 * np.max(np.abs(two)))

    def test_no_samples_is_harmless(self):
        self.assertEqual(len(drv.call(f"xapiir 0 BU 0.3 30 4 BP 2 10 {T} 2")[0]), 0)


if __name__ == "__main__":
    import sys
    drv = Driver(sys.argv[1])
    result = unittest.main(argv=sys.argv[:1], exit=False).result
    drv.close()
    sys.exit(0 if result.wasSuccessful() else 1)
