#!/usr/bin/env python3
"""Checks where the multi-file plot commands put their curves in a KGF frame,
against the samples of the KEB data files (read with kebfixture.py), with
NumPy least squares. Page units: x 0..32000, y 0..24000.

  kgfplots.py curves FRAME [--strips] FILE[:OFFSET] ...
      The polylines whose vertex count is the file's NPTS are taken, in
      drawing order, as the files' curves. Page x must be one affine image
      of (B + i DELTA + OFFSET) for all curves together; page y an affine
      image of the samples, one map for all curves, or one per curve with
      --strips. Prints the fit, the world x at the plot frame's left and
      right edges (page x 3200 and 28800), and with --strips the page y
      extent of each curve.
  kgfplots.py finite FRAME [--strips] FILE[:OFFSET] ...
      For files holding NaN or infinite samples: the vertices of the
      polylines of more than two vertices, in drawing order, must be the
      finite samples of the files in order, each file's curve broken where
      a sample is not finite. Page x one affine image of (B + i DELTA +
      OFFSET) for all; page y one affine image of the samples, or one per
      file with --strips. Prints the vertex and finite-sample counts, the
      fit and the world x at the frame's edges.
  kgfplots.py pairs FRAME XFILE[:K] YFILE[:K] [N]
      The polyline of N vertices (default the shorter NPTS) must be an
      affine image of (sample K + i of XFILE, sample K + i of YFILE), K
      0-based (default 0); prints the fit and whether both axes have the
      same scale.
  kgfplots.py bars FRAME DATA ERR1 [ERR2]
      The vertical three-point polylines are the error bars: their count,
      and whether (lower, sample, upper) of bar i is an affine image of
      (y - e1, y, y + e1), or with ERR2 (y + e1, y, y + e2), at x = B + i
      DELTA; the world y at the plot frame's bottom and top edges (page y
      3600 and 21600).
  kgfplots.py frame FRAME
      The world x at the plot frame's left and right edges (page x 3200
      and 28800) and the world y at its bottom and top edges (page y 3600
      and 21600), from the positions of the axis labels (hardware text, as
      GTEXT HARDWARE writes them: x labels centred above their point, y
      labels right-justified and vertically centred).
  kgfplots.py rectangles FRAME
      The closed five-vertex polylines with sides along the axes, as
      "x1..x2 by y1..y2" with their width and height.
  kgfplots.py labels FRAME
      The hardware texts written at a vertex of the longest polyline:
      "TEXT at vertex k" (k 0-based).
  kgfplots.py polylines FRAME
      The vertex count of each polyline of more than two vertices.
"""
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kgfcheck  # noqa: E402

kebfixture = kgfcheck.kebfixture


def load(path):
    data = open(path, "rb").read()
    h = kebfixture.unpack(data)
    n = h["NPTS"]
    y = np.array(struct.unpack(">%df" % n, data[632:632 + 4 * n]), dtype=float)
    return h, y


def affine(u, v):
    """Least-squares v = a u + c: (a, c, largest residual)."""
    m = np.vstack([u, np.ones(len(u))]).T
    (a, c), *_ = np.linalg.lstsq(m, v, rcond=None)
    return a, c, float(np.abs(m @ np.array([a, c]) - v).max())


def num(v, places):
    """v rounded, without a sign on zero."""
    return "%.*f" % (places, round(v, places) + 0.0)


def verdict(res):
    return "within one unit" if res <= 1.0 else "residual %.1f" % res


def curves(frame, args):
    strips = "--strips" in args
    specs = [a for a in args if a != "--strips"]
    lines, _ = kgfcheck.ops(frame)
    lines = [np.array(l, dtype=float) for l in lines]
    used = set()
    found = []
    for spec in specs:
        name, _, off = spec.partition(":")
        h, y = load(name)
        pick = next((k for k, l in enumerate(lines) if k not in used and len(l) == h["NPTS"]), None)
        if pick is None:
            print("%s: no curve of %d vertices" % (name, h["NPTS"]))
            return
        used.add(pick)
        t = h["B"] + h["DELTA"] * np.arange(h["NPTS"]) + float(off or 0)
        found.append((name, t, y, lines[pick]))
    ax, cx, rx = affine(np.concatenate([f[1] for f in found]), np.concatenate([f[3][:, 0] for f in found]))
    if strips:
        ry = max(affine(f[2], f[3][:, 1])[2] for f in found)
    else:
        ry = affine(np.concatenate([f[2] for f in found]), np.concatenate([f[3][:, 1] for f in found]))[2]
    print("%d curves, x %s, y %s" % (len(found), verdict(rx), verdict(ry)))
    print("frame x from %s to %s" % (num((3200 - cx) / ax, 2), num((28800 - cx) / ax, 2)))
    if strips:
        for name, _, _, pts in found:
            print("%s y %d..%d" % (name, pts[:, 1].min(), pts[:, 1].max()))


def finite(frame, args):
    strips = "--strips" in args
    specs = [a for a in args if a != "--strips"]
    lines, _ = kgfcheck.ops(frame)
    pts = [np.array(l, dtype=float) for l in lines if len(l) > 2]
    drawn = np.concatenate(pts) if pts else np.zeros((0, 2))
    files = []
    for spec in specs:
        name, _, off = spec.partition(":")
        h, y = load(name)
        keep = np.isfinite(y)
        t = h["B"] + h["DELTA"] * np.arange(h["NPTS"]) + float(off or 0)
        files.append((t[keep], y[keep]))
    count = sum(len(f[1]) for f in files)
    print("%d vertices for %d finite samples" % (len(drawn), count))
    if len(drawn) != count:
        return
    ax, cx, rx = affine(np.concatenate([f[0] for f in files]), drawn[:, 0])
    if strips:
        ry, at = 0.0, 0
        for _, y in files:
            ry = max(ry, affine(y, drawn[at:at + len(y), 1])[2])
            at += len(y)
    else:
        ry = affine(np.concatenate([f[1] for f in files]), drawn[:, 1])[2]
    print("x %s, y %s" % (verdict(rx), verdict(ry)))
    print("frame x from %s to %s" % (num((3200 - cx) / ax, 2), num((28800 - cx) / ax, 2)))


def pairs(frame, xspec, yspec, count=None):
    xfile, _, kx = xspec.partition(":")
    yfile, _, ky = yspec.partition(":")
    x = load(xfile)[1][int(kx or 0):]
    y = load(yfile)[1][int(ky or 0):]
    n = int(count) if count else min(len(x), len(y))
    lines, _ = kgfcheck.ops(frame)
    cand = [np.array(l, dtype=float) for l in lines if len(l) == n]
    if not cand:
        print("no polyline of %d vertices" % n)
        return
    pts = cand[0]
    ax, _, rx = affine(x[:n], pts[:, 0])
    ay, _, ry = affine(y[:n], pts[:, 1])
    same = abs(ax - ay) <= 1e-3 * abs(ax)
    print("%d points, x %s, y %s, %s" % (n, verdict(rx), verdict(ry), "equal scales" if same else
                                          "scales %.1f and %.1f" % (ax, ay)))


def bars(frame, data, err1, err2=None):
    h, y = load(data)
    _, e1 = load(err1)
    n = min(len(y), len(e1))
    if err2:
        _, e2 = load(err2)
        n = min(n, len(e2))
        lo, hi = y[:n] + e1[:n], y[:n] + e2[:n]
    else:
        lo, hi = y[:n] - e1[:n], y[:n] + e1[:n]
    lines, _ = kgfcheck.ops(frame)
    found = [np.array(l, dtype=float) for l in lines if len(l) == 3 and l[0][0] == l[1][0] == l[2][0]]
    print("%d bars for %d samples" % (len(found), n))
    if len(found) != n:
        return
    pts = np.array(found)
    t = h["B"] + h["DELTA"] * np.arange(n)
    _, _, rx = affine(t, pts[:, 0, 0])
    ay, cy, ry = affine(np.concatenate([lo, y[:n], hi]),
                        np.concatenate([pts[:, 0, 1], pts[:, 1, 1], pts[:, 2, 1]]))
    print("x %s, y %s" % (verdict(rx), verdict(ry)))
    print("frame y from %s to %s" % (num((3600 - cy) / ay, 2), num((21600 - cy) / ay, 2)))


def frame(path):
    _, texts = kgfcheck.ops(path)
    for name, just, coord, edges in (("x", (2, 3), 2, (3200, 28800)), ("y", (3, 2), 3, (3600, 21600))):
        labels = [(float(t[4]), t[coord]) for t in texts if (t[0], t[1]) == just]
        a, c, _ = affine(np.array([v for v, _ in labels]), np.array([p for _, p in labels], dtype=float))
        print("frame %s from %s to %s" % (name, num((edges[0] - c) / a, 2), num((edges[1] - c) / a, 2)))


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "curves":
        curves(args[0], args[1:])
    elif cmd == "finite":
        finite(args[0], args[1:])
    elif cmd == "pairs":
        pairs(*args)
    elif cmd == "bars":
        bars(*args)
    elif cmd == "frame":
        frame(args[0])
    elif cmd == "rectangles":
        lines, _ = kgfcheck.ops(args[0])
        for l in lines:
            xs, ys = sorted({p[0] for p in l}), sorted({p[1] for p in l})
            if len(l) == 5 and l[0] == l[4] and len(xs) == 2 and len(ys) == 2:
                print("%d..%d by %d..%d: %d wide, %d high" % (xs[0], xs[1], ys[0], ys[1], xs[1] - xs[0], ys[1] - ys[0]))
    elif cmd == "labels":
        lines, texts = kgfcheck.ops(args[0])
        pts = max(lines, key=len)
        for _, _, x, y, text in texts:
            k = next((k for k, p in enumerate(pts) if abs(p[0] - x) <= 1 and abs(p[1] - y) <= 1), None)
            if k is not None:
                print("%s at vertex %d" % (text, k))
    elif cmd == "polylines":
        lines, _ = kgfcheck.ops(args[0])
        print(" ".join(str(len(l)) for l in lines if len(l) > 2))


if __name__ == "__main__":
    main()
