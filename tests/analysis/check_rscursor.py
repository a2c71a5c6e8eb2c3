#!/usr/bin/env python3
"""The record-section cursor on the X11 window of a private Xvfb, keys sent
by the scripted cursor (tests/graphics/xcursor.py) at the pixels of chosen
times and distances, worked out here from the plot's geometry (time axis 23
and distance axis 35 long with margins of 5, the distance axis reversed).

- "c" "1" and "C" "2" zoom into 4 .. 10 s, 120 .. 300 km: a velocity
  measured there with "V" "1" and "V" "2" fits the new window's scale;
- "O" goes back to the first window, where "V" "1" at (10 s, 100 km) and
  "V" "2" at (30 s, 260 km) measure 8 km/s and set "vapp";
- in REDUCED VELOCITY 8 two points at one reduced time measure 8 exactly;
  a zoom there into reduced 5 .. 15 s, 100 .. 300 km draws those reduced
  times (a velocity measured in it fits that window's scale);
- "V" "2" before any "V" "1" of the frame measures nothing: a message
  says why and "vapp" keeps the last velocity; "V" "3" and "C" "9" are
  refused as unknown keys;
- "V" "1" and "V" "2" at one time measure nothing: a message says why and
  "vapp" keeps the last velocity (not "Apparent Velocity: inf" and
  "vapp" BADINPUT);
- five zooms keep five windows: four backs ("O") lead to the first;
- an unknown key is reported on the plot and the loop goes on; "q" and
  "K" end the command without error.

    check_rscursor.py KEB KEBAUX
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "graphics"))
sys.path.insert(0, os.path.join(HERE, "..", "sessions"))
from termtest import check, failures, start_xvfb  # noqa: E402
from xcursor import ScriptedCursor  # noqa: E402
import kebfixture  # noqa: E402

KEB, AUX = sys.argv[1], sys.argv[2]


class Plot:
    def __init__(self, cur, t1, t2, d1, d2):
        self.cur, self.t1, self.t2, self.d1, self.d2 = cur, t1, t2, d1, d2
        w, h = cur.size
        self.ratio = (h - 1) / (w - 1)
        self.f = 5.0 / 45.0

    def pixel(self, t, d):
        f, r = self.f, self.ratio
        x = f + (t - self.t1) / (self.t2 - self.t1) * (1 - 2 * f)
        y = (r - f) - (d - self.d1) / (self.d2 - self.d1) * (r - 2 * f)
        return self.cur.pixel(x, y)

    def world(self, col, row):
        f, r = self.f, self.ratio
        x, y = self.cur.viewspace(col, row)
        t = self.t1 + (x - f) / (1 - 2 * f) * (self.t2 - self.t1)
        d = self.d1 + ((r - f) - y) / (r - 2 * f) * (self.d2 - self.d1)
        return t, d


def velocities(out):
    return [float(v) for v in re.findall(r"Apparent Velocity: ([-+0-9.e]+|inf|nan)\n", out)]


def main():
    server, display = start_xvfb("1024x768x24")
    work = tempfile.mkdtemp()
    try:
        for name, dist in (("a.keb", 100), ("b.keb", 300)):
            kebfixture.write(os.path.join(work, name), ["KSTNM=" + name[0].upper(), "KCMPNM=BHZ", "DELTA=0.5",
                                                        "NPTS=40", "DIST=%d" % dist])
        env = dict(os.environ, KEBAUX=AUX, DISPLAY=display, KEBGRAPHICSDEVICE="xwindows")
        cur = ScriptedCursor(display)
        script = ["begindevices xwindows", "read a.keb b.keb", "sss", "timewindow 0 40",
                  "distancewindow fixed 50 350", "prs cursor", "getbb vapp", "prs reduced velocity 8.0",
                  "getbb vapp", "prs", "prs reduced off", "quit"]
        proc = subprocess.Popen([KEB], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                cwd=work, env=env)
        proc.stdin.write(("\n".join(script) + "\n").encode())
        proc.stdin.flush()
        def marks(keys, a, b):
            """keys[0] at pixel a and 1, then keys[1] at pixel b and 2."""
            cur.keyat(keys[0], *a)
            cur.keyat("1")
            cur.keyat(keys[1], *b)
            cur.keyat("2")

        def zoomin(plot, keys, a, b):
            """Zooms to the window of the pixels a and b of plot: the zoomed
            window's corners as the pixels give them."""
            marks(keys, a, b)
            (ta, da), (tb, db) = plot.world(*a), plot.world(*b)
            return Plot(cur, min(ta, tb), max(ta, tb), min(da, db), max(da, db))

        def measure(plot, keys, a, b):
            """Measures a velocity between the pixels a and b of plot: the
            time and distance of both."""
            marks(keys, a, b)
            return plot.world(*a), plot.world(*b)

        first = Plot(cur, 0, 40, 50, 350)
        # Zoom with lower-case keys, the corners in either order.
        zoom = zoomin(first, "cC", first.pixel(10, 300), first.pixel(4, 120))
        (t1, d1), (t2, d2) = measure(zoom, "vV", zoom.pixel(5, 150), zoom.pixel(9, 270))
        want_zoom = (d2 - d1) / (t2 - t1)
        # Back to the first window.
        cur.keyat("o")
        q1, q2 = first.pixel(10, 100), first.pixel(30, 260)
        (t1, d1), (t2, d2) = measure(first, "VV", q1, q2)
        want_first = (d2 - d1) / (t2 - t1)
        cur.keyat("x")
        cur.keyat("q")
        # Reduced time: two points in one column (one reduced time).
        r1, r2 = first.pixel(5, 100), first.pixel(5, 260)
        r2 = (r1[0], r2[1])
        marks("VV", r1, r2)
        cur.keyat("K")
        # A zoom in reduced time: the window is the reduced times marked.
        reduced = zoomin(first, "CC", first.pixel(5, 100), first.pixel(15, 300))
        (t1, d1), (t2, d2) = measure(reduced, "VV", reduced.pixel(7, 150), reduced.pixel(12, 250))
        want_reduced = (d2 - d1) / ((t2 + d2 / 8.0) - (t1 + d1 / 8.0))
        cur.keyat("q")
        # Five zooms keep five windows: four backs lead to the first.
        plot = first
        for _ in range(5):
            a = plot.pixel(plot.t1 + 0.2 * (plot.t2 - plot.t1), plot.d1 + 0.2 * (plot.d2 - plot.d1))
            b = plot.pixel(plot.t1 + 0.8 * (plot.t2 - plot.t1), plot.d1 + 0.8 * (plot.d2 - plot.d1))
            plot = zoomin(plot, "CC", a, b)
        for _ in range(4):
            cur.keyat("O")
        # "V" "2" before any "V" "1" of the frame: no velocity. "V" "3" and
        # "C" "9" are no pair.
        cur.keyat("V", *q2)
        cur.keyat("2")
        for pair in ("V3", "C9"):
            cur.keyat(pair[0], *q1)
            cur.keyat(pair[1])
        marks("VV", q1, q2)
        # Two points at one time (one column): no velocity, "vapp" kept.
        marks("VV", q1, (q1[0], q2[1]))
        cur.keyat("Q")
        out = proc.communicate(timeout=300)[0].decode("latin-1")
        cur.close()
        v = velocities(out)
        print("velocities %r, expected %g, %g, 8, %g" % (v, want_zoom, want_first, want_reduced))
        check(len(v) == 5, "five velocities printed: %r" % out[-800:])
        if len(v) == 5:
            check(abs(v[0] - want_zoom) <= 0.01 * abs(want_zoom),
                  "the zoomed window 4..10 s, 120..300 km is drawn: %g against %g" % (v[0], want_zoom))
            check(abs(v[1] - want_first) <= 0.01 * want_first and abs(want_first - 8.0) < 0.3,
                  "O draws the first window again; (10 s, 100 km) to (30 s, 260 km): %g" % v[1])
            check(abs(v[2] - 8.0) < 1e-3, "REDUCED VELOCITY 8: one reduced time measures 8: %g" % v[2])
            check(abs(v[3] - want_reduced) <= 0.01 * abs(want_reduced),
                  "the reduced zoom 5..15 s, 100..300 km is drawn: %g against %g" % (v[3], want_reduced))
            check(abs(v[4] - v[1]) <= 1e-4 * v[1], "after five zooms four backs reach the first window: %g" % v[4])
        check("%8.4f" % v[1] in out if len(v) == 5 else False, "vapp holds the velocity in 8 characters")
        check(out.count("Apparent Velocity: no first point (V 1) in this frame; no velocity measured\n") == 1,
              "V 2 before V 1 of the frame measures nothing: %r" % out[-800:])
        check(" Unknown cursor key: V3\n" in out and " Unknown cursor key: C9\n" in out,
              "V 3 and C 9 refused: %r" % out[-800:])
        check("  8.0000" in out, "vapp holds   8.0000 after the reduced measurement")
        check(out.count("Apparent Velocity: both points at one time; no velocity measured\n") == 1
              and "Apparent Velocity: inf" not in out and "BADINPUT" not in out,
              "V 1 and V 2 at one time are refused with a message, no infinite velocity: %r" % out[-600:])
        check("ERROR" not in out.upper().replace("KEBERROR", ""), "no error: %r" % out[-400:])
        check(proc.returncode == 0, "the program ends well")
    finally:
        server.terminate()
        server.wait()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
