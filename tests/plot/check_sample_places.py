#!/usr/bin/env python3
"""Where the plots of time series draw their samples when the times lie far
from zero: a file beginning at 1e9 s, and the end of a day at 200 samples
a second with a window between samples. Each frame is read back from its
KGF file; a sample's place must be its time B + i DELTA (in double) mapped
across the frame's edges by the window, to a page unit (a pixel of a
1000-pixel window is 32 of them), and exactly the samples inside the
window are drawn.

    check_sample_places.py KEB KEBAUX

- PLOT, PLOT1 and PLOT2: the curve's vertices inside the frame.
- PLOTDY: one bar at each sample inside the window, at its time.
- PLOTPM: the pairs of samples inside the window, in order (page x and y
  one affine image of the two files' samples), and START and STOP the
  window's ends with every digit.
"""
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "analysis"))
from rsfixture import check, frame, frames, run  # noqa: E402
import rsfixture  # noqa: E402
from check_frame_contents import framebox  # noqa: E402

KEB, AUX = sys.argv[1], sys.argv[2]

# name, B, DELTA, NPTS, the XLIM line (None: the whole file), the window as
# (reference, start offset, stop offset) from B.
SCENES = [
    ("B 1e9, the whole file", 1e9, 0.01, 101, None),
    ("B 1e9, a window between samples", 1e9, 0.01, 101, (0.105, 0.505)),
    ("200 Hz day's end, a window between samples", 86390.0, 0.005, 2000, (1.0025, 1.0475)),
]

PLOTS = ["plot", "plot1", "plot2", "plotdy", "plotpm"]


def f32(v):
    return float(np.float32(v))


def times(b, delta, n):
    """The samples' times as the program holds them: B and DELTA single
    precision, the time in double."""
    return f32(b) + np.arange(n) * f32(delta)


def window(b, delta, n, win):
    if win is None:
        return f32(b), f32(b) + (n - 1) * f32(delta)
    return f32(b) + win[0], f32(b) + win[1]


def inside(t, lo, hi):
    return [i for i, v in enumerate(t) if lo <= v <= hi]


def timeplot(name, path, t, lo, hi, bars, whole):
    lines, _ = frame(path)
    x0, x1, _, _ = framebox(lines)
    expect = x0 + (t - lo) / (hi - lo) * (x1 - x0)
    want = inside(t, lo, hi)
    if bars:
        got = sorted(p[0][0] for _, p in lines if len(p) == 3 and p[0][0] == p[1][0] == p[2][0])
        at = [expect[i] for i in want]
    elif whole:
        # Without a window PLOT may widen the x range: the vertices must be
        # one affine image of all the samples' times.
        got = sorted(x for _, p in lines if len(p) > 2 for x, _ in p)
        if len(got) == len(t):
            a = np.vstack([t - t[0], np.ones(len(t))]).T
            coef = np.linalg.lstsq(a, np.array(got, dtype=float), rcond=None)[0]
            at = list(a @ coef)
        else:
            at = list(t)
    else:
        # The vertices strictly inside the frame: a segment clipped at an
        # edge ends on the edge.
        got = sorted(x for _, p in lines if len(p) > 2 for x, _ in p if x0 + 1 < x < x1 - 1)
        at = [expect[i] for i in want if x0 + 1 < expect[i] < x1 - 1]
    check(len(got) == len(at), "%s: %d samples drawn inside the window, %d there: %s"
          % (name, len(got), len(at), got[:8]))
    if len(got) == len(at) and got:
        worst = max(abs(g - a) for g, a in zip(got, at))
        check(worst <= 1.0, "%s: each sample at its time, to %.2f page units (first at %s, wanted %.1f)"
              % (name, worst, got[0], at[0]))


def particle(name, path, ta, step, up, across, lo, hi, win):
    lines, texts = frame(path)
    want = inside(ta, lo, hi)
    if win is not None:
        # As many pairs as whole sample intervals fit in the window.
        want = want[:int(math.floor((win[1] - win[0]) / step + 1e-4))]
    # The curve, in pieces where a point on the square's edge broke it: the
    # polylines drawn after the square and before the first tick (a
    # two-point line from the square's edge along an axis), joined where
    # one ends on the point the next begins with.
    square = next((p for _, p in lines if len(p) == 5 and p[0] == p[-1]), None)
    joined = []
    if square is not None:
        xs, ys = {x for x, _ in square}, {y for _, y in square}
        for _, p in lines[lines.index(next(l for l in lines if l[1] is square)) + 1:]:
            (ax, ay), (bx, by) = p[0], p[-1]
            if len(p) == 2 and (ax == bx or ay == by) and (ax in xs or ay in ys):
                break
            joined.extend(p[1:] if joined and p[0] == joined[-1] else p)
    check(len(joined) == len(want), "%s: the curve has %d pairs: %d" % (name, len(want), len(joined)))
    if len(joined) == len(want) and want:
        pts = np.array(joined, dtype=float)
        fits = []
        for values, axis in ((across[want], 0), (up[want], 1)):
            a = np.vstack([values, np.ones(len(values))]).T
            coef = np.linalg.lstsq(a, pts[:, axis], rcond=None)[0]
            fits.append((coef[0], np.abs(a @ coef - pts[:, axis]).max()))
        check(max(r for _, r in fits) <= 1.0 and abs(fits[0][0] - fits[1][0]) <= 1e-3 * abs(fits[0][0]),
              "%s: the pairs of samples %d..%d: %r" % (name, want[0], want[-1], fits))
    shown = {t.split(":")[0]: t.split(":", 1)[1].strip() for _, _, t in texts if t.startswith(("START", "STOP"))}
    ends = (lo, hi) if win is not None else (ta[0], ta[-1])
    for key, value in zip(("START", "STOP"), ends):
        text = shown.get(key, "")
        ok = text != "" and abs(float(text) - value) <= 1e-9 * abs(value)
        check(ok, "%s: %s %r is %.10g" % (name, key, text, value))


def main():
    for scene, b, delta, n, win in SCENES:
        t = times(b, delta, n)
        up = np.sin(0.37 * np.arange(n)).astype(np.float32)
        across = np.cos(0.23 * np.arange(n)).astype(np.float32)
        head = ["B=%r" % b, "DELTA=%r" % delta, "KSTNM=FAR", "KCMPNM=BHZ"]
        files = {"up.keb": head + ["NWFID=1", "DATA=" + ",".join("%r" % float(v) for v in up)],
                 "across.keb": head + ["NWFID=2", "DATA=" + ",".join("%r" % float(v) for v in across)],
                 "err.keb": head + ["NWFID=3", "DATA=" + ",".join(["0.25"] * n)]}
        lo, hi = window(b, delta, n, win)
        xlim = [] if win is None else ["xlim b %r b %r" % win]
        for plot in PLOTS:
            name = "%s: %s" % (plot.upper(), scene)
            line = {"plotdy": "plotdy 1 2"}.get(plot, plot)
            reads = {"plotdy": "read up.keb err.keb", "plotpm": "read up.keb across.keb"}.get(plot, "read up.keb")
            out, work = run(KEB, AUX, files, ["bd kgf", reads] + xlim + [line])
            names = frames(work)
            check(len(names) >= 1, "%s: a frame%s" % (name, "" if names else ":\n" + out))
            if not names:
                continue
            path = os.path.join(work, names[0])
            if plot == "plotpm":
                particle(name, path, t, f32(delta), up.astype(float), across.astype(float), lo, hi, win)
            else:
                timeplot(name, path, t, lo, hi, plot == "plotdy", win is None)
    return 1 if rsfixture.failures else 0


if __name__ == "__main__":
    sys.exit(main())
