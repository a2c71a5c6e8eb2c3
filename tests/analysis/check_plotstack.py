#!/usr/bin/env python3
"""PLOTSTACK on the KGF device, its frames read back: the pages of PERPLOT,
the sum slot, the notes of each trace and the sign and weight of the trace
drawn (page y of each trace fitted to its samples with NumPy).

    check_plotstack.py KEB KEBAUX
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rsfixture import check, frame, frames, run  # noqa: E402
import rsfixture  # noqa: E402

KEB, AUX = sys.argv[1], sys.argv[2]
NPTS = 21


def data(i):
    return [round(float(np.sin(0.3 * k + i)) + 0.1 * k, 4) for k in range(NPTS)]


FILES = {"s%d.keb" % i: ["KSTNM=S%d" % i, "KCMPNM=BHZ", "DELTA=0.5", "B=0", "DIST=%d" % (100 * i),
                         "DATA=" + ",".join("%g" % v for v in data(i))] for i in range(1, 8)}
READ = ["read " + " ".join(sorted(FILES)), "sss", "timewindow 0 10", "changestack 2 weight 0.5 reversed"]


def traces(path):
    lines, _ = frame(path)
    return [np.array(pts, dtype=float) for _, pts in lines if len(pts) == NPTS]


def slope(pts, values):
    """The slope of page y against the values (least squares)."""
    a = np.vstack([values, np.ones(len(values))]).T
    (m, c), res, _, _ = np.linalg.lstsq(a, pts[:, 1], rcond=None)
    return m, np.abs(a @ [m, c] - pts[:, 1]).max()


def main():
    out, work = run(KEB, AUX, FILES, READ + ["sumstack", "plotstack perplot 3"])
    fr = frames(work)
    # f001 is the sum of SUMSTACK; then three pages.
    check(len(fr) == 4, "three pages after the sum's frame: %s %s" % (fr, out[-300:]))
    if len(fr) == 4:
        pages = [traces(os.path.join(work, f)) for f in fr[1:]]
        check([len(p) for p in pages] == [4, 4, 2], "pages of 3, 3 and 1 files under a sum: %r" % [len(p) for p in pages])
        words = [t for _, _, t in frame(os.path.join(work, fr[1]))[1]]
        check("sum" in words and "s1.keb" in words and "s2.keb" in words, "the sum and the files named: %r" % words)
        check(any(t.startswith("WT:") and t.split()[-1] == "0.5" for t in words) and "Polarity reversed" in words,
              "file 2 carries WT: 0.5 and Polarity reversed")
        check(not any(t.startswith("DLY:") for t in words), "no DLY: line when the shift is 0")
        # Each slot is filled by its trace: the slope of page y against
        # the samples is positive for normal files and negative for the
        # reversed one (drawn as -0.5 times its samples).
        p = pages[0]
        m1, r1 = slope(p[1], data(1))
        m2, r2 = slope(p[2], -0.5 * np.array(data(2)))
        m2raw, _ = slope(p[2], data(2))
        check(m1 > 0 and r1 <= 1.5 and m2 > 0 and r2 <= 1.5 and m2raw < 0,
              "s1 drawn as its samples, s2 as -0.5 times its samples (slopes %g, %g)" % (m1, m2))
    # Weights off: only the polarity note.
    out, work = run(KEB, AUX, FILES, READ + ["sumstack", "plotstack weights off"])
    fr = frames(work)
    words = [t for _, _, t in frame(os.path.join(work, fr[-1]))[1]] if fr else []
    check("Polarity reversed" in words and not any(t.startswith("WT:") for t in words),
          "WEIGHTS OFF: Polarity reversed without WT:")
    # A delay gives its DLY: line.
    out, work = run(KEB, AUX, FILES, READ + ["changestack 3 delay 1.5 seconds", "plotstack sum off"])
    fr = frames(work)
    words = [t for _, _, t in frame(os.path.join(work, fr[-1]))[1]] if fr else []
    check(sum(1 for t in words if t.startswith("DLY:") and t.split()[-1] == "1.5") == 1, "a delay of 1.5 s: DLY:")
    # A window moved after SUMSTACK: the sum formed over 0 .. 10 s is drawn
    # at those times, its last sample under the last samples of the files
    # (which end at 10 s), not stretched to the new window's end.
    out, work = run(KEB, AUX, FILES, READ + ["sumstack", "timewindow 2 12", "plotstack sum on perplot off"])
    fr = frames(work)
    lines = [pts for _, pts in frame(os.path.join(work, fr[-1]))[0] if len(pts) > 3] if fr else []
    ends = sorted({pts[-1][0] for pts in lines})
    check(len(lines) == 8 and len(ends) == 1,
          "the sum ends where the files end, at 10 s: last x %r" % [pts[-1][0] for pts in lines])
    # No sum: warning 5113, no sum slot.
    out, work = run(KEB, AUX, FILES, READ + ["plotstack perplot 3"])
    fr = frames(work)
    check("5113" in out or "No stack sum formed yet" in out, "no sum: warning 5113")
    check(len(fr) == 3 and [len(traces(os.path.join(work, f))) for f in fr] == [3, 3, 1],
          "no sum slot on the pages: %s" % fr)
    return 1 if rsfixture.failures else 0


if __name__ == "__main__":
    sys.exit(main())
