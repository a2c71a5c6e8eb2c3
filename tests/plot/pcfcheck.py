#!/usr/bin/env python3
"""Checks what a PLOTC frame on the KGF device drew, for the plot sessions.

  pcfcheck.py FRAME.kgf [x0 y0 x1 y1 ...]
  pcfcheck.py FRAME.kgf segments x0 y0 x1 y1 [x2 y2 x3 y3 ...]

PLOTC puts world coordinates 0..1 on the KGF view space (32000 by 24000
page units). Prints "border" when the frame's first line is the view-space
rectangle, then the number of points of each further line. Given points,
it also says whether those lines are exactly the segments p0-p1, p1-p2, ...
in order, each end within one page unit of (32000 x, 24000 y); with
"segments", the segments p0-p1, p2-p3, ... instead.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kgfcheck  # noqa: E402

BORDER = [(0, 0), (0, 24000), (32000, 24000), (32000, 0), (0, 0)]


def main():
    lines, _ = kgfcheck.ops(sys.argv[1])
    if lines and lines[0] == BORDER:
        print("border")
        lines = lines[1:]
    print("lines:", " ".join(str(len(l)) for l in lines))
    args = sys.argv[2:]
    apart = args[:1] == ["segments"]
    v = [float(a) for a in args[1 if apart else 0:]]
    if not v:
        return
    pts = [(32000 * v[i], 24000 * v[i + 1]) for i in range(0, len(v), 2)]
    want = list(zip(pts[::2], pts[1::2])) if apart else list(zip(pts, pts[1:]))
    ok = len(lines) == len(want) and all(
        len(l) == 2 and all(abs(l[k][j] - w[k][j]) <= 1.0 for k in (0, 1) for j in (0, 1))
        for l, w in zip(lines, want))
    print("path of %d points %s" % (len(pts), "within one unit" if ok else "not drawn: %r" % lines))


if __name__ == "__main__":
    main()
