#!/usr/bin/env python3
"""BBFK's polar contour plot in decibels, read back from its KGF frames.

Ten elements of a 9 km array record a 1 Hz plane wave crossing at
0.1 s/km from back azimuth 60 degrees, each with seeded noise of its own,
so that the power spectrum stays within a few decibels of its peak, as
for real data. For
    BBFK DB LEVELS 7 WAVE 0.2
    BBFK MLM 5 DB LEVELS 7 TITLE 'Event 12'   (the example of HELP BBFK)
the frame must hold contour lines (colour 1) that close around the peak:
every one of 16 rays from the peak meets a contour line within half the
disc's radius. The disc (centre and radius in page units) is the first
circle drawn in colour 3. The peak of the first run is the largest value
of the polar grid computed here with NumPy (check_fk.py's covariance and
power), that of the second the peak BBFK prints. Each point where a ray
meets a contour of the first run must lie, by the NumPy spectrum, within
a quarter of a level step of one of the 7 levels, spread evenly from the
grid's lowest decibel value (at most 60 below the peak) to the peak.
The title is printed as given, without its "$".
Usage: check_fkplot.py KEB KEBAUX
"""
import math
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "plot"))
import check_fk  # noqa: E402
import fkarray  # noqa: E402
import kgfframe  # noqa: E402

PI = float(np.float32(3.14159265))
BAZ, SLOWNESS, DELTA, NPTS, NOISE, WAVE = 60.0, 0.1, 0.05, 1200, 0.2, 0.2
NX, NY, LEVELS = 90, 32, 7
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def array():
    rng = np.random.default_rng(20261215)
    places = [(0.0, 0.0), (1.5, 10), (2.0, 80), (2.5, 150), (3.0, 210), (1.8, 290), (3.5, 340), (4.0, 40),
              (4.2, 120), (3.8, 250)]
    east, north, traces = [], [], []
    baz = math.radians(BAZ)
    for k, (r, a) in enumerate(places):
        e = float(np.float32(r * math.sin(math.radians(a)))) if k else 0.0
        n = float(np.float32(r * math.cos(math.radians(a)))) if k else 0.0
        tau = -(e * math.sin(baz) + n * math.cos(baz)) * SLOWNESS
        t = np.arange(NPTS) * DELTA - 30.0 - tau
        x = np.exp(-t * t / 18.0) * np.sin(2 * math.pi * t) + NOISE * rng.standard_normal(NPTS)
        east.append(e)
        north.append(n)
        traces.append(x.astype(np.float32).astype(float))
    return east, north, traces


def frame(path):
    """The polylines of a KGF frame with the colour each was drawn in."""
    return kgfframe.records(path, attribute=-4)[0]


def disc(lines):
    pts = np.array(next(p for c, p in lines if c == 3 and len(p) > 300)[:-1], dtype=float)
    centre = pts.mean(axis=0)
    return centre, float(np.mean(np.hypot(*(pts - centre).T)))


def hits(lines, origin, reach):
    """Where each of 16 rays from origin first meets a colour-1 segment
    (None when not within reach)."""
    segs = []
    for c, p in lines:
        if c == 1:
            segs.extend(zip(p[:-1], p[1:]))
    if not segs:
        return [None] * 16
    a = np.array([s[0] for s in segs], dtype=float)
    b = np.array([s[1] for s in segs], dtype=float)
    out = []
    for k in range(16):
        d = np.array([math.cos(k * math.pi / 8), math.sin(k * math.pi / 8)])
        # origin + t d = a + u (b - a), 0 <= u <= 1, t > 0
        e = b - a
        den = d[0] * e[:, 1] - d[1] * e[:, 0]
        w = a - origin
        with np.errstate(divide="ignore", invalid="ignore"):
            t = (w[:, 0] * e[:, 1] - w[:, 1] * e[:, 0]) / den
            u = (w[:, 0] * d[1] - w[:, 1] * d[0]) / den
        ok = (np.abs(den) > 1e-12) & (u >= 0) & (u <= 1) & (t > 0) & (t <= reach)
        out.append(origin + d * t[ok].min() if ok.any() else None)
    return out


def main():
    keb, kebaux = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    east, north, traces = array()
    with tempfile.TemporaryDirectory() as tmp:
        names = []
        for i in range(len(traces)):
            names.append("s%d.keb" % i)
            fkarray.writefile(os.path.join(tmp, names[-1]),
                              dict(KSTNM="S%d" % i, KCMPNM="BHZ", NWFID=i + 1, DELTA=DELTA, B=0.0, KUSER1="REF",
                                   USER7=east[i], USER8=north[i]), traces[i])
        script = "\n".join(["read " + " ".join(names), "setdevice kgf", "bbfk db levels 7 wave %g" % WAVE,
                            "bbfk mlm 5 db levels 7 title 'Event 12'", "quit", ""])
        run = subprocess.run([keb], input=script, capture_output=True, text=True, cwd=tmp,
                             env=dict(os.environ, KEBAUX=kebaux))
        out = run.stdout
        frames = sorted(f for f in os.listdir(tmp) if f.endswith(".kgf"))
        check(frames == ["f001.kgf", "f002.kgf"], "two frames: %r" % frames)
        if len(frames) != 2:
            print(out + run.stderr)
            sys.exit(1)
        pds, mlm = (frame(os.path.join(tmp, f)) for f in frames)

    # The polar grid in decibels and its levels.
    q = check_fk.covariance(traces)
    dk = 2 * PI * WAVE / (NY - 1)
    az = np.array([r * 2 * PI / (NX - 1) for r in range(NX // 2)])
    az = np.concatenate((az, az + PI))
    theta, radius = np.repeat(az, NY), np.tile(np.arange(NY) * dk, NX)
    grid = check_fk.power(q, east, north, radius * np.sin(theta), radius * np.cos(theta))
    vmax = grid.max()
    decibels = 10 * np.log10(np.maximum(grid, vmax * 1e-6))
    hi = 10 * math.log10(vmax)
    lo = max(hi - 60, decibels.min())
    step = (hi - lo) / (LEVELS - 1)
    levels = lo + step * np.arange(LEVELS)
    print("spectrum from %.2f to %.2f dB, levels %.2f apart" % (decibels.min(), hi, step))

    peaks = re.findall(r"Back Azimuth = *(\S+)\(degrees\)\nWave Number = +(\S+)\(cycles", out)
    best = int(np.argmax(grid))
    cases = [("DB LEVELS 7", pds, theta[best], radius[best] / (dk * (NY - 1)))]
    if len(peaks) == 2:
        cases.append(("MLM 5 DB LEVELS 7 TITLE 'Event 12'", mlm, math.radians(float(peaks[1][0])),
                      float(peaks[1][1]) / WAVE))
    check(len(peaks) == 2 and abs(float(peaks[1][0]) - BAZ) < 2, "MLM peak near %g degrees: %r" % (BAZ, peaks))
    for what, lines, a, r in cases:
        (cx, cy), rim = disc(lines)
        peak = np.array([cx + rim * r * math.sin(a), cy + rim * r * math.cos(a)])
        found = hits(lines, peak, rim / 2)
        check(all(h is not None for h in found),
              "%s: contour lines close around the peak at %.1f degrees (%d of 16 rays meet one)"
              % (what, math.degrees(a), sum(h is not None for h in found)))
        if lines is pds and all(h is not None for h in found):
            # The spectrum where the rays meet the contours.
            p = (np.array(found) - [cx, cy]) / rim * (dk * (NY - 1))
            db = 10 * np.log10(np.maximum(check_fk.power(q, east, north, p[:, 0], p[:, 1]), vmax * 1e-6))
            off = np.min(np.abs(db[:, None] - levels[None, :]), axis=1)
            check(off.max() <= step / 4, "%s: the contours lie on the levels (at most %.2f dB off, step %.2f)"
                  % (what, off.max(), step))
    check(re.search(r"^title: Event 12 $", out, re.M) is not None and "title: $" not in out,
          "the title printed as given, no title line without one")
    if failures:
        print(out)
        sys.exit(1)


if __name__ == "__main__":
    main()
