#!/usr/bin/env python3
"""IMAGE and CONTOUR of grids that are not whole: the messages and frames
of grids without extent or of one row, and IMAGE over values that are not
finite (its frame read back from the KGF file).

    check_grids.py KEB KEBAUX

- A grid whose columns (rows) all lie at one X (Y) is refused by both
  commands with error 1506 naming the file, and no frame is written.
- CONTOUR of a grid of one row or one column draws its frame and says why
  it holds no line (warning 1507 naming the file).
- IMAGE of a grid holding a NaN and an infinity: the pixels about those
  nodes are blank (white), every other pixel is coloured, and the colour
  bar's scale spans the finite values.
"""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "analysis"))
from rsfixture import check, frame, frames, run  # noqa: E402
import rsfixture  # noqa: E402
import kgfframe  # noqa: E402

KEB, AUX = sys.argv[1], sys.argv[2]


def grid(nx, ny, xr, yr, z, nwfid=1):
    return ["KSTNM=GRD", "KCMPNM=Z", "NWFID=%d" % nwfid, "IFTYPE=51", "NXSIZE=%d" % nx, "NYSIZE=%d" % ny,
            "XMINIMUM=%r" % xr[0], "XMAXIMUM=%r" % xr[1], "YMINIMUM=%r" % yr[0], "YMAXIMUM=%r" % yr[1],
            "DATA=" + ",".join(repr(float(v)) for v in z)]


RAMP = [((i % 5) - 2) / 2.0 for i in range(25)]

# name, grid fields, command, what it prints, frames written.
CASES = [
    ("no extent in X", grid(5, 5, (3.0, 3.0), (0.0, 4.0), RAMP), "image",
     " ERROR 1506: Grid has no extent in X or Y; not drawn: g.keb", 0),
    ("no extent in X", grid(5, 5, (3.0, 3.0), (0.0, 4.0), RAMP), "contour",
     " ERROR 1506: Grid has no extent in X or Y; not drawn: g.keb", 0),
    ("no extent in Y", grid(5, 5, (0.0, 4.0), (2.0, 2.0), RAMP), "image",
     " ERROR 1506: Grid has no extent in X or Y; not drawn: g.keb", 0),
    ("no extent in Y", grid(5, 5, (0.0, 4.0), (2.0, 2.0), RAMP), "contour",
     " ERROR 1506: Grid has no extent in X or Y; not drawn: g.keb", 0),
    ("one row", grid(5, 1, (0.0, 4.0), (0.0, 0.0), RAMP[:5]), "contour",
     " WARNING: Grid of one row or column has no cells to contour: g.keb", 1),
    ("one column", grid(1, 5, (0.0, 0.0), (0.0, 4.0), RAMP[:5]), "contour",
     " WARNING: Grid of one row or column has no cells to contour: g.keb", 1),
]


def messages():
    for name, fields, command, said, count in CASES:
        out, work = run(KEB, AUX, {"g.keb": fields}, ["bd kgf", "read g.keb", command])
        label = "%s, %s" % (command.upper(), name)
        check(said in out, "%s: %r%s" % (label, said.strip(), "" if said in out else ":\n" + out[-400:]))
        check(len(frames(work)) == count, "%s: %d frame(s): %r" % (label, count, frames(work)))


def nonfinite():
    z = np.array(RAMP).reshape(5, 5)
    bad = {(2, 2): float("nan"), (3, 0): float("inf")}  # (column, row): value
    for (ix, iy), v in bad.items():
        z[iy, ix] = v
    out, work = run(KEB, AUX, {"g.keb": grid(5, 5, (0.0, 4.0), (0.0, 4.0), z.ravel())},
                    ["bd kgf", "read g.keb", "image"])
    names = frames(work)
    check(len(names) == 1, "IMAGE over a NaN and an infinity: one frame%s" % ("" if names else ":\n" + out[-400:]))
    if not names:
        return
    path = os.path.join(work, names[0])
    w, h, _, _, pixels = max(kgfframe.images(path), key=lambda img: img[0] * img[1])
    white = (pixels == 255).all(axis=2)
    # Each pixel's place on the grid, in cells: rows from the top (Y 4).
    gx = np.arange(w)[None, :] * 4.0 / (w - 1) + np.zeros((h, 1))
    gy = 4.0 - np.arange(h)[:, None] * 4.0 / (h - 1) + np.zeros((1, w))
    near = np.zeros((h, w), bool)   # within half a cell of a bad node
    touched = np.zeros((h, w), bool)  # in a cell next to one (a pixel of slack)
    slack = 4.0 / (w - 1) + 4.0 / (h - 1)
    for ix, iy in bad:
        near |= (abs(gx - ix) < 0.5) & (abs(gy - iy) < 0.5)
        touched |= (abs(gx - ix) < 1 + slack) & (abs(gy - iy) < 1 + slack)
    check(white[near].all(), "IMAGE: the pixels about the NaN and the infinity are blank: %d of %d"
          % (white[near].sum(), near.sum()))
    check(not white[~touched].any(), "IMAGE: every pixel away from them is coloured: %d blank"
          % white[~touched].sum())
    # The colour bar's scale: the labels right of the image (the frame's
    # texts read without its image records).
    _, texts = frame(path)
    values = []
    for x, y, t in texts:
        try:
            values.append((x, float(t)))
        except ValueError:
            pass
    # Right of the frame, which ends at 0.9 of the page (28800 units): the
    # last x label is centred on that edge.
    scale = sorted(v for x, v in values if x > 28900)
    check(scale and scale[0] == -1.0 and scale[-1] == 1.0, "IMAGE: the scale spans -1 to 1: %r" % scale)


def main():
    messages()
    nonfinite()
    return 1 if rsfixture.failures else 0


if __name__ == "__main__":
    sys.exit(main())
