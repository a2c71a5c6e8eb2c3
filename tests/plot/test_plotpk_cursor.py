#!/usr/bin/env python3
"""PLOTPK at the cursor of the X11 window on a private Xvfb, keys sent by the
scripted cursor (tests/graphics/xcursor.py); the headers written back by
WRITE and read with Python, the pick files read with Python and compared
with lines formed from the headers (picktools.py).

    test_plotpk_cursor.py KEB KEBAUX CASE

CASE is one of:
  frames    PERPLOT 3 with seven files: frames of 3, 3 and 1 files (P in
            the last slot of each frame marks files 3, 6 and 7); B on the
            first frame redraws it; N on the last frame ends the command
            with KEBERROR "FALSE"; a key below the traces and a key in an
            empty slot of the last frame give 1502 with the position; an
            unknown key 1503 with the key.
  markall   E, blank, 3, then P with MARKALL puts "EP 3" and one A into
            every file.
  picks     The same P; then I, U, 0, P and S write A and KT0 "ISU0", H
            writes the phase card (S descriptor "ISN0"), H again 1907; A,
            T3, F on another file (T then Q warns 1905 and still waits for
            the digit); @ clears A, T0 and F; the APF lines; G without a
            HYPO file 1908. A zoom between S and H, its second edge marked
            with Q, keeps the command, the file and the card.
  cpick     C at the onset of the synthetic event: A near the onset with the
            picker's descriptor, F after it labelled "-12345  ".
  zoom      S as the second edge, left of the X, zooms to the window run
            forward and sets XLIM Z t1 Z t2 (REPORT XLIM); the next PLOTPK
            starts from that window; six X zooms and four O show W5, W2,
            W1 and the full window (L at the left edge, ZERO).
  locs      L three times with SAVELOCS sets NLOCS, XLOC1-3 (date and time)
            and YLOC1-3; a following PLOTPK ZERO with one L sets NLOCS 1,
            XLOC1 as a number and removes XLOC2, XLOC3, YLOC2, YLOC3.
  waveform  W at level 0 on a 1 Hz sine writes a "WF" line with the times
            1/4, 1/2, 3/4 and 1 s; M puts amplitude and period into the
            card; J and Z with REFERENCE change no header; W on the first
            sample gives 1909 where a search from the second would find a
            cycle.
  stale     After APK and MARKPTP with a pick file open, PLOTPK's I and an X
            zoom (ended by Q) write no pick line: the file holds only
            APK's two lines and MARKPTP's.
  devices   With KGF and X11 on, PLOTPK ended by Q and PLOTPK ended by an
            error (1504) leave both devices as they were: each PLOT after
            them writes the same KGF frame as the PLOT before, and PLOTPK
            reads keys again.
  redraws   Every trace of the frame is on the window (read with xwd) after
            each redraw: N and B over four files two a frame, an X zoom
            and O over two files.
  closed    The window destroyed by another client while PLOTPK waits, and
            then the window manager's request to close it: each time the
            device ends with warning 2208 and the next command runs.
  far       Traces beginning at 1e9 s, and at the end of a 200 Hz day under
            an XLIM between samples: each trace's one spike is drawn at its
            sample's time, to the pixel; P and S picks samples apart keep
            their times in the pick file to a tenth of a sample.
"""
import datetime
import math
import os
import re
import subprocess
import sys
import tempfile

KEB, AUX, CASE = sys.argv[1], sys.argv[2], sys.argv[3]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "graphics"))
sys.path.insert(0, HERE)
from termtest import check, failures, start_xvfb  # noqa: E402
from xcursor import ScriptedCursor  # noqa: E402
import picktools  # noqa: E402

LEFT, RIGHT = 0.1, 0.9  # the plot viewport across the view space


class Run:
    """One run of the program: the command lines given at once, then the
    keys sent as PLOTPK waits for them."""

    def __init__(self, display, work, lines):
        self.cur = ScriptedCursor(display)
        env = dict(os.environ, KEBAUX=AUX, DISPLAY=display, KEBGRAPHICSDEVICE="xwindows")
        self.proc = subprocess.Popen([KEB], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, cwd=work, env=env)
        self.proc.stdin.write(("\n".join(lines + ["quit"]) + "\n").encode())
        self.proc.stdin.flush()
        self.window(1, 0.0, 1.0)

    def window(self, per, xmin, xmax):
        """The frame now drawn: per slots, the time window xmin..xmax."""
        self.per, self.xmin, self.xmax = per, xmin, xmax

    def geometry(self):
        w, h = self.cur.size
        top = 0.8 * (h - 1) / (w - 1)
        return top, 0.7 * (h - 1) / (w - 1) / self.per

    def point(self, t, slot, frac=0.5):
        """The pixel of plot time t in slot (from 0), frac down the slot,
        and the view-space point and time that pixel stands for."""
        top, height = self.geometry()
        x = LEFT + (RIGHT - LEFT) * (t - self.xmin) / (self.xmax - self.xmin)
        col, row = self.cur.pixel(x, top - (slot + frac) * height)
        vx, vy = self.cur.viewspace(col, row)
        return (col, row), (vx, vy), self.xmin + (vx - LEFT) / (RIGHT - LEFT) * (self.xmax - self.xmin)

    def key(self, k, t=None, slot=0, frac=0.5):
        """The key at time t in slot; the time and view point it stands for."""
        if t is None:
            self.cur.keyat(k)
            return None, None
        pix, view, time = self.point(t, slot, frac)
        try:
            self.cur.keyat(k, *pix)
        except RuntimeError:
            self.proc.kill()
            print(self.proc.communicate()[0].decode())
            raise
        return time, view

    def rawkey(self, k, x, y):
        self.cur.key(k, x, y)

    def finish(self):
        try:
            out = self.proc.communicate(timeout=300)[0].decode()
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out = self.proc.communicate()[0].decode()
            check(False, "the program did not end: %r" % out)
        self.cur.close()
        return out


def load(work, name):
    return picktools.load(os.path.join(work, name))[0]


def text(h, field):
    return h[field].ljust(8)[:8]


def near(a, b, tol):
    return abs(a - b) <= tol


def fixtures(work, count=0):
    os.chdir(work)
    picktools.traces()
    for i in range(1, count + 1):
        picktools.write("f%d.keb" % i, [float(j % 7) for j in range(50)],
                        ["DELTA=1", "B=0", "KSTNM=S%d" % i, "KCMPNM=BHZ", "NWFID=%d" % (10 + i)]
                        + picktools.REFERENCE)


# --- Cases ----------------------------------------------------------------

def frames(display, work):
    fixtures(work, 7)
    names = " ".join("f%d.keb" % i for i in range(1, 8))
    r = Run(display, work, ["read " + names, "plotpk perplot 3", "getbb keberror", "write over"])
    r.window(3, 0.0, 49.0)
    w, h = r.cur.size
    r.key("B", 10, 0)
    r.key("P", 10, 2)            # file 3
    r.key("N", 10, 0)
    r.key("P", 20, 2)            # file 6
    r.key("N", 10, 0)
    r.key("P", 30, 0)            # file 7
    _, below = r.key("P", 30, 3, 0.3)  # under the traces
    _, empty = r.key("P", 30, 1)    # the empty second slot of the last frame
    r.key("Y", 30, 0)
    r.key("N", 30, 0)
    out = r.finish()
    a = {i: load(work, "f%d.keb" % i)["A"] for i in range(1, 8)}
    picked = [i for i in a if a[i] != -12345.0]
    check(picked == [3, 6, 7], "P marks files 3, 6 and 7 (last slot of each frame): %r" % a)
    check(near(a[3], 10, 0.2) and near(a[6], 20, 0.2) and near(a[7], 30, 0.2), "the times of P: %r" % a)
    for v in (below, empty):
        line = " Cursor outside plot area: %.5f %.5f" % v
        check(line in out, "1502 with the position %r: %r" % (line, out))
    check(" Unknown cursor key: Y\n" in out, "1503 with the key: %r" % out)
    check("keberror = FALSE" in out.replace("KEBERROR", "keberror"), "N on the last frame ends well: %r" % out)


def picks(display, work):
    fixtures(work)
    lines = ["read ev.keb mirror.keb sine.keb", "ohpf cards.hpf", "oapf picks.apf",
             "plotpk markall", "write over", "plotpk markall off", "write over", "chpf",
             "plotpk", "getbb keberror", "quit"]
    r = Run(display, work, lines)
    r.window(3, 0.0, 29.99)
    r.key("E", 5, 0)
    r.key(" ", 5, 0)
    r.key("3", 5, 0)
    r.key("P", 5, 1)
    r.key("Q")
    # Second command: file 1, P and S, H twice.
    r.key("I", 9, 0)
    r.key("U", 9, 0)
    r.key("0", 9, 0)
    tp, _ = r.key("P", 10, 0)
    ts, _ = r.key("S", 12, 0)
    # A zoom whose second edge is Q: the command goes on, on the same
    # file and card.
    x1, _ = r.key("X", 2, 0)
    x2, _ = r.key("Q", 25, 0)
    r.window(3, x1, x2)
    r.key("H", 12, 0)
    r.key("H", 12, 0)
    # File 2: A, T then Q (refused), 3, F.
    ta, _ = r.key("A", 11, 1)
    t3, _ = r.key("T", 13, 1)
    r.key("Q")
    r.key("3")
    tf, _ = r.key("F", 20, 1)
    # File 3: P, S, F, then @ clears them.
    r.key("P", 10, 2)
    r.key("S", 12, 2)
    r.key("F", 14, 2)
    r.key("@", 14, 2)
    r.key("Q")
    # Third command, no HYPO file: G gives 1908.
    r.key("G", 10, 0)
    r.key("Q")
    out = r.finish()

    ev, mi, si = load(work, "ev.keb"), load(work, "mirror.keb"), load(work, "sine.keb")
    check(near(ev["A"], tp, 0.02) and text(ev, "KA") == "IPU0    ", "P on file 1: %r %r" % (ev["A"], ev["KA"]))
    check(near(ev["T0"], ts, 0.02) and text(ev, "KT0") == "ISU0    ", "S on file 1: %r %r" % (ev["T0"], ev["KT0"]))
    check(near(mi["A"], ta, 0.02) and text(mi, "KA") == "        ", "A with a blank label: %r %r"
          % (mi["A"], mi["KA"]))
    check(near(mi["T3"], t3, 0.02) and text(mi, "KT3") == "-12345  ", "T3: %r %r" % (mi["T3"], mi["KT3"]))
    check(near(mi["F"], tf, 0.02) and text(mi, "KF") == "-12345  ", "F: %r %r" % (mi["F"], mi["KF"]))
    check(si["A"] == -12345.0 and si["T0"] == -12345.0 and si["F"] == -12345.0
          and text(si, "KA") == "-12345  " and text(si, "KT0") == "-12345  " and text(si, "KF") == "-12345  ",
          "@ clears A, T0 and F: %r" % {k: si[k] for k in ("A", "KA", "T0", "KT0", "F", "KF")})
    check(" WARNING: Marker T needs a digit 0 to 9" in out or "Marker T needs a digit 0 to 9" in out,
          "T then Q warns 1905: %r" % out)
    check(out.count("Pick card already written for this file") == 1, "H again: 1907: %r" % out)
    check("No HYPO pick file open" in out, "G without a HYPO file: 1908: %r" % out)
    check("keberror = FALSE" in out.replace("KEBERROR", "keberror"), "Q ends PLOTPK well: %r" % out)

    apf = open(os.path.join(work, "picks.apf")).read()

    # The HYPO card of file 1: P and S as written.
    h = ev
    card = picktools.card(h)
    year, doy, hour, minute, sec, ms = picktools.pick_time(h, h["A"])
    psec = picktools.f32(sec + ms * 0.001)
    ssec = "%5.2f" % picktools.f32(picktools.f32(psec - picktools.f32(h["A"])) + picktools.f32(h["T0"]))
    card = card[:31] + ssec + "ISN0" + card[40:]
    hpf = open(os.path.join(work, "cards.hpf")).read().split("\n")
    check(len(hpf) == 3 and hpf[0] == card and hpf[1] == " " * 17 + "10",
          "one card and the terminator:\n%r\n%r" % (card, hpf))

    ids = [line[38:42] for line in apf.split("\n") if line.strip()]
    # The MARKALL P (one line, for the file under the cursor); P, S on
    # file 1; no line for A (blank identifier), T3, F on file 2; file 3
    # takes its descriptor from its header (EP 3), then F and @.
    check(ids == ["EP 3", "IPU0", "ISU0", "T3  ", "FINI", "EP 3", "ES 3", "FINI", "DEL "], "the pick lines: %r" % ids)
    # The T3 and FINI lines of file 2 in full, with the amplitude they give.
    for ident, t in (("T3", mi["T3"]), ("FINI", mi["F"])):
        line = [x for x in apf.split("\n") if x[38:42] == ident.ljust(4) and x[16:24] == "MIR     "]
        amp = float(line[0][67:77]) if len(line) == 1 else 0.0
        want = picktools.apf_line(mi, "mirror.keb", ident, t, amp, "M", "")
        check(len(line) == 1 and line[0] + "\n\n" == want, "the %s line:\n%r\n%r" % (ident, line, want))


def markall(display, work):
    """MARKALL: one P writes "EP 3" and the same A into every file."""
    fixtures(work)
    r = Run(display, work, ["read ev.keb mirror.keb sine.keb", "plotpk markall", "write over"])
    r.window(3, 0.0, 29.99)
    for k in ("E", " ", "3"):
        r.key(k, 5, 0)
    t, _ = r.key("P", 5, 1)
    r.key("Q")
    r.finish()
    hs = [load(work, n) for n in ("ev.keb", "mirror.keb", "sine.keb")]
    check(all(text(h, "KA") == "EP 3    " for h in hs), "KA EP 3 in every file: %r" % [h["KA"] for h in hs])
    check(len({h["A"] for h in hs}) == 1 and near(hs[0]["A"], t, 0.02), "one A in every file: %r"
          % [h["A"] for h in hs])


def cpick(display, work):
    fixtures(work, 1)
    r = Run(display, work, ["read ev.keb f1.keb", "plotpk", "write over", "getbb keberror"])
    r.window(2, 0.0, 49.0)
    t, view = r.key("C", 10.0, 0, 0.5)
    _, beyond = r.key("C", 40.0, 0, 0.5)   # after the last sample of ev.keb
    r.key("Q")
    out = r.finish()
    h = load(work, "ev.keb")
    ka = text(h, "KA")
    check(near(h["A"], t, 1e-3) and near(h["A"], picktools.T0, 0.1), "A at the cursor near the onset: %r (%r)"
          % (h["A"], t))
    check(ka[0] in "IE" and ka[1] == "P" and ka[2] in " +-UD" and ka[3] in "01234" and ka[4:] == "    ",
          "the picker's descriptor: %r" % ka)
    check(h["F"] > h["A"] + 0.5 and text(h, "KF") == "-12345  ", "F after A, labelled -12345: %r %r"
          % (h["F"], h["KF"]))
    check(abs((h["F"] - h["A"]) / 0.01 - round((h["F"] - h["A"]) / 0.01)) < 1e-2,
          "F lies a whole number of samples after A: %r" % (h["F"] - h["A"]))
    check(" Cursor outside plot area: %.5f %.5f" % beyond in out, "C beyond the samples: 1502: %r" % out)
    check(load(work, "f1.keb")["A"] == -12345.0, "C marks nothing else")


def stale(display, work):
    fixtures(work)
    r = Run(display, work, ["read ev.keb", "oapf picks.apf", "apk", "markptp", "plotpk"])
    r.window(1, 0.0, 29.99)
    r.key("I", 5, 0)
    r.key("X", 6, 0)
    r.key("Q", 8, 0)
    r.key("Q")
    r.finish()
    ids = [line[38:42] for line in open(os.path.join(work, "picks.apf")).read().split("\n") if line.strip()]
    check(len(ids) == 3 and ids[0][1] == "P" and ids[1:] == ["F   ", "PTP "],
          "APK's and MARKPTP's lines, none for keys that pick nothing: %r" % ids)


def zoom(display, work):
    fixtures(work)
    lines = ["read ev.keb", "plotpk", "report xlim", "plotpk zero savelocs",
             "getbb nlocs xloc1 xloc2 xloc3 xloc4"]
    r = Run(display, work, lines)
    r.window(1, 0.0, 29.99)
    # The second edge left of the first: the window runs forward.
    t2, _ = r.key("X", 15.0)
    t1, _ = r.key("S", 5.0)
    r.key("Q")
    # Six zooms, each into the middle half of the window before.
    full = (t1, t2)
    r.window(1, *full)
    windows = [full]
    for _ in range(6):
        lo, hi = windows[-1]
        a, _ = r.key("X", lo + 0.25 * (hi - lo))
        b, _ = r.key("X", lo + 0.75 * (hi - lo))
        windows.append((a, b))
        r.window(1, a, b)
    starts = []
    for w in (windows[5], windows[2], windows[1], windows[0]):
        r.key("O")
        r.window(1, *w)
        col = int(round(LEFT * (r.cur.size[0] - 1))) + 1
        row = r.cur.pixel(0.5, r.geometry()[0] - 0.5 * r.geometry()[1])[1]
        r.cur.keyat("L", col, row)
        starts.append(w[0] + (r.cur.viewspace(col, row)[0] - LEFT) / (RIGHT - LEFT) * (w[1] - w[0]))
    r.key("Q")
    out = r.finish()
    start = re.search(r"Start is Z +(\S+)", out)
    stop = re.search(r"Stop  is Z +(\S+)", out)
    check("XLIM option is ON" in out and start is not None and stop is not None
          and near(float(start.group(1)), t1, 2e-3) and near(float(stop.group(1)), t2, 2e-3),
          "X then S sets XLIM Z %g Z %g, in order: %r" % (t1, t2, out))
    locs = {}
    for line in out.split("\n"):
        if " = " in line and "xloc" in line:
            name, value = line.split(" = ", 1)
            locs[name.strip().split()[-1]] = value
    for n, (w, t) in enumerate(zip((windows[5], windows[2], windows[1], windows[0]), starts), 1):
        v = locs.get("xloc%d" % n, "")
        check(len(v) == 15 and near(float(v), t, 1e-4 * (1 + abs(t))),
              "O %d shows the window from %g (L at the left edge gives %r)" % (n, w[0], v))


def locs(display, work):
    fixtures(work)
    lines = ["read ev.keb sine.keb", "plotpk savelocs", "getbb nlocs xloc1 yloc1 xloc2 yloc2 xloc3 yloc3",
             "plotpk zero", "getbb nlocs xloc1 yloc1", "getbb xloc2", "getbb yloc2", "getbb xloc3", "getbb yloc3"]
    r = Run(display, work, lines)
    r.window(2, 0.0, 29.99)
    ts = [r.key("L", t, slot, frac)[0] for t, slot, frac in ((0.5, 0, 0.02), (12.0, 1, 0.5), (29.0, 1, 0.98))]
    r.key("Q")
    tz, _ = r.key("L", 3.0, 1)
    r.key("Q")
    out = r.finish()
    values = {}
    for line in out.split("\n"):
        if " = " in line:
            name, value = line.split(" = ", 1)
            values.setdefault(name.strip().split()[-1], []).append(value)
    check(values.get("nlocs") == ["3", "1"], "NLOCS 3, then 1: %r" % values.get("nlocs"))
    h = picktools.load(os.path.join(work, "ev.keb"))[0]
    for n, t in enumerate(ts, 1):
        year, doy, hour, minute, sec, ms = picktools.pick_time(h, t)
        date = datetime.date(year, 1, 1) + datetime.timedelta(days=doy - 1)
        v = values.get("xloc%d" % n, [""])[0]
        want = "%s%02d (%03d), %4d" % (date.strftime("%b").upper() + " ", date.day, doy, year)
        stamp = v[24:]
        secs = (int(stamp[0:2]) * 60 + int(stamp[3:5])) * 60 + float(stamp[6:]) if len(stamp) == 12 else -1
        wants = (hour * 60 + minute) * 60 + sec + ms / 1000.0
        check(v[:24] == want.ljust(24) and near(secs, wants, 0.0015), "XLOC%d: date and time of %g: %r (%r %r)"
              % (n, t, v, want, wants))
        y = values.get("yloc%d" % n, [""])[0]
        check(re.fullmatch(r" *-?\d\.\d{5}e[+-]\d\d", y) is not None and len(y) == 15, "YLOC%d: %r" % (n, y))
    # The first L at the top of the first slot, the last at the bottom of
    # the second: the amplitudes near the top and bottom of their ranges.
    check(float(values["yloc1"][0]) > 2.0 and float(values["yloc3"][0]) < -0.9,
          "amplitudes at the slot edges: %r" % values)
    check(values.get("xloc1", [""])[1:] and near(float(values["xloc1"][1]), tz, 1e-4)
          and len(values["xloc1"][1]) == 15, "ZERO: XLOC1 is the time in seconds: %r" % values.get("xloc1"))
    for name in ("xloc2", "yloc2", "xloc3", "yloc3"):
        check(len(values.get(name, [])) == 2 and values[name][1] == "UNDEFINED",
              "%s removed by the second command: %r" % (name.upper(), values.get(name)))


def waveform(display, work):
    fixtures(work)
    # A sine of 20 samples a period that rises through 0 between samples
    # 1 and 2: a search from the second sample would find a cycle.
    picktools.write("g.keb", [math.sin(2 * math.pi * j / 20 - 0.3) for j in range(60)],
                    ["DELTA=1", "B=0", "KSTNM=G", "KCMPNM=BHZ", "NWFID=40"])
    lines = ["read sine.keb", "write s1.keb", "ohpf cards.hpf", "oapf picks.apf", "plotpk reference 0.5",
             "write s2.keb", "plotpk", "write s3.keb", "chpf", "capf", "read g.keb", "oapf picks2.apf", "plotpk", "getbb keberror"]
    r = Run(display, work, lines)
    r.window(1, 0.0, 29.99)
    r.key("J", 8.0)
    r.key("Z", 8.0)
    r.key("Q")
    r.window(1, 0.0, 29.99)
    tp, _ = r.key("P", 2.0)
    r.key("W", 5.1)
    r.key("M", 6.1)
    r.key("H", 6.1)
    r.key("Q")
    r.window(1, 0.0, 59.0)
    r.key("W", 0.3)     # the first sample
    r.key("W", 20.3)    # the second cycle
    r.key("Q")
    out = r.finish()
    s1 = open(os.path.join(work, "s1.keb"), "rb").read()
    s2 = open(os.path.join(work, "s2.keb"), "rb").read()
    check(s1 == s2, "J and Z change no header")
    apf = [line for line in open(os.path.join(work, "picks.apf")).read().split("\n") if line.strip()]
    wf = [line for line in apf if line[38:42] == "WF  "]
    mwf = [line for line in apf if line[38:42] == "MWF "]
    check(len(wf) == 1 and len(mwf) == 1, "one WF and one MWF line: %r" % apf)
    for line in wf + mwf:
        tail = line[-46:]
        dt = [float(tail[i * 6:(i + 1) * 6]) for i in range(4)]
        check(all(near(d, q, 0.01) for d, q in zip(dt, (0.25, 0.5, 0.75, 1.0))),
              "the waveform times are T/4, T/2, 3T/4, T: %r" % line)
        check(near(float(line[60:66]) - 50.25, 5.0 if line in wf else 6.0, 0.011),
              "the pick time is the first crossing: %r" % line)
        check(near(float(tail[25:35]), 1.0, 0.01) and near(float(tail[36:46]), -1.0, 0.01),
              "the waveform extremes: %r" % line)
    h = picktools.load(os.path.join(work, "s3.keb"))[0]
    cards = open(os.path.join(work, "cards.hpf")).read().split("\n")
    card = picktools.card(dict(h, F=-12345.0))
    check(len(cards) == 3 and cards[0][:31] == card[:31] and cards[0][43:47] == "2   "
          and near(float(cards[0][47:50] or 0), 1.0, 0.011), "M: amplitude and period in the card: %r" % cards)
    check(out.count("No complete cycle found") == 1, "W on the first sample: 1909: %r" % out)
    saw = [line for line in open(os.path.join(work, "picks2.apf")).read().split("\n") if "WF  " in line]
    check(len(saw) == 1, "W further on the same trace finds a cycle: %r" % saw)
    check("keberror = FALSE" in out.replace("KEBERROR", "keberror"), "Q ends PLOTPK well: %r" % out)


def devices(display, work):
    fixtures(work, 1)
    picktools.write("far.keb", [0.0] * 10, ["DELTA=1", "B=3E9", "KSTNM=FAR", "KCMPNM=BHZ", "NWFID=30"])
    lines = ["begindevices xwindows kgf", "read f1.keb", "plot", "plot", "plotpk", "plot",
             "read f1.keb far.keb", "plotpk", "getbb numerror", "read f1.keb", "plot", "plotpk", "plot"]
    r = Run(display, work, lines)
    r.key("Q")
    r.key("Q")
    out = r.finish()
    check("ERROR 1504: Time window too long" in out and "numerror = 1504" in out, "1504: %r" % out)
    kgf = sorted(f for f in os.listdir(work) if f.endswith(".kgf"))
    check(kgf == ["f001.kgf", "f002.kgf", "f003.kgf", "f004.kgf", "f005.kgf"],
          "a KGF frame for each PLOT, none for PLOTPK, also after an error: %r" % kgf)
    frames = [open(os.path.join(work, f), "rb").read() for f in kgf[1:]]
    check(all(f == frames[0] for f in frames), "the PLOTs after PLOTPK draw as the PLOT before it")


# --- The window's pixels -----------------------------------------------------

def inkmask(picture):
    """The pixels that are not the white background, without the
    crosshair (the lines across the whole plot area through the pointer)."""
    ink = (picture < 250).any(axis=2)
    h, w = ink.shape
    cross = ink.copy()
    for col in range(w):
        if ink[:, col].sum() > 0.95 * h:
            cross[:, max(col - 1, 0):col + 2] = False
    for row in range(h):
        if ink[row, :].sum() > 0.95 * w:
            cross[max(row - 1, 0):row + 2, :] = False
    return cross


def slotbox(r, slot, margin=4):
    """Rows and columns inside slot's frame, margin pixels in from it."""
    top, height = r.geometry()
    w, _ = r.cur.size
    _, row0 = r.cur.pixel(0, top - slot * height)
    _, row1 = r.cur.pixel(0, top - (slot + 1) * height)
    col0, col1 = int(round(LEFT * (w - 1))), int(round(RIGHT * (w - 1)))
    return row0 + margin, row1 - margin, col0 + margin, col1 - margin


def drawnslots(r, picture):
    """The slots whose inside holds ink in most of its columns: a trace
    drawn across them (an identification alone covers a third at most)."""
    ink = inkmask(picture)
    out = []
    for slot in range(r.per):
        r0, r1, c0, c1 = slotbox(r, slot)
        if ink[r0:r1, c0:c1].any(axis=0).mean() > 0.6:
            out.append(slot)
    return out


def redraws(display, work):
    fixtures(work, 4)
    # Four files two a frame: N, B; then two files in one frame: X X and O.
    r = Run(display, work, ["read f1.keb f2.keb f3.keb f4.keb", "plotpk perplot 2", "read f1.keb f2.keb", "plotpk"])
    r.window(2, 0.0, 49.0)
    seen = [("first frame", drawnslots(r, r.cur.picture()))]
    for k, what in (("N", "after N"), ("B", "after B")):
        r.key(k, 10, 0)
        seen.append((what, drawnslots(r, r.cur.picture())))
    r.key("Q")
    r.window(2, 0.0, 49.0)
    seen.append(("two files, first frame", drawnslots(r, r.cur.picture())))
    a, _ = r.key("X", 10, 0)
    b, _ = r.key("X", 30, 1)
    r.window(2, a, b)
    seen.append(("after an X zoom", drawnslots(r, r.cur.picture())))
    r.key("O", 20, 0)
    r.window(2, 0.0, 49.0)
    seen.append(("after O", drawnslots(r, r.cur.picture())))
    r.key("Q")
    r.finish()
    for what, slots in seen:
        check(slots == [0, 1], "%s: both traces of the frame drawn: slots %r" % (what, slots))


def closed(display, work):
    fixtures(work, 2)
    r = Run(display, work, ["read f1.keb f2.keb", "plotpk", "message 'the next command'", "begindevices xwindows",
                            "plotpk", "message 'after the second'"])
    r.cur.picture()
    subprocess.run(["xdotool", "windowclose", str(r.cur.toplevel())], check=True,
                   env={"DISPLAY": display, "PATH": "/usr/bin:/bin"})
    r.cur.forget()
    r.cur.picture()
    r.cur.askclose()
    out = r.finish()
    check(out.count(" WARNING: X11 window closed; device ended") == 2, "2208 at each closing: %r" % out)
    check("the next command" in out and "after the second" in out, "the next commands run: %r" % out)
    check(r.proc.returncode == 0, "the program ends by QUIT: %r" % r.proc.returncode)


def far(display, work):
    # name, B, DELTA, NPTS, the XLIM offsets from B (None: none), the
    # sample of each file's spike.
    scenes = [("B 1e9", 1e9, 0.01, 101, None, (23, 41)),
              ("200 Hz day's end, a window between samples", 86390.0, 0.005, 2000, (1.0025, 1.0475), (203, 205))]
    for name, b, delta, n, win, spikes in scenes:
        sub = os.path.join(work, "b%d" % int(b))
        os.mkdir(sub)
        for i, k in enumerate(spikes):
            y = [0.0] * n
            y[k] = 1.0
            picktools.write(os.path.join(sub, "s%d.keb" % i), y,
                            ["DELTA=%r" % delta, "B=%r" % b, "KSTNM=S%d" % i, "KCMPNM=BHZ", "NWFID=%d" % (50 + i)])
        lines = ["read s0.keb s1.keb", "oapf picks.apf"] + (["xlim b %r b %r" % win] if win else []) + ["plotpk"]
        r = Run(display, sub, lines)
        f32 = lambda v: float(picktools.f32(v))  # noqa: E731
        lo, hi = (f32(b), f32(b) + (n - 1) * f32(delta)) if win is None else (f32(b) + win[0], f32(b) + win[1])
        r.window(2, lo, hi)
        ink = inkmask(r.cur.picture())
        w, _ = r.cur.size
        for slot, k in enumerate(spikes):
            t = f32(b) + k * f32(delta)
            want = (LEFT + (RIGHT - LEFT) * (t - lo) / (hi - lo)) * (w - 1)
            # Clear of the tick marks along the slot's top edge, the
            # spike's two sides meet the first row with ink about the peak.
            r0, r1, c0, c1 = slotbox(r, slot, 12)
            # The left part of the slot: the identification is on the right.
            c1 = c0 + int(0.55 * (c1 - c0))
            rows = [row for row in range(r0, r1) if ink[row, c0:c1].any()]
            cols = [c0 + c for c in range(c1 - c0) if ink[rows[0], c0 + c]] if rows else []
            got = sum(cols) / len(cols) if cols else None
            check(got is not None and abs(got - want) <= 1.0,
                  "%s: the spike of sample %d (t = %.4f) at column %.1f: %r" % (name, k, t, want, got))
        # P at each spike and S four samples after it: the pick file keeps
        # each time to a tenth of a sample.
        picked = []
        for slot, k in enumerate(spikes):
            for key, offset in (("P", 0), ("S", 4)):
                t, _ = r.key(key, f32(b) + (k + offset) * f32(delta), slot)
                picked.append(t)
        r.key("Q")
        r.cur.close()
        r.finish()
        apf = [x for x in open(os.path.join(sub, "picks.apf")).read().split("\n") if x.strip()]
        times = [float(x[52:].split()[0]) for x in apf]
        check(len(times) == len(picked) and all(abs(a - p) <= 0.1 * delta for a, p in zip(times, picked)),
              "%s: the pick lines' times %r, picked at %r" % (name, [x[52:].split()[0] for x in apf], picked))


def main():
    server, display = start_xvfb("1024x768x24")
    work = tempfile.mkdtemp()
    try:
        {"frames": frames, "picks": picks, "markall": markall, "cpick": cpick, "zoom": zoom, "locs": locs,
         "waveform": waveform, "devices": devices, "stale": stale, "redraws": redraws, "closed": closed,
         "far": far}[CASE](display, work)
    finally:
        server.kill()
        server.wait()
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
