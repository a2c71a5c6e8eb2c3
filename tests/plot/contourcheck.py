#!/usr/bin/env python3
"""Checks a KGF frame of CONTOUR against the 3-D data file it shows, with
NumPy (bilinear interpolation of the grid) and skimage.measure.find_contours.
The plot frame is the default viewport (page x 3200..28800, y 3600..21600)
unless --frame X0 X1 Y0 Y1 is given; --window I1 I2 J1 J2 (1-based grid
columns and rows at the frame's edges, default the whole grid); --levels
a,b,... (default 20 levels from the least to the largest value, added up in
single precision as the program does).

  contourcheck.py onlevel FRAME DATA   every vertex of the lines inside the
                                       frame lies on a level (1e-3 of the range)
  contourcheck.py lines FRAME DATA     lines per level, closed or not, their
                                       styles, against find_contours
  contourcheck.py length FRAME DATA    per level, the length of the lines drawn
                                       against an independent marching squares
                                       (a corner equal to the level counts as
                                       above it), so a cell left out or drawn
                                       twice shows
  contourcheck.py ticks FRAME DATA     tick marks: count, length, side, spacing
  contourcheck.py labels FRAME DATA    label texts and the gaps they sit in
  contourcheck.py image FRAME          a frame with an image (IMAGE): the
                                       image's size and place, and the world
                                       x and y at the image's edges by the
                                       axis labels
  contourcheck.py window FRAME         what a frame holds inside its plot
                                       frame (images, lines off its edges and
                                       ticks) and the range of its x and y
                                       axis labels
"""
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kgfcheck  # noqa: E402
import kgfframe  # noqa: E402

kebfixture = kgfcheck.kebfixture


def options(argv):
    o = {"frame": [3200, 28800, 3600, 21600], "window": None, "levels": None, "pixels": [1000, 750]}
    rest, i = [], 0
    while i < len(argv):
        if argv[i] == "--frame":
            o["frame"] = [float(v) for v in argv[i + 1:i + 5]]
            i += 5
        elif argv[i] == "--window":
            o["window"] = [int(v) for v in argv[i + 1:i + 5]]
            i += 5
        elif argv[i] == "--pixels":
            o["pixels"] = [float(v) for v in argv[i + 1:i + 3]]
            i += 3
        elif argv[i] == "--levels":
            o["levels"] = [float(v) for v in argv[i + 1].split(",")]
            i += 2
        else:
            rest.append(argv[i])
            i += 1
    return o, rest


def grid(path):
    data = open(path, "rb").read()
    h = kebfixture.unpack(data)
    nx, ny = h["NXSIZE"], h["NYSIZE"]
    z = np.array(struct.unpack(">%df" % (nx * ny), data[632:632 + 4 * nx * ny]), dtype=float)
    return z.reshape(ny, nx)


def levels(z, o):
    if o["levels"]:
        return np.array(o["levels"])
    lo, hi = np.float32(z.min()), np.float32(z.max())
    s = np.float32((hi - lo) / np.float32(19))
    out, v = [], lo
    for _ in range(20):
        out.append(float(v))
        v = np.float32(v + s)
    return np.array(out)


def ops(path):
    """Polylines with their line style, and texts: [(style, [(x, y)...])], [(x, y, text)]."""
    lines, texts = kgfframe.records(path)
    return lines, [(t[2], t[3], t[4]) for t in texts]


class Map:
    def __init__(self, z, o):
        self.z = z
        ny, nx = z.shape
        self.i1, self.i2, self.j1, self.j2 = o["window"] or (1, nx, 1, ny)
        self.f = o["frame"]

    def inside(self, p, margin=300):
        x0, x1, y0, y1 = self.f
        return x0 + margin < p[0] < x1 - margin and y0 + margin < p[1] < y1 - margin

    def value(self, p):
        x0, x1, y0, y1 = self.f
        gx = (self.i1 - 1) + (p[0] - x0) / (x1 - x0) * (self.i2 - self.i1)
        gy = (self.j1 - 1) + (p[1] - y0) / (y1 - y0) * (self.j2 - self.j1)
        i = min(max(int(np.floor(gx)), 0), self.z.shape[1] - 2)
        j = min(max(int(np.floor(gy)), 0), self.z.shape[0] - 2)
        u, v = gx - i, gy - j
        z = self.z
        return ((1 - u) * (1 - v) * z[j, i] + u * (1 - v) * z[j, i + 1] + (1 - u) * v * z[j + 1, i]
                + u * v * z[j + 1, i + 1])


def contourlines(lines, m, margin=300):
    return [(s, pts) for s, pts in lines if len(pts) > 1 and all(m.inside(p, margin) for p in pts)]


def levelof(pts, m, lev):
    vals = np.array([m.value(p) for p in pts])
    k = int(np.argmin(np.abs(lev - np.median(vals))))
    return k, np.abs(vals - lev[k]).max()


def onlevel(frame, data, o):
    z = grid(data)
    m, lev = Map(z, o), levels(z, o)
    lines, _ = ops(frame)
    pts = [p for _, l in contourlines(lines, m) for p in l]
    rng = z.max() - z.min()
    worst = max(np.abs(lev - m.value(p)).min() for p in pts) / rng
    print("vertices %s, %s" % ("many" if len(pts) > 100 else len(pts),
                               "all on a level" if worst <= 1e-3 else "off a level by %g of the range" % worst))


def lines_(frame, data, o):
    from skimage import measure
    z = grid(data)
    m, lev = Map(z, o), levels(z, o)
    lines, _ = ops(frame)
    per = {}
    for style, pts in contourlines(lines, m):
        k, _ = levelof(pts, m, lev)
        closed = abs(pts[0][0] - pts[-1][0]) <= 1 and abs(pts[0][1] - pts[-1][1]) <= 1
        per.setdefault(k, []).append((style, closed))
    bad = []
    for k in range(1, len(lev) - 1):
        want = len(measure.find_contours(z, lev[k]))
        got = per.get(k, [])
        styles = {s for s, _ in got}
        if len(got) != want or not all(c for _, c in got) or styles != {1 if k % 2 == 0 else 2}:
            bad.append("level %d: %d lines %s, find_contours %d" % (k + 1, len(got), got, want))
    print("\n".join(bad) if bad else "levels 2-%d: closed lines as find_contours finds them, styles 1 2 1 2 ..."
          % (len(lev) - 1))


def squares_length(z, v, m):
    """Length in page units of the level v through the grid's cells by
    marching squares; the grid's saddles are refused (their pairing is a
    choice, not a fact of the data)."""
    x0, x1, y0, y1 = m.f
    sx = (x1 - x0) / (m.i2 - m.i1)
    sy = (y1 - y0) / (m.j2 - m.j1)
    total = 0.0
    for j in range(m.j1 - 1, m.j2 - 1):
        for i in range(m.i1 - 1, m.i2 - 1):
            c = [(0, 0, z[j, i]), (1, 0, z[j, i + 1]), (1, 1, z[j + 1, i + 1]), (0, 1, z[j + 1, i])]
            pts = []
            for (ax, ay, a), (bx, by, b) in zip(c, c[1:] + c[:1]):
                if (a >= v) != (b >= v):
                    t = (v - a) / (b - a)
                    pts.append((ax + t * (bx - ax), ay + t * (by - ay)))
            if len(pts) == 4:
                raise SystemExit("a saddle at cell %d %d" % (i + 1, j + 1))
            if len(pts) == 2:
                total += np.hypot((pts[1][0] - pts[0][0]) * sx, (pts[1][1] - pts[0][1]) * sy)
    return total


def length(frame, data, o):
    z = grid(data)
    m, lev = Map(z, o), levels(z, o)
    lines, _ = ops(frame)
    drawn = {}
    for _, pts in contourlines(lines, m):
        k, _ = levelof(pts, m, lev)
        p = np.array(pts, float)
        drawn[k] = drawn.get(k, 0.0) + np.hypot(*np.diff(p, axis=0).T).sum()
    for k, v in enumerate(lev):
        want, got = squares_length(z, v, m), drawn.get(k, 0.0)
        if want == 0.0 and got == 0.0:
            print("level %g: nothing to draw, nothing drawn" % v)
        elif abs(got - want) <= 0.01 * want:
            print("level %g: drawn as marching squares finds it" % v)
        else:
            print("level %g: drawn %.0f page units, marching squares %.0f" % (v, got, want))


def ticks(frame, data, o):
    z = grid(data)
    m, lev = Map(z, o), levels(z, o)
    lines, _ = ops(frame)
    lines = contourlines(lines, m)
    found, lengths, higher = 0, [], 0
    for (_, a), (_, b) in zip(lines, lines[1:]):
        # A tick: a line ends with a short step away and the next line
        # starts again at the point before it.
        if len(a) >= 2 and tuple(b[0]) == tuple(a[-2]):
            p, t = np.array(a[-2], float), np.array(a[-1], float)
            k, _ = levelof(a[:-1], m, lev)
            found += 1
            lengths.append(np.hypot(*(t - p)))
            higher += m.value(t) > lev[k]
    lengths = np.array(lengths)
    print("ticks %s, length %.0f..%.0f, %s" % ("many" if found > 20 else found, lengths.min(), lengths.max(),
                                                "all on the higher side" if higher == found else
                                                "%d of %d on the higher side" % (higher, found)))


def segdist(c, a, b):
    ab = b - a
    t = 0.0 if not ab.any() else min(max(np.dot(c - a, ab) / np.dot(ab, ab), 0.0), 1.0)
    return np.hypot(*(a + t * ab - c))


def labels(frame, data, o):
    """Each label text (its level's value) with no line of its level drawn
    nearer than half its gap, and a line of its level ending at half the
    gap: the gap is text width plus labwidth, (n + 1) x 240 page units."""
    z = grid(data)
    m, lev = Map(z, o), levels(z, o)
    lines, texts = ops(frame)
    bylevel = {}
    for _, pts in contourlines(lines, m, -2):
        bylevel.setdefault(levelof(pts, m, lev)[0], []).append(np.array(pts, float))
    inner = [(x, y, t) for x, y, t in texts if m.inside((x, y))]
    clear = edged = 0
    for x, y, t in inner:
        half = (len(t) + 1) * 120.0
        c = np.array([x, y], float)
        k = int(np.argmin(np.abs(lev - float(t))))
        mine = bylevel.get(k, [])
        clear += all(segdist(c, p[i], p[i + 1]) > 0.97 * half for p in mine for i in range(len(p) - 1))
        edged += any(abs(np.hypot(*(q - c)) - half) <= 0.03 * half for p in mine for q in (p[0], p[-1]))
    print("texts %s" % " ".join(sorted({t for _, _, t in inner}, key=float)))
    # A gap may run into the gap of a neighbouring label, or start at a
    # closed line's first point: then no line ends at its edge.
    print("%s clear of its level's lines over its gap; %d of them with a line ending at its edge"
          % ("each" if clear == len(inner) else "%d of %d" % (clear, len(inner)), edged))


def image(frame, data, o):
    texts = kgfcheck.ops(frame)[1]
    w, h, x, y = kgfframe.images(frame)[0][:4]
    # Page units per pixel: the KGF page is 32000 x 24000 units.
    right, top = x + w * 32000.0 / o["pixels"][0], y + h * 24000.0 / o["pixels"][1]
    # Axis labels: x labels centred above their point below the image, y
    # labels right-justified left of it.
    xs = [(t[2], float(t[4])) for t in texts if t[:2] == (2, 3) and t[3] < y]
    ys = [(t[3], float(t[4])) for t in texts if t[:2] == (3, 2) and t[2] < x]
    fx = np.polyfit([a for a, _ in xs], [b for _, b in xs], 1)
    fy = np.polyfit([a for a, _ in ys], [b for _, b in ys], 1)
    ends = [round(float(v), 1) + 0.0 for v in (np.polyval(fx, x), np.polyval(fx, right), np.polyval(fy, y),
                                               np.polyval(fy, top))]
    print("image %d x %d; x from %.1f to %.1f, y from %.1f to %.1f at its edges" % tuple([w, h] + ends))


def window(frame, data, o):
    images = kgfframe.images(frame)
    lines, texts = kgfframe.records(frame)
    m = Map(np.zeros((2, 2)), o)
    inner = contourlines(lines, m)
    xs = [float(t[4]) for t in texts if t[:2] == (2, 3)]
    # The y labels are right-justified; one at a corner of the frame, next
    # to an x label, stands on or hangs from its tick instead of centred.
    ys = [float(t[4]) for t in texts if t[0] == 3]
    def extent(name, v):
        return "%s labels %g to %g" % (name, min(v), max(v)) if v else "no %s labels" % name
    print("%d images, %d lines inside the frame; %s, %s" % (len(images), len(inner), extent("x", xs), extent("y", ys)))


def main():
    o, rest = options(sys.argv[1:])
    cmd, frame, data = rest[0], rest[1], rest[2] if len(rest) > 2 else None
    {"onlevel": onlevel, "lines": lines_, "length": length, "ticks": ticks, "labels": labels, "image": image,
     "window": window}[cmd](frame, data, o)


if __name__ == "__main__":
    main()
