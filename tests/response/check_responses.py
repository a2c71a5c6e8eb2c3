#!/usr/bin/env python3
"""Every built-in response of TRANSFER against a NumPy evaluation written
from the instruments' published constants, zeros and poles (rounded to
float32 where the instrument holds them so), on 4097 frequencies.

Pole-zero members agree within 1e-5 relative, the members evaluated by
their own single-precision formulas within 1e-4 of their peak."""
import struct
import subprocess
import sys

import numpy as np

f32 = np.float32
TWOPI = 6.283185307179586
NFREQ, DF = 4097, 0.0125


class Driver:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def __call__(self, name, sub="-", t0=0, mag=0, h=0, fc=0, hp=0, nz=0, nfreq=NFREQ, df=DF):
        self.p.stdin.write(f"{name} {sub} {nfreq} {df!r} {t0} {mag} {h} {fc} {hp} {nz}\n".encode())
        self.p.stdin.flush()
        head = self.p.stdout.readline().split()
        assert head[0] == b"OK", head
        nerr, n = int(head[1]), int(head[2])
        data = np.frombuffer(self.p.stdout.read(16 * n), "<f8")
        return nerr, data[:n] + 1j * data[n:]


def c32(z):
    z = np.asarray(z, dtype=np.complex128)
    return z.real.astype(f32).astype(float) + 1j * z.imag.astype(f32).astype(float)


def pz(constant, zeros, poles, nfreq=NFREQ, df=DF, wide=False):
    s = 1j * np.arange(nfreq) * float(f32(TWOPI)) * df
    c = float(constant) if wide else float(f32(constant))
    num = np.ones(nfreq, complex)
    den = np.ones(nfreq, complex)
    for z in c32(zeros):
        num = num * (s - z)
    for p in c32(poles):
        den = den * (s - p)
    return c * num / den


def pm(a, b):  # a +- bi
    return [complex(a, b), complex(a, -b)]


def mp(a, b):  # a -+ bi
    return [complex(a, -b), complex(a, b)]


O = lambda n: [0j] * n  # noqa: E731

FIXED = {
    "ACC": (1, O(2), []),
    "VEL": (1, O(1), []),
    "DWWSSN": (0.0243 * 500, O(5), pm(-0.369, 0.199) + [-0.628] + [-0.0209] * 2 + [-0.273] * 6),
    "EKALP6": (0.1084564, O(4) + pm(-0.00524, 1.0472),
               pm(-0.29323, 0.29915) + pm(-0.10996, 0.11218) + [-0.0314] + pm(-0.22, 0.224) + [-1.0472] * 2),
    "EKASP2": (12.9083123695, O(4), pm(-3.77, 5.02) + [-67.2, -0.33]),
    "GBALP": (0.0100844452, O(4), pm(-.214, .23) + pm(-.134, .1605) + [-.0312, -2.06] + pm(-.167, .255) * 2),
    "GBASP": (255.97471, O(3), pm(-4.02, 4.82) + pm(-40.2, 30.2)),
    "GSREF": (276.46 ** 2 * 283.177 * 293.349 ** 2 * 330.873 ** 2, O(5),
              mp(-10.0531, 7.5398) + [-0.5969] * 2 + [-276.4602] * 2 + [-283.1769] + mp(-260.2009, 135.4598)
              + mp(-180.6564, 277.2001)),
    "HFSLPWB": (0.1761249, O(4), pm(-.11, .238) + pm(-.134, .1605) + [-.0312, -.645]),
    "VORQ": (-3.57425e15, O(5), pm(-5.026548, 3.769911) + [-0.5969026] * 2 + [-276.460154] * 2
             + [-376.99112] * 2 + pm(-571.76986, 583.32194)),
    "LRSMLP": (0.065871, O(4), pm(-.19635, .24524) + [-.20942] * 2 + [-.00628] + pm(-.17593, .17948)),
    "LRSMSP": (3992.7709, O(3), pm(-5.60893, 7.40733) + [-9.27502] + pm(-28.24515, 14.97041)),
    "OLDBB": (80.336077, O(4), pm(-.214, .23) + [-.315, -80, -.0555]),
    "OLDKIR": (80.33295, O(3), pm(-.214, .23) + [-.315, -80]),
    "PTBLLP": (2.554443, O(5), pm(-.293, .295) + pm(-.0256, .0439) + pm(-.0417, .0417) + [-6.28, -.57]),
    "REDKIR": (83.692405956, O(3), pm(-.12759, .23031) + [-.29915, -83.43929]),
    "WABN": (2.077594, O(2), pm(-6.28318, 4.71239)),
    "WWLPBN": (0.5985275, O(3), pm(-.257, .3376) + [-.06283] * 2),
    "WWSP": (397.54767, O(3), pm(-5.0136607, 6.4615109) + [-8.2981509] + mp(-8.6940765, 7.1968661)),
    "WWSPBN": (432.83395, O(3), pm(-4.04094, 6.47935) + [-9.25238, -7.6743, -16.72981]),
    "YKALP": (0.28761294212, O(4), pm(-.201, .2415) + pm(-.134, .161) + [-.628, -.0134]),
    "YKASP": (386051.43, O(4), pm(-3.83, 4.98) + pm(-88.7, 88.7) + [-.628, -125.66]),
    "BBDISP": (369054.9, O(3), pm(-.214, .23) + pm(-6.44, 23.4) + [-25, -25, -.0555]),
    "BBVEL": (58736.91, O(4), pm(-.214, .23) + pm(-6.44, 23.4) + [-25, -25, -.0555]),
    "BENBOG": (7511133, O(4), [-10.539] + pm(-5.787, 7.407) + pm(-22.21, 22.21) + [-.06283] + pm(-29.62, 29.62)),
}


def pendulum(t0, h, c):
    w0 = float(f32(TWOPI / float(f32(t0))))
    hf = float(f32(h))
    r = float(f32(np.sqrt(1 - hf * hf)))
    return (c, O(2), pm(float(f32(-hf * w0)), float(f32(w0 * r))))


FIXED["WA"] = pendulum(0.8, 0.8, 2800)
FIXED["WIECH"] = pendulum(9.65, 0.403712752, 188.5)


def seis_pair(t0, h):
    w0 = float(f32(TWOPI / float(f32(t0))))
    h = float(f32(h))
    if h > 1:
        q = np.sqrt(h * h - 1)
        return [w0 * (-h + q), w0 * (-h - q)]
    r = float(f32(np.sqrt(1 - h * h)))
    return pm(-w0 * h, w0 * r)


def dss():
    return (61528908420.0, O(3), seis_pair(30, 0.707) + pm(-33.80165, 60.35942) + pm(-50.43199, 35.28386)
            + pm(-57.07708, 11.65531))


DRQ = {"LV": (20.9, .8), "LR": (39.2, .707), "LT": (39.6, .707), "MV": (19.3, .79), "MR": (41.5, .707),
       "MT": (40.6, .707), "KV": (20.0, .8), "KR": (40.56, .707), "KT": (39.98, .707), "EV": (30.9, .77),
       "ER": (40.4, .707), "ET": (40.4, .707)}


def drq(t0, h):
    return (3937850110000.0, O(3), seis_pair(t0, h) + pm(-114.28, 23.317) + pm(-100.48, 70.65) + pm(-67.677, 120.85))


def reftek(t0, h, fc, fh):
    tp = float(f32(TWOPI))
    w0 = float(f32(tp / t0))
    wc = tp * fc
    a, b = tp / 24, 3 * tp / 24
    p = [complex(-wc * np.sin(a), wc * np.cos(a)), complex(-wc * np.sin(b), wc * np.cos(b)),
         complex(-wc * np.cos(a), wc * np.sin(a))]
    p = p + [np.conj(x) for x in p]
    d = h * h - 1
    if d > 0:
        p += [w0 * (-h + np.sqrt(d)), w0 * (-h - np.sqrt(d))]
    else:
        p += pm(-h * w0, w0 * np.sqrt(-d))
    z = O(3)
    if fh > 0:
        z, p = z + O(1), p + [-tp * fh]
    return (wc ** 6, z, p)


SANDIA_G = {"OL": 1.22, "OB": 1.26, "OD": 1.27, "OT": 1.27, "ON": 1.23, "OE": 1.23}
for g, pairs in ((1.29, ["NV"]), (1.27, ["TV", "BT", "DV"]), (1.26, ["TR", "LT", "DR"]),
                 (1.25, ["LR", "DT", "NR"]), (1.23, ["BV", "BR", "NT"]), (1.22, ["TT", "LV"])):
    for p in pairs:
        SANDIA_G["N" + p] = g


def sandia(g):
    g = float(f32(g))
    return (103.7643443 * 20000, [-189.50087] + O(4),
            [-0.326726] * 2 + [-125.66371, complex(-62.83185, -108.82477), complex(-62.83185, 108.82477),
                               g * -150.53419, g * -0.2622555])


SRO = {
    "BB": (-394, [-0.125, -50] + O(2), [-0.13, -6.02, -8.66, -35.2]),
    "SP": (50823320800000.0, [-50] + O(4), [-0.13, -6.02, -8.66, -35.2, -100] + [-17.97] * 2 + [-63.29] * 2),
    "LPDE": (16892.61226, [-50] + O(3) + [1.05j, -1.05j] + O(2),
             [-0.13, -6.02, -8.66, -35.2, -100, -3.93, -0.282] + pm(-0.201, 0.241) + pm(-0.134, 0.1)
             + [-0.0251, -0.00942, complex(-0.24, 0.58), complex(-0.58, 0.24), complex(-0.58, -0.24),
                complex(-0.24, -0.58)]),
}

CPZ = mp(-272.87, 389.35) + mp(-70.46, 41.884) + [-192.94, -333.03, -0.028643] + mp(-0.075117, 0.056925)
CPH = [-20140, -1806.6, -402.56, -202.16] + mp(-16.698, 45.746) + mp(-0.066753, 0.058761) + [-91.893, -5.233]
CP2 = [-62.814, -628.14]
RS = mp(-122.72, 168.43) + [-135.05, -1128.7, -0.12895, -17.218] + mp(-0.074713, 0.057094) + [-1256.6, -628.14, -628.14]
KL = mp(-0.19582, 0.21692) * 2 + mp(-1.9725, 0.52866) + mp(-1.4441, 1.4438) + mp(-0.52856, 1.9725)
KM = mp(-8.065, 1.288) + mp(-7.278, 3.707) + mp(-5.774, 5.777) + mp(-3.709, 7.277) + mp(-1.277, 8.067)
KS = (mp(-36.389, 18.545) + [-2.8273] + mp(-18.541, 36.391) + [-2.8273] + mp(-40.342, 6.3705) + [-2.8273]
      + mp(-6.3878, 40.339) + [-2.8273] + mp(-28.882, 28.877))
ZH = [-100.2, -6.027, -1808]
RSTN = {
    "CPKL.Z": (2.0121e17 * 9000 * 1e-8, [-377] + O(6), CPZ + CP2 + KL + [-0.031417, -0.031417, -6.2832]),
    "CPKL.N": (2.3249e18 * 7150 * 1e-8, ZH + O(5), CPH + CP2 + KL + [-0.031417, -0.031417, -6.2832]),
    "CPKM.Z": (1.3703e26 * 41500 * 1e-8, [-377] + O(6), CPZ + CP2 + KM + [-0.03145, -0.03145, -62.814]),
    "CPKM.E": (1.7443e27 * 30000 * 1e-8, ZH + O(5), CPH + CP2 + KM + [-0.03145, -0.03145, -62.814]),
    "CPKS.Z": (3.0611e31 * 58000 * 1e-8, [-377] + O(8), CPZ + CP2 + KS),
    "CPKS.E": (3.8966e32 * 42000 * 1e-8, ZH + O(7), CPH + CP2 + KS),
    "NYKL.Q": (1.24e19 * 7150 * 1e-8, [-1006.7] + O(6), RS + KL + [-0.031417, -0.031417, -62.814]),
    "SDKM.Z": (7.9601e26 * 34700 * 1e-8, [-1006.7] + O(6), RS + KM + [-0.03145, -0.03145, -62.814]),
}
RSK = ([-1006.7, -400.78] + O(7),
       mp(-122.72, 168.43) + [-135.05, -1128.7] + mp(-0.99716, 0.76548) + [-1256.6, -628.14] + [-2.8273] * 4
       + mp(-86.194, 25.84) + mp(-62.64, 79.078))
RS7 = ([-373.7] + O(5) + [-1148, -6505, -78344, -211200] + O(3),
       [-78828, -49991, -9900, -6724] + mp(-263.1, 406.7) + [-530.2, -0.0625] + mp(-0.9972, 0.7653)
       + [-1256.6, -628.14] + [-2.827] * 4 + mp(-86.19, 0.2584) + mp(-62.64, 79.08))
for sub, sign in (("ON7S.E", -1), ("ON7S.N", 1), ("NY7S.E", 1), ("SD7S.Z", 1), ("ON7S.EX", 1)):
    RSTN[sub] = (sign * float(f32(-1.0729e19 * 32000 * 1e-8)), *RS7)
for sub, factor in (("ONKS.N", 0.5), ("NTKS.Z", 1.0)):
    RSTN[sub] = (float(f32(f32(2.49e17 * 32000 * 1e-8) * factor)), *RSK)


def s_grid(nfreq=NFREQ, df=DF):
    return 1j * np.arange(nfreq) * float(f32(TWOPI * df))


def general(n, t0, h, mag):
    w0 = float(f32(TWOPI / t0))
    q = np.sqrt(complex(1 - h * h))
    return (mag, O(n), [w0 * (-h + 1j * q), w0 * (-h - 1j * q)])


def portable(t0, h, fc):
    s = s_grid()
    w0, wc = TWOPI / t0, TWOPI * fc
    a = 0.707106781 * wc
    d = h * h - 1
    p = [complex(-a, a), complex(-a, -a)]
    p += [w0 * (-h + np.sqrt(d)), w0 * (-h - np.sqrt(d))] if d > 0 else pm(-h * w0, w0 * np.sqrt(-d))
    g = s ** 2 / np.prod([s - x for x in p], axis=0)
    return s * g / np.max(np.abs(g))


ELMAG = {(15, 375): (712.48076, .003), (15, 750): (1423.9605, .013), (15, 1500): (2840.9091, .047),
         (15, 3000): (2708.3153, .204), (15, 6000): (10114.803, .805), (30, 375): (1202.5398, .003),
         (30, 750): (2402.1523, .012), (30, 1500): (4781.9434, .044), (30, 3000): (9272.1372, .195),
         (30, 6000): (10703.391, .767)}


def elmag(t0, m):
    s = s_grid()
    k, sg = ELMAG[(t0, m)]
    hs, r, hg = (0.93 if t0 == 15 else 1.5), t0 / 100.0, 1.0
    w0 = TWOPI / t0
    c3 = 2 * w0 * (hs + r * hg)
    c2 = w0 ** 2 * (1 + r * r + 4 * hs * hg * r * (1 - sg))
    c1 = 2 * r * (r * hs + hg) * w0 ** 3
    c0 = r * r * w0 ** 4
    return k * w0 * s ** 3 / (s ** 4 + c3 * s ** 3 + c2 * s ** 2 + c1 * s + c0)


def s750():
    s = s_grid()
    a1 = 2600 / (111000 + 33.3 * s + s ** 2)
    a2 = 16 * s / (1 + 1e-4 * s)
    a3 = (21 + 1e-4 * s) / (1 + 1e-4 * s)
    a4 = -2 / (1 + 2e-5 * s)
    e = (1 + 0.00017 * s) / (1 + 0.001038 * s + 1.47e-7 * s ** 2 + 1.7e-12 * s ** 3)
    g = a1 * a2 * a3 * a4
    return 100 * s * g / (1 - g * e * 0.003 * s) * 1e-9 * s


def noress(kind):
    s = s_grid()
    Q = lambda g, a, b: g / (1 + a * s + b * s ** 2)  # noqa: E731
    R = lambda a: 1 / (1 + a * s)  # noqa: E731
    W = lambda g, a, b: g * s / ((1 + a * s) * (1 + b * s))  # noqa: E731
    e123 = 55.73 * s ** 2 / (1 + 0.2387 * s + 0.02533 * s ** 2) * Q(0.9174, 0.0008165, 7.339e-7) * W(5.544, 0.001559, 0.1598)
    if kind == "SP":
        p = -(50 * R(0.000795) * Q(1, 0.0221, 0.000125) * Q(1, 0.0195, 0.000119) * Q(1, 0.0143, 0.000104)
              * Q(1, 0.00739, 8.2e-5) * Q(1, 0.015, 0.000113) * W(0.03186, 0.1593, 0.001416))
        return e123 * p * -R(0.001592) * s * 1e-9
    if kind == "HF":
        h5 = 0.0124 * s * s / ((1 + 0.05 * s) * (1 + 0.124 * s))
        h6 = 1 / (1 + (0.002894 * s.imag) ** 36)
        return e123 * W(0.3186, 1.593, 0.002496) * h5 * h6 * 1e-9 * s
    g12 = Q(12.66, 0.02256, 0.6333) * -(3360 / (1 + 0.003789 * s))
    f = 0.00014215 * (1 + 0.01393 * s) / (1 + 0.0009936 * s)
    a = 100 * (g12 / (1 - g12 * f * 1370)) * s
    if kind == "LP":
        d2 = Q(1, 4.576, 11.66)
        d = -(6589.6 * R(0.00159) * d2 * W(1, 1504, 32.02) * d2 * Q(1, 0.9477, 0.2428) * Q(1, 0.6927, 0.2399)
              * Q(1, 0.1913, 0.2403) * W(1, 0.1913, 32.02))
        b = -(390.6 * s / (1 + 7.813 * s + 0.4505 * s ** 2)) * (324 * s / (1 + 16.9 * s + 113.3 * s ** 2)) * -R(0.001592)
        return a * b * d * s * 1e-9
    d = -(129.5 * R(0.00159) * Q(1, 0.195, 0.0099) * W(1, 0.00153, 5.11) * Q(1, 0.154, 0.00888)
          * Q(1, 0.0817, 0.0069) * W(1, 0.00419, 5.11))
    b = -(10.17 * s * (127.8 + s) / (1 + 16.9 * s + 113.1 * s ** 2)) * -R(0.001592)
    return a * b * d * s * 1e-9


def snla3():
    wc = float(f32(TWOPI * 10))
    x1, y1, x2, y2 = (float(f32(v * wc)) for v in (0.9808, 0.1951, 0.8315, 0.5556))
    h0 = pz(1, O(2), pm(-x1, y1) + pm(-x2, y2) + pm(-y1, x1) + pm(-y2, x2) + [-TWOPI / 20] * 2)
    s = s_grid()
    return s * h0 / np.max(np.abs(h0))


failures = []


def compare(label, got, want, tol, peak_relative=False):
    err, h = got
    if err != 0:
        failures.append(f"{label}: error {err}")
        return
    peak = np.max(np.abs(want))
    scale = peak if peak_relative else np.maximum(np.abs(want), 1e-12 * peak)
    worst = np.max(np.abs(h - want) / np.where(scale > 0, scale, 1))
    if not (worst <= tol) or h.shape != want.shape:
        failures.append(f"{label}: worst relative difference {worst:.3g}")


def main():
    d = Driver(sys.argv[1])
    for name, (c, z, p) in FIXED.items():
        compare(name, d(name), pz(c, z, p), 1e-5)
    compare("DSS", d("DSS"), pz(*dss()), 1e-5)
    for sub, (t0, h) in DRQ.items():
        compare("DRQ " + sub, d("DRQ", sub.lower()), pz(*drq(t0, h)), 1e-5)
    compare("DRQ BB", d("DRQ", "BB", t0=15, h=0.5), pz(*drq(15, 0.5)), 1e-5)
    compare("DRQ BB overdamped", d("DRQ", "BB", t0=15, h=1.5), pz(*drq(15, 1.5)), 1e-5)
    for t0, h, fc, fh in ((1, 1.5, 10, 0.1), (20, 0.7, 5, 0), (10, 1.0, 20, -1)):
        compare(f"REFTEK {t0} {h}", d("REFTEK", t0=t0, h=h, fc=fc, hp=fh), pz(*reftek(t0, h, fc, fh), wide=True), 1e-5)
    compare("DRN bb", d("DRN", "bb"), pz(*reftek(15, 0.7, 6, 0), wide=True), 1e-5)
    compare("DRN HF", d("DRN", "HF"), pz(*reftek(1, 0.7, 32, 0), wide=True), 1e-5)
    for sub, g in SANDIA_G.items():
        compare("SANDIA " + sub, d("SANDIA", sub + "X"[:len(sub) == 2]), pz(*sandia(g)), 1e-5)
    for sub, lists in SRO.items():
        compare("SRO " + sub, d("SRO", sub), pz(*lists), 1e-5)
    for sub, lists in RSTN.items():
        compare("RSTN " + sub, d("RSTN", sub.lower()), pz(*lists), 1e-5)
    for n, t0, h, m in ((0, 15, 0.7, 100), (2, 1, 1.0, 2000), (3, 20, 1.5, 1), (30, 5, 0.5, 1)):
        compare(f"GENERAL {n} {h}", d("GENERAL", t0=t0, h=h, mag=m, nz=n), pz(*general(n, t0, h, m), wide=True), 1e-5)
    for n in (0, 1, 2, 30):
        compare(f"IW {n}", d("IW", nz=n), pz(1, O(n), [], wide=True), 1e-5)
    # Single-precision formula members.
    for t0, h, fc in ((1, 0.7, 5), (20, 1.3, 10)):
        compare(f"PORTABLE {t0} {h}", d("PORTABLE", t0=t0, h=h, fc=fc), portable(t0, h, fc), 1e-4, True)
    for (t0, m) in ELMAG:
        compare(f"ELMAG {t0} {m}", d("ELMAG", t0=t0, mag=m - 0.005), elmag(t0, m), 1e-4, True)
    compare("S750", d("S750"), s750(), 1e-4, True)
    for sub in ("LP", "IP", "SP"):
        compare("NORESS " + sub, d("NORESS", sub.lower()), noress(sub), 1e-4, True)
    compare("NORESSHF", d("NORESSHF"), noress("HF"), 1e-4, True)
    err, h = d("NORESSHF", df=1.0, nfreq=1001)  # up to 1000 Hz: no overflow
    if err or not np.all(np.isfinite(h)) or h[-1] != 0:
        failures.append("NORESSHF above 650 Hz is not 0")
    compare("SANDIA3", d("SANDIA3", "NV"), snla3(), 1e-4, True)
    # A grid holding only frequency 0 gives a zero response, not a division by zero.
    for name, kw in (("SANDIA3", {}), ("PORTABLE", dict(t0=1, h=0.7, fc=5))):
        err, h = d(name, nfreq=1, **kw)
        if err or h[0] != 0:
            failures.append(f"{name} on frequency 0 alone: {h}")
    # Names no literal matches keep the identity; refused sub-types report 2105.
    for name in ("NONE", "EVALRES"):
        err, h = d(name)
        if err or np.any(h != 1):
            failures.append(f"{name} is not the identity")
    for name, sub in (("DRQ", "LX"), ("NORESS", "LP1"), ("SANDIA", "NEV"), ("RSTN", "CP7S.Z"), ("RSTN", "XXKL.Z"),
                      ("RSTN", "NYKQ.Z")):
        err, h = d(name, sub)
        if err != 2105 or np.any(h != 1):
            failures.append(f"{name} {sub}: error {err}")
    err, h = d("ELMAG", t0=15, mag=749.98)
    if err != 2112 or np.any(h != 1):
        failures.append(f"ELMAG 749.98: error {err}")
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


main()
