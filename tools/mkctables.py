#!/usr/bin/env python3
"""Writes KEB's colour tables into kebaux/ctables (or the directory given).

    tools/mkctables.py [OUT_DIR]

"default" is the device colour table: one line per colour, red, green and
blue from 0.0 to 1.0 and a name; colour 0 is the background, the last one
the colour lines are drawn in at first. With the 237 image colours and 7
reserved cells the eight colours fill 252 cells of an 8-bit screen.

The image colour tables hold 237 lines of red, green and blue from 0 to
255. Each is a colour ramp made by linear interpolation between the anchor
colours below (a step table repeats each anchor over an equal share of the
lines instead).
"""
import os
import sys

NIMAGE = 237

DEVICE = [
    ("WHITE", 1.0, 1.0, 1.0), ("RED", 1.0, 0.0, 0.0), ("GREEN", 0.0, 1.0, 0.0), ("BLUE", 0.0, 0.0, 1.0),
    ("YELLOW", 1.0, 1.0, 0.0), ("CYAN", 0.0, 1.0, 1.0), ("MAGENTA", 1.0, 0.0, 1.0), ("BLACK", 0.0, 0.0, 0.0),
]

K, W = (0, 0, 0), (255, 255, 255)
R, G, B = (255, 0, 0), (0, 255, 0), (0, 0, 255)
Y, C, M = (255, 255, 0), (0, 255, 255), (255, 0, 255)

SIXTEEN = [K, (0, 0, 128), B, (0, 128, 255), C, (0, 128, 128), (0, 128, 0), G, (128, 255, 0), Y,
           (255, 192, 0), (255, 128, 0), R, (192, 0, 64), M, W]

# (name, kind, anchors); kind "ramp" interpolates, "steps" repeats.
TABLES = [
    ("bw.linear", "ramp", [K, W]),
    ("16.level", "steps", SIXTEEN),
    ("16.level.II", "steps", list(reversed(SIXTEEN))),
    ("blu.grn.red.yellow", "ramp", [B, G, R, Y]),
    ("blue.red", "ramp", [B, R]),
    ("blue.white", "ramp", [(0, 0, 96), B, W]),
    ("green.pink", "ramp", [(0, 96, 0), G, (255, 192, 203)]),
    ("grn.red.blu.wht", "ramp", [G, R, B, W]),
    ("grn.white.linear", "ramp", [(0, 64, 0), W]),
    ("grn.wht.exponential", "exp", [(0, 64, 0), W]),
    ("prism", "ramp", [R, (255, 128, 0), Y, G, B, (128, 0, 255)]),
    ("red.purple", "ramp", [R, (128, 0, 128)]),
    ("red.temperature", "ramp", [K, (128, 0, 0), R, (255, 128, 0), Y, W]),
    ("std.gamma.II", "ramp", [K, B, R, Y, W]),
    ("steps", "steps", [B, C, G, Y, R, M, W, K]),
    ("wave.special", "ramp", [M, B, C, G, Y, R, M]),
    # The table in force at start-up: light blue through greens and reds to white.
    ("color.tbl1.keb", "ramp", [(0, 183, 255), (0, 255, 128), (128, 255, 0), Y, (255, 128, 0), R,
                                (254, 254, 255)]),
]


def ramp(anchors, n=NIMAGE, shape=lambda u: u):
    out = []
    segs = len(anchors) - 1
    for i in range(n):
        t = shape(i / (n - 1)) * segs
        s = min(int(t), segs - 1)
        u = t - s
        a, b = anchors[s], anchors[s + 1]
        out.append(tuple(int(a[k] + (b[k] - a[k]) * u + 0.5) for k in range(3)))
    return out


def steps(anchors, n=NIMAGE):
    return [anchors[min(i * len(anchors) // n, len(anchors) - 1)] for i in range(n)]


def table(kind, anchors):
    if kind == "steps":
        return steps(anchors)
    if kind == "exp":
        return ramp(anchors, shape=lambda u: (2.0 ** (8 * u) - 1) / 255.0)
    return ramp(anchors)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "kebaux", "ctables")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "default"), "w", encoding="ascii", newline="\n") as f:
        for name, r, g, b in DEVICE:
            f.write("%.1f %.1f %.1f %s\n" % (r, g, b, name))
    for name, kind, anchors in TABLES:
        rows = table(kind, anchors)
        assert len(rows) == NIMAGE
        with open(os.path.join(out, name), "w", encoding="ascii", newline="\n") as f:
            for r, g, b in rows:
                f.write("%d %d %d\n" % (r, g, b))


if __name__ == "__main__":
    main()
