#!/usr/bin/env python3
"""Reads KGF frame files (kgfframe.py) and checks plotted
curves against the samples of KEB data files, for the plot sessions.

  kgfcheck.py curve FRAME.kgf DATA.keb
      Takes the longest polyline of the frame as the file's curve and finds
      the run of consecutive samples k..k+m-1 it shows: page x must be an
      affine image of the sample times and page y of the sample values
      (NumPy least squares). Prints the times of the first and last vertex
      and whether both residuals are within one page unit.
  kgfcheck.py cross FRAME.kgf DATA.keb TIME
      The crosses (a horizontal and a vertical two-point line through one
      point) centred on the curve's vertex at TIME, with their width in
      page units.
  kgfcheck.py texts FRAME.kgf
      The hardware text items: justification, x, y and the text.
  kgfcheck.py lines FRAME.kgf
      The two-point polylines (marks) as x1 y1 x2 y2.
  kgfcheck.py xy FRAME.kgf DATA.keb
      For an unevenly spaced file: whether the longest polyline has one
      vertex per sample with page x an affine image of the x component
      and page y of the y component (both within one page unit).
  kgfcheck.py longest FRAME.kgf
      The vertices of the longest polyline, one "x y" a line.
"""
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kebfixture  # noqa: E402
from kgfframe import records  # noqa: E402


def ops(path):
    lines, texts = records(path)
    return [pts for _, pts in lines if len(pts) > 1], texts


def fit(frame, datafile):
    lines, _ = ops(frame)
    pts = np.array(max(lines, key=len), dtype=float)
    data = open(datafile, "rb").read()
    h = kebfixture.unpack(data)
    b, delta = h["B"], h["DELTA"]
    y = np.array(struct.unpack(">%df" % h["NPTS"], data[632:632 + 4 * h["NPTS"]]), dtype=float)
    m = len(pts)
    best = None
    for k in range(0, len(y) - m + 1):
        t = b + delta * np.arange(k, k + m)
        ax = np.vstack([t, np.ones(m)]).T
        rx = np.abs(ax @ np.linalg.lstsq(ax, pts[:, 0], rcond=None)[0] - pts[:, 0]).max()
        ay = np.vstack([y[k:k + m], np.ones(m)]).T
        ry = np.abs(ay @ np.linalg.lstsq(ay, pts[:, 1], rcond=None)[0] - pts[:, 1]).max()
        if best is None or max(rx, ry) < best[0]:
            best = (max(rx, ry), k)
    return best + (pts, b, delta)


def curve(frame, datafile):
    res, k, pts, b, delta = fit(frame, datafile)
    m = len(pts)
    print("vertices %d from %g to %g, %s" % (m, b + k * delta, b + (k + m - 1) * delta,
                                             "within one unit" if res <= 1.0 else "residual %g" % res))


def cross(frame, datafile, time):
    res, k, pts, b, delta = fit(frame, datafile)
    x, y = pts[int(round((time - b) / delta)) - k]
    lines, _ = ops(frame)
    segs = [l for l in lines if len(l) == 2]
    for (x1, y1), (x2, y2) in segs:
        if y1 == y2 and abs(y1 - y) <= 1 and abs((x1 + x2) / 2 - x) <= 1:
            if any(a[0] == b2[0] and abs(a[0] - x) <= 1 and min(a[1], b2[1]) < y < max(a[1], b2[1])
                   for a, b2 in segs):
                print("cross %d wide at the sample at %g" % (abs(x2 - x1), time))


def xy(frame, datafile):
    lines, _ = ops(frame)
    pts = np.array(max(lines, key=len), dtype=float)
    data = open(datafile, "rb").read()
    n = kebfixture.unpack(data)["NPTS"]
    y = np.array(struct.unpack(">%df" % n, data[632:632 + 4 * n]), dtype=float)
    x = np.array(struct.unpack(">%df" % n, data[632 + 4 * n:632 + 8 * n]), dtype=float)
    if len(pts) != n:
        print("vertices %d for %d samples" % (len(pts), n))
        return
    res = 0.0
    for comp, col in ((x, 0), (y, 1)):
        a = np.vstack([comp, np.ones(n)]).T
        res = max(res, np.abs(a @ np.linalg.lstsq(a, pts[:, col], rcond=None)[0] - pts[:, col]).max())
    print("vertices %d, %s" % (n, "within one unit" if res <= 1.0 else "residual %g" % res))


def main():
    cmd = sys.argv[1]
    if cmd == "curve":
        curve(sys.argv[2], sys.argv[3])
    elif cmd == "cross":
        cross(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    elif cmd == "texts":
        for hj, vj, x, y, s in ops(sys.argv[2])[1]:
            print(hj, vj, x, y, s)
    elif cmd == "xy":
        xy(sys.argv[2], sys.argv[3])
    elif cmd == "longest":
        for x, y in max(ops(sys.argv[2])[0], key=len):
            print(x, y)
    elif cmd == "lines":
        for l in ops(sys.argv[2])[0]:
            if len(l) == 2:
                print(l[0][0], l[0][1], l[1][0], l[1][1])


if __name__ == "__main__":
    main()
