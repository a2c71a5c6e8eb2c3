#!/usr/bin/env python3
"""Settings that refuse what they cannot draw, as one table: each refused
line prints "ERROR 1001" with "OUTSIDE ALLOWED RANGE:" (or what it names
instead: a list or a text too long, a word the command does not take),
and what the setting shows before and after the refusal is the same: the
KGF frame a plot
writes (byte for byte, against the frame before the refusal), or REPORT's
lines.

    check_setting_refusals.py KEB KEBAUX
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "analysis"))
from rsfixture import check, run  # noqa: E402
import rsfixture  # noqa: E402

KEB, AUX = sys.argv[1], sys.argv[2]

SINE = ["funcgen sine 1 npts 100 delta 0.1", "width on"]
GRID = ",".join("%d" % ((i % 5) * (i // 5)) for i in range(25))
FILES = {
    "a.keb": ["DIST=100", "DELTA=0.5", "NPTS=40"],
    "b.keb": ["DIST=200", "DELTA=0.5", "NPTS=40"],
    "grid.keb": ["IFTYPE=51", "NXSIZE=5", "NYSIZE=5", "XMINIMUM=0", "XMAXIMUM=4", "YMINIMUM=0", "YMAXIMUM=4",
                 "DATA=" + GRID],
}
RS = ["read a.keb b.keb", "sss", "timewindow 0 19"]
CONTOUR = ["read grid.keb", "zlevels list 1 2 4 8"]

LONGTITLE = "'" + "t" * 145 + "'"
SYMBOLS21 = " ".join(str(2 + i % 15) for i in range(21))

# name, setup, the probe that shows the setting, the refused line, and what
# the refusal says when it is not a range.
CASES = [
    ("KGF SIZE FIXED 0", SINE, ["plot"], "kgf size fixed 0"),
    ("KGF SIZE SCALED 0", SINE, ["plot"], "kgf size scaled 0"),
    ("WIDTH 1e30", SINE + ["width 3"], ["plot"], "width 1e30"),
    ("WIDTH -3", SINE + ["width 3"], ["plot"], "width -3"),
    ("WIDTH SKELETON 0", SINE + ["width 3"], ["plot"], "width skeleton 0"),
    ("WIDTH LIST with 99", SINE + ["width list 2 5"], ["plot"], "width list 2 99"),
    ("COLOR 1e30", SINE + ["color red"], ["plot"], "color 1e30"),
    ("COLOR -5", SINE + ["color red"], ["plot"], "color -5"),
    ("COLOR 1000", SINE + ["color red"], ["plot"], "color 1000"),
    ("COLOR LIST with 1e30", SINE + ["color list blue green"], ["plot"], "color list red 1e30"),
    ("LINE -1e30", SINE + ["line 2"], ["plot"], "line -1e30"),
    ("LINE 1e30 after DOTTED", SINE + ["line 2"], ["plot"], "line dotted list 3 1e30"),
    ("XLIM reversed", SINE + ["xlim 0.2 0.8"], ["report xlim"], "xlim 0.8 0.2"),
    ("XLIM from one reference reversed", SINE + ["xlim 0.2 0.8"], ["report xlim"], "xlim b 5 b 1"),
    ("XLIM empty", SINE + ["xlim 0.2 0.8"], ["report xlim"], "xlim 0 0"),
    ("ZLEVELS LIST descending", CONTOUR, ["contour"], "zlevels list 3 2 1"),
    ("ZLEVELS INCREMENT negative", CONTOUR, ["contour"], "zlevels increment -1"),
    ("DISTANCEAXIS SCALED 0", RS, ["prs"], "distanceaxis scaled 0"),
    ("TIMEAXIS FIXED -3", RS, ["prs"], "timeaxis fixed -3"),
    ("DISTANCEWINDOW WIDTH -5", RS, ["prs"], "distancewindow width -5"),
    ("DISTANCEWINDOW FIXED reversed", RS + ["distancewindow fixed 50 250"], ["prs"], "distancewindow fixed 300 100"),
    ("DISTANCEWINDOW reversed", RS + ["distancewindow fixed 50 250"], ["prs"], "distancewindow 300 100"),
    ("TSIZE RATIO -1", SINE + ["title 'abc'", "tsize ratio 0.8"], ["plot"], "tsize ratio -1"),
    ("GTEXT FONT 0", SINE + ["title 'abc'", "gtext software font 3"], ["plot"], "gtext font 0"),
    ("GTEXT FONT 9", SINE + ["title 'abc'", "gtext software font 3"], ["plot"], "gtext font 9"),
    ("XDIV INCREMENT -1", SINE + ["xdiv increment 2"], ["plot"], "xdiv increment -1"),
    ("YDIV INCREMENT 0", SINE + ["ydiv increment 0.5"], ["plot"], "ydiv increment 0"),
    ("QDP -5", SINE + ["qdp 50"], ["plot"], "qdp -5"),
    ("QDP KGF 0", SINE + ["qdp 50"], ["plot"], "qdp kgf 0"),
    ("FLOOR 0", SINE + ["ylog", "floor 0.01"], ["plot"], "floor 0"),
    ("SYMBOL LIST of 21", SINE + ["symbol list 3 4"], ["plot"], "symbol list " + SYMBOLS21,
     "LIST LONGER THAN 20 SYMBOLS:"),
    ("TITLE of 145 characters", SINE + ["title 'abc'"], ["plot"], "title " + LONGTITLE,
     "TEXT LONGER THAN 144 CHARACTERS:"),
    ("XLABEL of 145 characters", SINE + ["xlabel 'abc'"], ["plot"], "xlabel " + LONGTITLE,
     "TEXT LONGER THAN 144 CHARACTERS:"),
    ("LOGLOG with a word", SINE + ["linlin"], ["plot"], "loglog zzq", "ILLEGAL OPTION:"),
    ("YLOG with a word", SINE + ["linlin"], ["plot"], "ylog zzq", "ILLEGAL OPTION:"),
    ("XLIN with a word", SINE + ["xlog"], ["plot"], "xlin zzq", "ILLEGAL OPTION:"),
    ("ERASE with a word", SINE, ["plot"], "erase zzq", "ILLEGAL OPTION:"),
]

MARK = "message 'the refusal follows'"


def main():
    for case in CASES:
        name, setup, probe, refused = case[:4]
        says = case[4] if len(case) > 4 else "OUTSIDE ALLOWED RANGE:"
        # The probe runs twice before: the first frame of a run also sets
        # the attributes that later frames inherit.
        out, work = run(KEB, AUX, FILES, ["bd kgf"] + setup + probe + probe + [MARK, refused, MARK] + probe)
        before, said, after = (out.split("the refusal follows") + ["", ""])[:3]
        check("ERROR 1001 interpreting command:" in said and says in said,
              "%s: refused with its number and the range%s" % (name, "" if "ERROR 1001" in said else ":\n" + said))
        if probe == ["report xlim"]:
            first = before[before.rfind("XLIM option"):].split("KEB>")[0].strip()
            second = after[after.find("XLIM option"):].split("KEB>")[0].strip()
            check(first.strip() != "" and first == second, "%s: XLIM as it was: %r / %r" % (name, first, second))
        else:
            names = sorted(f for f in os.listdir(work) if f.endswith(".kgf"))
            same = len(names) == 3 and open(os.path.join(work, names[1]), "rb").read() == \
                open(os.path.join(work, names[2]), "rb").read()
            check(same, "%s: the frame after the refusal is the frame before: %s" % (name, names))
    return 1 if rsfixture.failures else 0


if __name__ == "__main__":
    sys.exit(main())
