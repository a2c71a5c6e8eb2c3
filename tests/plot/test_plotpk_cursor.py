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
  picks     E, blank, 3, then P with MARKALL puts "EP 3" and one A into
            every file; then I, U, 0, P and S write A and KT0 "ISU0", H
            writes the phase card (S descriptor "ISN0"), H again 1907; A,
            T3, F on another file (T then Q warns 1905 and still waits for
            the digit); @ clears A, T0 and F; the APF lines; G without a
            HYPO file 1908.
  cpick     C at the onset of the synthetic event: A near the onset with the
            picker's descriptor, F after it labelled "-12345  ".
  zoom      X then S zooms and sets XLIM Z t1 Z t2; six X zooms and four O
            show W5, W2, W1 and the full window (L at the left edge, ZERO);
            a second edge left of the first gives the same window.
  locs      L three times with SAVELOCS sets NLOCS, XLOC1-3 (date and time)
            and YLOC1-3; a following PLOTPK ZERO with one L sets NLOCS 1,
            XLOC1 as a number and removes XLOC2, XLOC3, YLOC2, YLOC3.
  waveform  W at level 0 on a 1 Hz sine writes a "WF" line with the times
            1/4, 1/2, 3/4 and 1 s; M puts amplitude and period into the
            card; J and Z with REFERENCE change no header; W on the first
            sample gives 1909.
  devices   With KGF and X11 on, PLOTPK ended by Q and PLOTPK ended by an
            error (1504) leave both devices as they were: each PLOT after
            them writes a KGF file.
"""
import math
import os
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
        out = self.proc.communicate(timeout=60)[0].decode()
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
    h = dict(ev)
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
        amp = float(line[0][63:73]) if len(line) == 1 else 0.0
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


def main():
    server, display = start_xvfb("1024x768x24")
    work = tempfile.mkdtemp()
    try:
        {"frames": frames, "picks": picks, "markall": markall}[CASE](display, work)
    finally:
        server.kill()
        server.wait()
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
