#!/usr/bin/env python3
"""Figures read back from their KGF frames (hardware text, so that labels
are items with positions) and rendered through kgftops and Ghostscript:

- SPECTROGRAM: no pixel or line of the colour bar within the box of any
  frequency label of the image; XLABEL below the image, YLABEL left of its
  frequency labels, TITLE centred over it above the trace panel.
- PLOTSP AM LOGLOG of an FFT (16384 samples at 0.005 s: 0.0122 .. 100 Hz)
  with the file's decimation: the curve runs from the first to the last
  frequency within one page unit of the log axis its labels give.
- PLOT of a one-point x-y file with SYMBOL 14 draws the symbol at the point.
- IMAGE and SPECTROGRAM with XLABEL, YLABEL and TITLE, at the default
  view space, a wide one (VSPACE 0.5) and a tall one (VSPACE 1.3): no
  text's box overlaps another's or the colour bar, and every box lies on
  the page. A box is where the device receives the text: its reference
  point, justification and angle, its characters at the text size in force.

    check_figures.py KEB KEBAUX
"""
import math
import os
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "analysis"))
from rsfixture import check, frame, frames, run  # noqa: E402
import rsfixture  # noqa: E402
import kgfframe  # noqa: E402

KEB, AUX = sys.argv[1], sys.argv[2]
CHAR = 600  # page units: wider and taller than any character of these frames


def places(path):
    """The images of a frame as (width, height, x, y)."""
    return [img[:4] for img in kgfframe.images(path)]


def segments(lines):
    for _, pts in lines:
        for a, b in zip(pts, pts[1:]):
            yield a, b


def crosses(seg, box):
    """Whether a segment passes through a box (x0, x1, y0, y1), sampled
    finely enough for boxes of a character."""
    (xa, ya), (xb, yb) = seg
    x0, x1, y0, y1 = box
    n = max(2, int(max(abs(xb - xa), abs(yb - ya)) / 20))
    t = np.linspace(0.0, 1.0, n + 1)
    xs, ys = xa + t * (xb - xa), ya + t * (yb - ya)
    return bool(np.any((xs > x0) & (xs < x1) & (ys > y0) & (ys < y1)))


def overlaps(a, b):
    return a[0] < b[1] and b[0] < a[1] and a[2] < b[3] and b[2] < a[3]


def textboxes(path):
    """The hardware texts of a frame as (text, (x0, x1, y0, y1)): the
    characters (trailing blanks left out) times the character width in
    force, the text height, placed by justification and angle (0 or 90)."""
    out, size = [], (0, 0)
    for op in kgfframe.walk(kgfframe.items(path)):
        if op[0] == -6:
            size = op[1][:2]
        elif op[0] == -5:
            jh, jv, x, y, angle = op[1][:5]
            raw = kgfframe.text(op[1])
            text = raw.rstrip() if jh == 1 else raw
            w, h = len(text) * size[0], size[1]
            along = {1: 0, 2: w / 2, 3: w}[jh]
            across = {1: 0, 2: h / 2, 3: h}[jv]
            if angle == 900:
                box = (x - (h - across), x + across, y - along, y - along + w)
            else:
                box = (x - along, x - along + w, y - across, y - across + h)
            if text.strip():
                out.append((text.strip(), box))
    return out


def apart(name, work, frame_file):
    """Checks that the texts of a frame keep apart from each other (the
    first labels of the two axes at a corner too) and from the colour bar
    (the image 20 pixels wide), on the page."""
    path = os.path.join(work, frame_file)
    imgs = places(path)
    unit = 32
    bars = [(x, x + w * unit, y, y + h * unit) for w, h, x, y in imgs if w == 20]
    boxes = textboxes(path)
    check(len(bars) == 1 and len(boxes) > 10, "%s: a colour bar and its texts: %d, %d" % (name, len(bars), len(boxes)))
    clash = ["%r / %r" % (a[0], b[0]) for k, a in enumerate(boxes) for b in boxes[k + 1:] if overlaps(a[1], b[1])]
    clash += ["%r / the colour bar" % (a[0],) for a in boxes for bar in bars if overlaps(a[1], bar)]
    check(not clash, "%s: no text over another or over the colour bar%s" % (name, ": " + ", ".join(clash) if clash else ""))
    off = [t for t, (x0, x1, y0, y1) in boxes if x0 < 0 or x1 > 32000 or y0 < 0 or y1 > 24000]
    check(not off, "%s: every text on the page%s" % (name, ": %r" % off if off else ""))


def render(work, kgf):
    """kgftops and Ghostscript (small PNG): whether both succeed and the
    picture is not blank."""
    kgftops = os.path.join(os.path.dirname(KEB), "kgftops")
    ps, png = os.path.join(work, "fig.ps"), os.path.join(work, "fig.png")
    r1 = subprocess.run([kgftops, os.path.join(work, kgf), ps], capture_output=True, env=dict(os.environ, KEBAUX=AUX))
    r2 = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r20", "-o", png, ps],
                        capture_output=True)
    ok = r1.returncode == 0 and r2.returncode == 0 and os.path.exists(png)
    if ok:
        from PIL import Image
        px = np.asarray(Image.open(png).convert("L"))
        ok = px.min() < 128
    return ok


def samples(values):
    return "DATA=" + ",".join("%.6g" % v for v in values)


def spectrogram(layout, setup):
    # A 10 Hz sine in noise, 3000 samples at 0.01 s.
    t = np.arange(3000) * 0.01
    y = np.sin(2 * np.pi * 10 * t) + 0.3 * np.random.default_rng(1).standard_normal(3000)
    files = {"s.keb": ["KSTNM=ABC", "KCMPNM=BHZ", "NWFID=1", "DELTA=0.01", samples(y)]}
    out, work = run(KEB, AUX, files, setup + [
        "read s.keb", 'xlabel "Time [s]"', 'ylabel "Frequency [Hz]"', 'title "Noisy sine"', "spectrogram"])
    fr = frames(work)
    name = "SPECTROGRAM (%s)" % layout
    check(fr == ["f001.kgf"], name + ": one frame" + ("" if fr else ": " + out[-300:]))
    if not fr:
        return
    path = os.path.join(work, fr[0])
    imgs = places(path)
    lines, texts = frame(path)
    bars = [i for i in imgs if i[0] == 20]
    pics = [i for i in imgs if i[0] != 20]
    check(len(bars) == 1 and len(pics) == 1, "%s: one colour bar and one image: %r" % (name, imgs))
    if len(bars) != 1 or len(pics) != 1:
        return
    bw, bh, bx, by = bars[0]
    iw, ih, ix, iy = pics[0]
    unit = 32  # page units per image pixel of the KGF device
    image = (ix, ix + iw * unit, iy, iy + ih * unit)
    bar = (bx, bx + bw * unit, by, by + bh * unit)
    # The frequency labels: right-justified numbers left of the image,
    # within its height.
    _, raw = kgfframe.records(path)
    flabels = [(x, y, t) for jh, jv, x, y, t in raw if (jh, jv) == (3, 2) and x < image[0]
               and image[2] - CHAR <= y <= image[3] + CHAR and t.replace(".", "").isdigit()]
    check(len(flabels) >= 3, "%s: the image has frequency labels: %r" % (name, flabels))
    boxes = [(x - CHAR * len(t), x, y - CHAR / 2, y + CHAR / 2) for x, y, t in flabels]
    check(not any(overlaps(bar, b) for b in boxes), name + ": no colour-bar pixel in a frequency label's box")
    # The bar's lines: those within its columns and its value scale right of it.
    barlines = [s for s in segments(lines) if min(s[0][0], s[1][0]) >= bar[0] - 1]
    check(barlines and not any(crosses(s, b) for s in barlines for b in boxes),
          name + ": no colour-bar line through a frequency label")
    check(bar[0] >= image[1], name + ": the colour bar right of the image")

    def text(t):
        return next(((x, y) for x, y, s in texts if s == t), None)

    xl, yl, tl = text("Time [s]"), text("Frequency [Hz]"), text("Noisy sine")
    mid = (image[0] + image[1]) / 2
    check(xl is not None and abs(xl[0] - mid) <= 2 and xl[1] < image[2] - CHAR / 2,
          "%s: XLABEL centred below the image: %r, image %r" % (name, xl, image))
    # YLABEL's box and those of the frequency labels at the text size in force.
    placed = textboxes(path)
    ybox = next((b for t, b in placed if t == "Frequency [Hz]"), None)
    fboxes = [b for t, b in placed if image[0] - CHAR <= b[1] <= image[0]
              and image[2] - CHAR <= (b[2] + b[3]) / 2 <= image[3] + CHAR and t.replace(".", "").isdigit()]
    check(yl is not None and abs(yl[1] - (image[2] + image[3]) / 2) <= 2 and ybox is not None and fboxes
          and ybox[1] <= min(b[0] for b in fboxes), "%s: YLABEL left of the frequency labels: %r" % (name, ybox))
    # The trace panel's lines lie wholly above the image.
    above = [p for _, pts in lines if min(q[1] for q in pts) > image[3] + CHAR for p in pts]
    check(len(above) > 100, "%s: the trace panel above the image" % name)
    trace_top = max((p[1] for p in above), default=32000)
    check(tl is not None and abs(tl[0] - mid) <= 2 and tl[1] > trace_top,
          "%s: TITLE centred over the image, above the trace panel: %r" % (name, tl))
    check(render(work, fr[0]), name + ": through kgftops and Ghostscript")
    apart(name, work, fr[0])


def image(layout, setup):
    z = np.add.outer(np.arange(50.0), np.arange(60.0)) / 100.0
    files = {"g.keb": ["KSTNM=ABC", "KCMPNM=BHZ", "NWFID=1", "IFTYPE=51", "NXSIZE=60", "NYSIZE=50", "XMINIMUM=0",
                       "XMAXIMUM=60", "YMINIMUM=0", "YMAXIMUM=49", samples(z.ravel())]}
    out, work = run(KEB, AUX, files, setup + [
        "read g.keb", 'xlabel "Distance [km]"', 'ylabel "Depth [km]"', 'title "Grid"', "image"])
    fr = frames(work)
    name = "IMAGE (%s)" % layout
    check(fr == ["f001.kgf"], name + ": one frame" + ("" if fr else ": " + out[-300:]))
    if fr:
        apart(name, work, fr[0])


def logaxis(texts):
    """Page x = a + b log10(f), from the decades "10" with their exponents."""
    tens = {x: y for jh, jv, x, y, t in texts if t == "10" and (jh, jv) == (3, 3)}
    exps = [(x, int(t)) for jh, jv, x, y, t in texts if (jh, jv) == (1, 2) and x in tens]
    b, a = np.polyfit([e for _, e in exps], [x for x, _ in exps], 1)
    return a, b


def plotsp_loglog():
    y = np.random.default_rng(3).standard_normal(16384)
    files = {"w.keb": ["KSTNM=ABC", "KCMPNM=BHZ", "NWFID=1", "DELTA=0.005", samples(y)]}
    out, work = run(KEB, AUX, files, [
        "read w.keb", "fft", "plotsp am loglog"])
    fr = frames(work)
    check(len(fr) == 1, "PLOTSP draws one frame" + ("" if fr else ": " + out[-300:]))
    if not fr:
        return
    path = os.path.join(work, fr[0])
    lines, raw = kgfframe.records(path)
    curve = []
    for _, pts in lines:
        if len(pts) > 2:
            skip = next((k for k in (2, 1) if len(curve) >= k and curve[-k:] == pts[:k]), 0)
            curve.extend(pts[skip:])
    a, b = logaxis(raw)
    df = 1.0 / (16384 * 0.005)
    first, last = a + b * math.log10(df), a + b * math.log10(100.0)
    check(len(curve) < 2000 and any(t == "8" for *_, t in raw), "the curve is decimated (mark 8): %d points" % len(curve))
    check(abs(curve[0][0] - first) <= 1.0, "the curve starts at the first frequency: %g, want %g" % (curve[0][0], first))
    check(abs(curve[-1][0] - last) <= 1.0, "the curve ends at the last frequency: %g, want %g" % (curve[-1][0], last))
    check(render(work, fr[0]), "the log-log spectrum through kgftops and Ghostscript")


def one_point():
    files = {"one.keb": ["KSTNM=ABC", "KCMPNM=BHZ", "NWFID=1", "LEVEN=0", "IFTYPE=4", "NPTS=1", "DATA=3.5",
                         "DATA2=2.0"]}
    out, work = run(KEB, AUX, files, ["read one.keb", "symbol 14", "plot"])
    fr = frames(work)
    check(len(fr) == 1, "PLOT of one point draws one frame" + ("" if fr else ": " + out[-300:]))
    if not fr:
        return
    lines, _ = frame(os.path.join(work, fr[0]))
    # The symbol's strokes are the only slanted ones; the point lies in the
    # middle of the frame (3200 .. 28800 by 3600 .. 21600).
    slanted = [p for s in segments(lines) if s[0][0] != s[1][0] and s[0][1] != s[1][1] for p in s]
    check(len(slanted) > 0, "the symbol is drawn")
    if slanted:
        xs, ys = [p[0] for p in slanted], [p[1] for p in slanted]
        check(max(xs) - min(xs) < 1000 and abs((max(xs) + min(xs)) / 2 - 16000) <= 200
              and abs((max(ys) + min(ys)) / 2 - 12600) <= 200, "one symbol at the point: %r" % ((min(xs), max(xs), min(ys), max(ys)),))
    check(render(work, fr[0]), "the one-point plot through kgftops and Ghostscript")


# The view spaces the figures are drawn in: the whole page of the KGF
# device (height/width 0.75), a wide strip along its bottom and a tall
# column in its middle.
LAYOUTS = [("default", []), ("wide", ["vspace 0.5"]), ("tall", ["vspace 1.3"])]


def main():
    for layout, setup in LAYOUTS:
        spectrogram(layout, setup)
        image(layout, setup)
    plotsp_loglog()
    one_point()
    return 1 if rsfixture.failures else 0


if __name__ == "__main__":
    sys.exit(main())
