#!/usr/bin/env python3
"""PLOTRECORDSECTION on the KGF device, its frames read back: every trace
must lie where its distance, its time (true or reduced) and its samples put
it, worked out here with NumPy from the plot's geometry (axis lengths 23
and 35 with margins of 5, the distance window with 15 % margins, the
trace's deflection 5 % of the distance axis); the labels, zero lines,
overlays and errors; a trace holding a NaN and an infinity drawn from
its finite samples; one frame converted by kgftops and rendered by
Ghostscript.

    check_recordsection.py KEB KEBAUX
"""
import math
import os
import shutil
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rsfixture import PAGE, check, frame, frames, run  # noqa: E402
import rsfixture  # noqa: E402

KEB, AUX = sys.argv[1], sys.argv[2]
NPTS = 21
WAVE = [round(math.sin(2 * math.pi * i / 10.0), 4) for i in range(NPTS)]


def keb(name, dist, b=0.0, data=None, **more):
    fields = ["KSTNM=" + name.upper()[:4], "KCMPNM=BHZ", "DELTA=0.5", "B=%g" % b,
              "DATA=" + ",".join("%g" % v for v in (data or WAVE))]
    if dist is not None:
        fields.append("DIST=%g" % dist)
    fields += ["%s=%s" % kv for kv in more.items()]
    return fields


def f32(x):
    return float(np.float32(x))


class Geometry:
    """Where the record section puts things, from the plot's own rules."""

    def __init__(self, t1, t2, d1, d2, portrait=True, origdef=True, ratio=0.75):
        self.t1, self.t2, self.d1, self.d2 = t1, t2, d1, d2
        self.portrait, self.origdef, self.ratio = portrait, origdef, ratio
        h, v = (23.0, 35.0) if portrait else (35.0, 23.0)
        hm, vm = h + 10.0, v + 10.0
        self.f = 5.0 / (vm if portrait else hm)
        f = self.f
        if portrait:
            self.plo, self.phi = f / ratio, (ratio - f) / ratio   # fractions of the height
        else:
            self.plo, self.phi = f, 1 - f

    def timepage(self, t):
        f = self.f
        if self.portrait:
            return PAGE * (f + (t - self.t1) / (self.t2 - self.t1) * (1 - 2 * f))
        lo, hi = f / self.ratio, (self.ratio - f) / self.ratio
        return PAGE * self.ratio * (lo + (t - self.t1) / (self.t2 - self.t1) * (hi - lo))

    def centre(self, d):
        s = (self.phi - self.plo) / (self.d2 - self.d1)
        return self.phi - (d - self.d1) * s if self.origdef else self.plo + (d - self.d1) * s

    def trace(self, d, times, values, weight=1.0, reversed_polarity=False):
        """Page points (across time, across distance) of a trace."""
        a0, a1 = min(values), max(values)
        wd = 0.0001 * (a1 - a0)
        a0, a1 = a0 - wd, a1 + wd
        amax = max(abs(a0), abs(a1)) or 1.0
        w = 0.05 * (self.phi - self.plo)
        k = weight * w / amax
        normal = not reversed_polarity
        if self.origdef:
            normal = not normal
        q = self.centre(d)
        frac = q - k * np.asarray(values) if normal else q + k * np.asarray(values)
        across = np.array([self.timepage(t) for t in times])
        dist = PAGE * (self.ratio if self.portrait else 1.0) * frac
        return (across, dist) if self.portrait else (dist, across)


def traces(path, n=NPTS):
    lines, _ = frame(path)
    return [np.array(pts, dtype=float) for style, pts in lines if len(pts) == n]


def near(pts, want, tol=1.5):
    x, y = want
    return len(pts) == len(x) and np.abs(pts[:, 0] - x).max() <= tol and np.abs(pts[:, 1] - y).max() <= tol


def sampletimes(b, shift=0.0):
    return [f32(b) + i * 0.5 + shift for i in range(NPTS)]


def texts(path):
    return [t for _, _, t in frame(path)[1]]


def default_two():
    files = {"a.keb": keb("a", 100), "b.keb": keb("b", 200)}
    out, work = run(KEB, AUX, files, ["gtext hardware", "read a.keb b.keb", "sss", "prs"])
    fr = frames(work)
    check(fr == ["f001.kgf"], "one frame: %s %s" % (fr, out[-300:]))
    path = os.path.join(work, "f001.kgf")
    # Time window: 0 .. 10 s with 15 % margins; distances 85 .. 215 km.
    g = Geometry(-1.5, 11.5, 85.0, 215.0)
    tr = traces(path)
    check(len(tr) == 2, "two traces of %d vertices" % NPTS)
    if len(tr) == 2:
        check(near(tr[0], g.trace(100, sampletimes(0), WAVE)), "the 100 km trace where its distance and times put it")
        check(near(tr[1], g.trace(200, sampletimes(0), WAVE)), "the 200 km trace where its distance and times put it")
        check(tr[0][:, 1].mean() > tr[1][:, 1].mean(), "100 km lies nearer the top (distance axis reversed)")
        # Positive amplitudes point up: the second sample (0.5878) above the first.
        check(tr[0][2, 1] > tr[0][0, 1], "positive amplitudes point up")
    lines, tx = frame(path)
    words = [t for _, _, t in tx]
    check("Distance (km)" in words and "Time (sec)   [VM OFF]" in words, "axis labels: %r" % words[-6:])
    labels = {t: (x, y) for x, y, t in tx if t in ("a.keb", "b.keb")}
    check(len(labels) == 2 and all(x > PAGE * (1 - g.f) for x, _ in labels.values())
          and abs(labels["a.keb"][1] - PAGE * 0.75 * g.centre(100)) <= 2
          and abs(labels["b.keb"][1] - PAGE * 0.75 * g.centre(200)) <= 2,
          "file names at the right of their traces: %r" % labels)
    dotted = sorted(pts[0][1] for style, pts in lines if style == 2 and len(pts) == 2 and pts[0][1] == pts[1][1])
    want = sorted(PAGE * 0.75 * g.centre(d) for d in (100, 200))
    check(len(dotted) == 2 and all(abs(a - b) <= 1 for a, b in zip(dotted, want)),
          "dotted zero lines at the traces' distances: %r against %r" % (dotted, want))
    return work


def variants():
    files = {"a.keb": keb("a", 100), "b.keb": keb("b", 200)}
    base = ["gtext hardware", "read a.keb b.keb", "sss"]
    # ORIGIN REVERSED: 200 km on top, amplitudes the other way.
    _, work = run(KEB, AUX, files, base + ["prs origin reversed"])
    g = Geometry(-1.5, 11.5, 85.0, 215.0, origdef=False)
    tr = traces(os.path.join(work, "f001.kgf"))
    check(len(tr) == 2 and near(tr[0], g.trace(100, sampletimes(0), WAVE))
          and near(tr[1], g.trace(200, sampletimes(0), WAVE)) and tr[1][:, 1].mean() > tr[0][:, 1].mean(),
          "ORIGIN REVERSED turns the distance axis")
    # LANDSCAPE: time up, distance across.
    _, work = run(KEB, AUX, files, base + ["prs orient landscape"])
    g = Geometry(-1.5, 11.5, 85.0, 215.0, portrait=False)
    tr = traces(os.path.join(work, "f001.kgf"))
    check(len(tr) == 2 and near(tr[0], g.trace(100, sampletimes(0), WAVE))
          and near(tr[1], g.trace(200, sampletimes(0), WAVE)), "LANDSCAPE puts time up and distance across")
    # Velocity model 1 refracted: its label.
    _, work = run(KEB, AUX, files, base + ["velocitymodel 1 refracte on", "prs"])
    check("Time (sec)   [VM=REFR]" in texts(os.path.join(work, "f001.kgf")), "VM 1 REFRACTE ON labels [VM=REFR]")
    # Degrees: distances / 111.11.
    _, work = run(KEB, AUX, files, base + ["distancewindow units degrees", "prs"])
    d1, d2 = f32(100 * f32(1 / 111.11)), f32(200 * f32(1 / 111.11))
    m = 0.15 * (d2 - d1)
    g = Geometry(-1.5, 11.5, d1 - m, d2 + m)
    tr = traces(os.path.join(work, "f001.kgf"))
    check("Distance (degrees)" in texts(os.path.join(work, "f001.kgf")) and len(tr) == 2
          and near(tr[0], g.trace(d1, sampletimes(0), WAVE)) and near(tr[1], g.trace(d2, sampletimes(0), WAVE)),
          "UNITS DEGREES plots distance / 111.11 with its label")
    # Labels from a header field, numbered when the plot commands number
    # files.
    _, work = run(KEB, AUX, files, ["filenumber on", "read a.keb b.keb", "sss", "prs labels kstnm"])
    words = texts(os.path.join(work, "f001.kgf"))
    check("A - 1" in words and "B - 2" in words, "LABELS KSTNM with FILENUMBER: %r" % words[:4])
    # Weight 0.5 and reversed polarity on file 2.
    _, work = run(KEB, AUX, files, base + ["changestack 2 weight 0.5 reversed", "prs"])
    g = Geometry(-1.5, 11.5, 85.0, 215.0)
    tr = traces(os.path.join(work, "f001.kgf"))
    check(len(tr) == 2 and near(tr[1], g.trace(200, sampletimes(0), WAVE, 0.5, True)),
          "weight 0.5, reversed: half the deflection, inverted")


def reduced():
    # Files at 60 and 120 km beginning 10 and 20 s after the origin: an
    # arrival at 6 km/s.
    files = {"a.keb": keb("a", 60, b=10), "b.keb": keb("b", 120, b=20)}
    base = ["gtext hardware", "read a.keb b.keb", "sss", "timewindow -5 35"]
    _, work = run(KEB, AUX, files, base + ["prs reduced velocity 6.0"])
    g = Geometry(-5, 35, 51.0, 129.0)
    tr = traces(os.path.join(work, "f001.kgf"))
    check(len(tr) == 2 and near(tr[0], g.trace(60, sampletimes(10, -10.0), WAVE))
          and near(tr[1], g.trace(120, sampletimes(20, -20.0), WAVE)),
          "REDUCED VELOCITY 6.0 moves each trace earlier by distance / 6")
    # Reduced by a curve whose times are distance / 6: the same shifts.
    taup = "> P\n" + "".join("%g %.6f\n" % (deg, deg * 111.11 / 6.0) for deg in (0.5, 1.0, 1.5)) + "E\n"
    _, work = run(KEB, AUX, dict(files, **{"p.taup": taup}),
                  base + ["traveltime taup p.taup", "prs reduced phase P"])
    tr = traces(os.path.join(work, "f001.kgf"))
    check(len(tr) == 2 and near(tr[0], g.trace(60, sampletimes(10, -10.0), WAVE))
          and near(tr[1], g.trace(120, sampletimes(20, -20.0), WAVE)),
          "REDUCED PHASE P moves each trace earlier by the curve's time at its distance")
    # A phase name that no curve has: no shift, reduction stays on.
    out, work = run(KEB, AUX, files, base + ["prs reduced phase Qx", "report"])
    tr = traces(os.path.join(work, "f001.kgf"))
    check(len(tr) == 2 and near(tr[0], g.trace(60, sampletimes(10), WAVE))
          and near(tr[1], g.trace(120, sampletimes(20), WAVE)), "REDUCED PHASE with no such curve shifts nothing")
    # Reduction off again.
    _, work = run(KEB, AUX, files, base + ["prs reduced velocity 6.0", "prs reduced off"])
    tr = traces(os.path.join(work, "f002.kgf"))
    check(len(tr) == 2 and near(tr[0], g.trace(60, sampletimes(10), WAVE)), "REDUCED OFF draws true times")


def edges():
    # A trace of zeros: a flat line at its distance.
    files = {"a.keb": keb("a", 100), "z.keb": keb("z", 200, data=[0.0] * NPTS)}
    out, work = run(KEB, AUX, files, ["read a.keb z.keb", "sss", "prs"])
    g = Geometry(-1.5, 11.5, 85.0, 215.0)
    tr = traces(os.path.join(work, "f001.kgf"))
    check(len(tr) == 2 and np.abs(tr[1][:, 1] - PAGE * 0.75 * g.centre(200)).max() <= 1,
          "a trace of zeros is a flat line at its distance")
    # No distance: 5104 listing every such file, nothing drawn.
    files = {"a.keb": keb("a", None), "b.keb": keb("b", 100), "c.keb": keb("c", None)}
    out, work = run(KEB, AUX, files, ["read a.keb b.keb c.keb", "sss", "prs"])
    check("Undefined distance for files: a.keb c.keb" in out and "c.keb" in out and frames(work) == [],
          "files without a distance: 5104 with their names, nothing drawn: %r" % out[-300:])
    # CURSOR with no device that has a cursor: one frame, no wait.
    out, work = run(KEB, AUX, {"a.keb": keb("a", 100)}, ["read a.keb", "sss", "prs cursor"])
    check(frames(work) == ["f001.kgf"] and "ERROR" not in out, "CURSOR on the KGF device alone ends at once")
    out, work = run(KEB, AUX, {}, ["sss", "prs"])
    check("5102" in out and frames(work) == [], "no files and TTIME off: 5102")
    # PRINT inside the user's frame: warning 2403, drawn into that frame.
    files = {"a.keb": keb("a", 100), "b.keb": keb("b", 200)}
    out, work = run(KEB, AUX, files, ["begindevices kgf", "read a.keb b.keb", "beginframe", "sss", "prs print",
                                      "quitsss", "endframe"])
    check("Cannot print while a frame is open" in out and frames(work) == ["f001.kgf"]
          and len(traces(os.path.join(work, "f001.kgf"))) == 2,
          "PRINT in a user's frame: warning 2403, the plot goes on: %r" % frames(work))


def overlays():
    files = {"a.keb": keb("a", 100), "b.keb": keb("b", 200)}
    base = ["gtext hardware", "read a.keb b.keb", "sss"]

    def rose(path):
        # The rose is drawn last: its five labels end the texts.
        return texts(path)[-5:]

    _, work = run(KEB, AUX, files, base + ["velocityrose on", "prs"])
    check(rose(os.path.join(work, "f001.kgf")) == ["1", "3", "5", "7", "9"], "velocity rose: rays 1 3 5 7 9")
    _, work = run(KEB, AUX, files, base + ["velocityrose on", "velocitymodel 1 on vapp 5.6", "prs"])
    check(rose(os.path.join(work, "f001.kgf")) == ["3", "4", "5", "6", "7"], "rose with model 1 at 5.6: 3 .. 7")
    # Model 2 alone: a straight line of two points from D1 to D2, or a
    # normal-moveout curve of 100.
    _, work = run(KEB, AUX, files, base + ["timewindow 0 60", "velocitymodel 2 on refracte vapp 5 t0vm 10", "prs"])
    g = Geometry(0, 60, 85.0, 215.0)
    lines, _ = frame(os.path.join(work, "f001.kgf"))
    want = [(round(g.timepage(10 + d / 5.0)), round(PAGE * 0.75 * g.centre(d))) for d in (85.0, 215.0)]
    got = [pts for _, pts in lines if len(pts) == 2 and all(abs(p[0] - w[0]) <= 2 and abs(p[1] - w[1]) <= 2
                                                              for p, w in zip(pts, want))]
    check(len(got) == 1, "model 2 refracted: one line %s" % (want,))
    _, work = run(KEB, AUX, files, base + ["timewindow 0 60", "velocitymodel 2 on nmo vapp 5 t0vm 10", "prs"])
    lines, _ = frame(os.path.join(work, "f001.kgf"))
    hyper = [np.array(pts, dtype=float) for _, pts in lines if len(pts) == 100]
    ok = len(hyper) == 1
    if ok:
        d = np.linspace(85.0, 215.0, 100)
        t = np.sqrt(100 + d * d / 25.0)
        ok = (np.abs(hyper[0][:, 0] - [g.timepage(v) for v in t]).max() <= 2
              and np.abs(hyper[0][:, 1] - PAGE * 0.75 * np.array([g.centre(v) for v in d])).max() <= 2)
    check(ok, "model 2 normal moveout: 100 points on the hyperbola")

    # A TAUP curve with no arrival at 1.5 and 1.8 degrees: broken there,
    # labelled at its last arrival before the window's end.
    taup = "> Pg\n0.5 10\n1.0 20\n1.5 -1\n1.8 -1\n2.2 45\n2.5 -1\nE\n"
    out, work = run(KEB, AUX, dict(files, **{"curve.taup": taup}),
                    base + ["timewindow 0 60", "distancewindow fixed 40 230", "traveltime taup curve.taup",
                            "prs ttime on"])
    g = Geometry(0, 60, 40.0, 230.0)
    lines, tx = frame(os.path.join(work, "f001.kgf"))
    km = [0.5 * 111.11, 1.0 * 111.11]
    run1 = [(g.timepage(t), PAGE * 0.75 * g.centre(d)) for d, t in zip(km, (10, 20))]
    pieces = [pts for _, pts in lines if len(pts) == 2 and all(abs(p[0] - w[0]) <= 2 and abs(p[1] - w[1]) <= 2
                                                                 for p, w in zip(pts, run1))]
    check(len(pieces) == 1, "the curve is drawn up to its last point before the gap: %r" % out[-200:])
    check(not any(len(pts) >= 3 and any(abs(p[0] - g.timepage(45)) <= 2 for p in pts) for _, pts in lines
                  if _ == 1 and len(pts) >= 3), "no line crosses the gap")
    label = [(x, y) for x, y, t in tx if t == "Pg"]
    lastd = 1.0 * 111.11  # 2.2 degrees lies beyond 230 km; the last arrival before it is at 1.0
    w = 0.06667 * 0.6667 * PAGE  # not used for a strict test: the label sits by the point
    check(len(label) == 1 and abs(label[0][0] - g.timepage(20)) <= 2
          and abs(label[0][1] - PAGE * 0.75 * g.centre(lastd)) <= w,
          "the curve is labelled Pg at its last arrival before D2: %r" % label)


def curves_alone():
    # No files, TTIME on: the curve alone, the windows from its arrivals.
    taup = "> Sn\n1.0 20\n1.5 25\n2.0 -1\n2.5 35\n3.0 40\nE\n"
    out, work = run(KEB, AUX, {"c.taup": taup}, ["sss", "traveltime taup c.taup", "prs ttime on"])
    d1, d3 = 111.11, 333.33
    m, mt = 0.15 * (d3 - d1), 0.15 * 20
    g = Geometry(20 - mt, 40 + mt, d1 - m, d3 + m)
    fr = frames(work)
    lines, tx = frame(os.path.join(work, fr[0])) if fr else ([], [])
    dots = [p for _, pts in lines for p in pts]
    want = [(g.timepage(20), PAGE * 0.75 * g.centre(d1)), (g.timepage(40), PAGE * 0.75 * g.centre(d3))]
    check(len(fr) == 1 and "ERROR" not in out and all(any(abs(p[0] - w[0]) <= 2 and abs(p[1] - w[1]) <= 2
                                                          for p in dots) for w in want),
          "curves alone: the windows span the arrivals with 15 %% margins: %r" % out[-200:])


def unchanged_and_printed():
    # The samples in memory and the graphics environment are as before.
    files = {"a.keb": keb("a", 100), "b.keb": keb("b", 200)}
    out, work = run(KEB, AUX, files, ["read a.keb b.keb", "plot", "plot", "sss",
                                      "velocityrose on", "prs labels kstnm reduced velocity 6 aspect",
                                      "plotstack",
                                      "quitsss", "plot", "write c.keb d.keb"])
    fr = frames(work)
    # PLOT draws one frame a file; the second PLOT (the device's text
    # size already set) is the one to compare with.
    same = len(fr) == 8 and all(open(os.path.join(work, fr[i]), "rb").read()
                                == open(os.path.join(work, fr[i + 4]), "rb").read() for i in (2, 3))
    check(same, "PLOT draws the same frame before and after PLOTRECORDSECTION and PLOTSTACK: %s" % fr)
    data = [open(os.path.join(work, n), "rb").read()[632:] for n in ("a.keb", "c.keb", "b.keb", "d.keb")]
    check(data[0] == data[1] and data[2] == data[3], "the samples in memory are unchanged")
    # A frame of the record section through kgftops and Ghostscript.
    kgftops = os.path.join(os.path.dirname(KEB), "kgftops")
    if os.path.exists(kgftops) and shutil.which("gs"):
        src = os.path.join(work, fr[4])
        ps = os.path.join(work, "rs.ps")
        r1 = subprocess.run([kgftops, src, ps], capture_output=True, env=dict(os.environ, KEBAUX=AUX))
        r2 = subprocess.run(["gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=nullpage", ps],
                            capture_output=True)
        check(r1.returncode == 0 and r2.returncode == 0 and not r2.stderr,
              "the record section as PostScript renders without error: %r %r" % (r1.stderr, r2.stderr))
    else:
        check(False, "kgftops beside the program and Ghostscript")


def aspect_scaled():
    # ASPECT with both axes SCALED: the plot area (the rectangle of the
    # traces' reference lines and tick marks) takes the ratio of the axis
    # lengths, time window / time scale by distance window / distance
    # scale, in either orientation and whichever side is the longer. Time
    # -1.5 .. 11.5 s, distance 85 .. 215 km at 5 km a unit: 26 units.
    files = {"a.keb": keb("a", 100), "b.keb": keb("b", 200)}
    for orient in ("portrait", "landscape"):
        for tscale in (1.0, 0.25):
            out, work = run(KEB, AUX, files, ["read a.keb b.keb", "sss", "timeaxis scaled %g" % tscale,
                                              "distanceaxis scaled 5", "prs aspect on orient " + orient])
            fr = frames(work)
            if not fr:
                check(False, "ASPECT %s draws a frame: %r" % (orient, out[-300:]))
                continue
            lines, _ = frame(os.path.join(work, fr[0]))
            # The border of the plot area: the longest horizontal and
            # vertical lines are its sides.
            xs = [p[0] for _, pts in lines for p in pts]
            ys = [p[1] for _, pts in lines for p in pts]
            horiz = [abs(b[0] - a[0]) for _, pts in lines for a, b in zip(pts, pts[1:]) if a[1] == b[1]]
            vert = [abs(b[1] - a[1]) for _, pts in lines for a, b in zip(pts, pts[1:]) if a[0] == b[0]]
            width, height = max(horiz), max(vert)
            tlen, dlen = 13.0 / tscale, 26.0
            want = dlen / tlen if orient == "portrait" else tlen / dlen
            check(abs(height / width - want) <= 0.02 * want,
                  "ASPECT %s, time scale %g: plot area %d x %d, height/width %.3f, want %.3f"
                  % (orient, tscale, width, height, height / width, want))
            # It fills the page in its longer direction (less the margins).
            fill = max(width / PAGE, height / (0.75 * PAGE))
            check(fill > 0.6, "ASPECT %s, time scale %g fills the frame: %.2f" % (orient, tscale, fill))
            if orient == "landscape" and tscale == 0.25:
                kgftops = os.path.join(os.path.dirname(KEB), "kgftops")
                ps, png = os.path.join(work, "rs.ps"), os.path.join(work, "rs.png")
                r1 = subprocess.run([kgftops, os.path.join(work, fr[0]), ps], capture_output=True,
                                    env=dict(os.environ, KEBAUX=AUX))
                r2 = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r20",
                                     "-o", png, ps], capture_output=True)
                check(r1.returncode == 0 and r2.returncode == 0 and os.path.getsize(png) > 0,
                      "the ASPECT section through kgftops and Ghostscript")


def not_finite():
    # File a's first sample is a NaN (so are its DEPMIN and DEPMAX) and its
    # sixth an infinity: b lies where it belongs, and a's finite samples
    # where they would lie alone, scaled to their own extremes, its curve
    # broken at each sample that is not finite.
    bad = [float("nan")] + WAVE[1:5] + [float("inf")] + WAVE[6:]
    files = {"a.keb": keb("a", 100, data=bad), "b.keb": keb("b", 200)}
    out, work = run(KEB, AUX, files, ["gtext hardware", "read a.keb b.keb", "sss", "prs"])
    ok = "runtime error" not in out and frames(work) == ["f001.kgf"]
    check(ok, "samples not finite: one frame, no fault" + ("" if ok else ": " + out[-300:]))
    path = os.path.join(work, "f001.kgf")
    g = Geometry(-1.5, 11.5, 85.0, 215.0)
    whole = traces(path)
    check(len(whole) == 1 and near(whole[0], g.trace(200, sampletimes(0), WAVE)), "the good trace at 200 km")
    lines, _ = frame(path)
    pieces = [pts for _, pts in lines if 2 < len(pts) < NPTS]
    keep = [i for i, v in enumerate(bad) if math.isfinite(v)]
    times = sampletimes(0)
    check([len(p) for p in pieces] == [4, 15]
          and near(np.array(sum(pieces, []), dtype=float),
                   g.trace(100, [times[i] for i in keep], [bad[i] for i in keep])),
          "the finite samples of the 100 km trace, in two pieces: %r" % [len(p) for p in pieces])


def main():
    default_two()
    not_finite()
    variants()
    reduced()
    edges()
    overlays()
    curves_alone()
    unchanged_and_printed()
    aspect_scaled()
    return 1 if rsfixture.failures else 0


if __name__ == "__main__":
    sys.exit(main())
