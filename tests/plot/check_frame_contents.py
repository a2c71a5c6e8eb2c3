#!/usr/bin/env python3
"""Plots read back from their KGF frames, checked by what the frame holds:

- every point of every curve lies inside the frame (the box of the axis
  lines), whatever window cuts the samples;
- the axis labels read as numbers, no two of them overlap and every one
  lies on the page; the labels of an axis rise along it;
- a curve of a file far from time zero spans the frame's width rather
  than collapsing onto one tick.

    check_frame_contents.py KEB KEBAUX
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "analysis"))
from rsfixture import check, frame, frames, run  # noqa: E402
import rsfixture  # noqa: E402
from check_figures import overlaps, textboxes  # noqa: E402

KEB, AUX = sys.argv[1], sys.argv[2]
SINE = "funcgen sine 1 npts 100 delta 0.1"

# name, commands, what else to check: "span" (the curve spans the frame's
# width), "edges" (the curve runs from the frame's left edge to its right
# one: a window whose ends are samples' times), "ylabels" (the y axis is labelled), "legend" (the names of a
# legend are a third of their height apart at least, so that descenders
# keep clear of the name below); the x labels' values lie in WINDOWS[name]
# when it is given.
CASES = [
    ("window between samples", [SINE, "xlim 1.05 2.95", "plot"], ""),
    ("window inside one interval", [SINE, "xlim 1.05 1.15", "plot"], ""),
    ("short window of a long file", ["funcgen sine 1 npts 1000000 delta 0.001", "xlim 500 500.2", "plot"], ""),
    ("y range alone", [SINE, "ylim -0.5 0.5", "plot"], ""),
    ("y range reversed", [SINE, "ylim 1 -1", "plot"], "ylabels"),
    ("window and y range", [SINE, "xlim 2.05 4.95", "ylim -0.3 0.2", "plot"], ""),
    # Near the end of a day at 200 samples a second a time in single
    # precision is 8 ms apart from the next: the window's ends are its first
    # and tenth samples only when they are kept in double.
    ("window on the samples of a 200 Hz day's end",
     ["funcgen sine 10 npts 100 delta 0.005", "chnhdr b 86000", "xlim 86000.005 86000.05", "plot"], "edges"),
    ("amplitudes of 1e-18", [SINE, "mul 1e-18", "plot"], "ylabels"),
    ("begin at 1e9 s", ["funcgen sine 1 npts 1001 delta 0.01", "chnhdr b 1e9", "plot"], "span"),
    ("begin at 50000 s, 0.2 s long", ["funcgen sine 10 npts 21 delta 0.01", "chnhdr b 50000", "plot"], "span"),
    ("amplitudes near 1e6", [SINE, "add 1e6", "plot"], "ylabels"),
    ("strips near 1e6", [SINE, "write a", "add 1e6", "write b", "read a b", "plot1"], "ylabels"),
    ("legend of names with descenders", [SINE, "write long_qpgy.keb", "write jpq.keb", "write ggg.keb",
                                         "read long_qpgy.keb jpq.keb ggg.keb", "line increment", "plot2"], "legend"),
]

WINDOWS = {"begin at 1e9 s": (1e9, 1e9 + 10), "begin at 50000 s, 0.2 s long": (50000, 50000.2),
           "window between samples": (1.05, 2.95),
           "window on the samples of a 200 Hz day's end": (86000.005, 86000.05)}


def framebox(lines):
    """The frame: the box of the long axis-parallel two-point lines."""
    long = [p for _, p in lines if len(p) == 2 and (p[0][0] == p[1][0] or p[0][1] == p[1][1])
            and max(abs(p[0][0] - p[1][0]), abs(p[0][1] - p[1][1])) > 4000]
    xs = [x for p in long for x, _ in p]
    ys = [y for p in long for _, y in p]
    return min(xs), max(xs), min(ys), max(ys)


def number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


def boxesof(path):
    # The power of ten of a scale ("X 10+2") is no label.
    return [(t, b) for t, b in textboxes(path) if not t.startswith("X 10")]


def examine(name, path, extra):
    lines, _ = frame(path)
    x0, x1, y0, y1 = framebox(lines)
    curves = [p for _, p in lines if len(p) > 2]
    check(bool(curves), "%s: a curve is drawn" % name)
    out = [(x, y) for p in curves for x, y in p if not (x0 - 1 <= x <= x1 + 1 and y0 - 1 <= y <= y1 + 1)]
    check(not out, "%s: every point inside the frame %s%s" % (name, (x0, x1, y0, y1), ": %r" % out[:4] if out else ""))
    if "edges" in extra:
        xs = [x for p in curves[:1] for x, _ in p]
        check(abs(min(xs) - x0) <= 1 and abs(max(xs) - x1) <= 1,
              "%s: the curve runs from edge to edge %s: %d..%d" % (name, (x0, x1), min(xs), max(xs)))
    if "span" in extra:
        xs = [x for p in curves for x, _ in p]
        check(max(xs) - min(xs) > 0.9 * (x1 - x0), "%s: the curve spans the frame: %d..%d" % (name, min(xs), max(xs)))
    boxes = boxesof(path)
    if "legend" in extra:
        names = sorted((b for t, b in boxes if t.endswith(".keb")), key=lambda b: -b[2])
        gaps = [a[2] - b[3] for a, b in zip(names, names[1:])]
        check(len(names) == 3 and all(g >= 0.25 * (a[3] - a[2]) for g, a in zip(gaps, names)),
              "%s: the legend's names apart: %r" % (name, gaps))
    # Each frame's labels: below its bottom edge (x) or left of it (y).
    xlab = [(t, b) for t, b in boxes if b[3] <= y0 + 1 and x0 - 2000 <= (b[0] + b[1]) / 2 <= x1 + 2000]
    ylab = [(t, b) for t, b in boxes if b[1] <= x0 + 1 and y0 - 400 <= (b[2] + b[3]) / 2 <= y1 + 400]
    check(len(xlab) >= 2, "%s: the x axis is labelled: %r" % (name, [t for t, _ in xlab]))
    if "ylabels" in extra:
        check(len(ylab) >= 2, "%s: the y axis is labelled: %r" % (name, [t for t, _ in ylab]))
    for axis, labs, at in (("x", xlab, 0), ("y", ylab, 2)):
        bad = [t for t, _ in labs if not number(t)]
        check(not bad, "%s: the %s labels read as numbers%s" % (name, axis, ": %r" % bad if bad else ""))
        if bad:
            continue
        order = [float(t) for t, _ in sorted(labs, key=lambda tb: tb[1][at])]
        check(len(set(order)) == len(order), "%s: the %s labels differ: %r" % (name, axis, order))
        lo, hi = WINDOWS.get(name.rsplit(" ", 1)[0], (None, None)) if axis == "x" else (None, None)
        if lo is not None:
            check(all(lo <= v <= hi for v in order), "%s: the x labels lie in %r: %r" % (name, (lo, hi), order))
    clash = ["%r / %r" % (a[0], b[0]) for k, a in enumerate(boxes) for b in boxes[k + 1:] if overlaps(a[1], b[1])]
    check(not clash, "%s: no label over another%s" % (name, ": " + ", ".join(clash) if clash else ""))
    off = [t for t, (a, b, c, d) in boxes if a < 0 or b > 32000 or c < 0 or d > 24000]
    check(not off, "%s: every label on the page%s" % (name, ": %r" % off if off else ""))


def main():
    for name, commands, extra in CASES:
        out, work = run(KEB, AUX, {}, ["bd kgf"] + commands)
        names = frames(work)
        check(bool(names), "%s: a frame is written%s" % (name, "" if names else "\n" + out))
        for f in names:
            examine(name + " " + f, os.path.join(work, f), extra)
    return 1 if rsfixture.failures else 0


if __name__ == "__main__":
    sys.exit(main())
