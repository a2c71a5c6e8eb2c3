#!/usr/bin/env python3
"""IMAGE and SPECTROGRAM with the X11 and the KGF device on together
(BEGINDEVICES XWINDOWS KGF), on a private Xvfb, with the graphics window at
its default size, whose shape is not the KGF page's.

    test_image_devices.py KEB KEBAUX

- Each device gets the picture it gets alone: the KGF frame of the two
  devices draws what the KGF device alone draws (the same lines in the same
  styles and colours, texts and images pixel for pixel; rendered by kgftops
  and Ghostscript at 50 dpi, within 100 pixels), and the window shows what
  it shows with the X11 device alone (read back with xwd).
- The same after an image drawn on the X11 device alone.
- No error is reported (before, both commands drew nothing and reported
  error 2, the image colour table not loadable into a KGF file).
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

KEB, AUX = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "graphics"))
sys.path.insert(0, os.path.join(HERE, "..", "sessions"))
sys.path.insert(0, HERE)
import kebfixture  # noqa: E402
import kgfframe  # noqa: E402
from termtest import check, failures, start_xvfb  # noqa: E402


def rendered(path):
    """A KGF frame as kgftops and Ghostscript draw it at 50 dpi: rows of
    RGB pixels (a PPM read with NumPy)."""
    import numpy as np
    ps = path + ".ps"
    subprocess.run([os.path.join(os.path.dirname(KEB), "kgftops"), path, ps], check=True,
                   env=dict(os.environ, KEBAUX=AUX), capture_output=True)
    ppm = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r50", "-o", "-", ps],
                         check=True, capture_output=True).stdout
    # The header: P6, width, height and the largest value, comments apart.
    fields, at = [], 0
    while len(fields) < 4:
        end = ppm.index(b"\n", at)
        line = ppm[at:end].split(b"#", 1)[0]
        fields += line.split()
        at = end + 1
    w, h = int(fields[1]), int(fields[2])
    return np.frombuffer(ppm[at:at + w * h * 3], np.uint8).reshape(h, w, 3)


def picture(path):
    """What a KGF frame draws: its polylines with their line styles and
    with their colours, its hardware texts, and its images with their
    places and pixels."""
    styled, texts = kgfframe.records(path)
    coloured, _ = kgfframe.records(path, -4)
    images = kgfframe.images(path)
    places = [img[:4] for img in images]
    pixels = [(w, h, bytes(p)) for w, h, _, _, p in images]
    return styled, coloured, texts, places, pixels


def apart(a, b):
    """Pixels that differ between two renderings of one shape."""
    return int((a != b).any(axis=2).sum()) if a.shape == b.shape else a.size


class Session:
    """The program reading lines from a pipe; each line is answered when
    the next prompt comes."""

    def __init__(self, work, env):
        self.proc = subprocess.Popen([KEB], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, cwd=work, env=env)
        self.out = b""
        self.wait(1)

    def wait(self, prompts):
        end = time.time() + 120
        fd = self.proc.stdout.fileno()
        while self.out.count(b"KEB> ") < prompts and time.time() < end:
            ready, _, _ = select.select([fd], [], [], 0.2)
            if ready:
                chunk = os.read(fd, 65536)
                if not chunk:
                    break
                self.out += chunk

    def run(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()
        self.wait(self.out.count(b"KEB> ") + 1)

    def close(self):
        self.proc.stdin.write(b"quit\n")
        self.proc.stdin.close()
        self.out += self.proc.stdout.read()
        self.proc.wait(timeout=60)
        return self.out.decode("latin-1")


def plotwindow(display):
    """The id of the program's plotting area: of the program's windows (a
    top-level window holding a title bar and the plotting area), the
    largest but the top-level one."""
    tree = subprocess.run(["xwininfo", "-display", display, "-root", "-tree"], capture_output=True,
                          text=True).stdout
    found = []
    for line in tree.splitlines():
        words = line.split()
        size = next((w for w in words if "x" in w and "+" in w and w[0].isdigit()), None)
        if words and words[0].startswith("0x") and size:
            w, h = size.split("+")[0].split("x")
            found.append((int(w) * int(h), words[0]))
    found.sort()
    return found[-2][1] if len(found) >= 2 else None


def shot(display):
    """The plotting area's pixels (xwd, then xwdtopnm), taken again until
    two readings agree, so that the server has drawn all it was sent."""
    wid = plotwindow(display)
    if wid is None:
        return None
    last = None
    for _ in range(50):
        xwd = subprocess.run(["xwd", "-display", display, "-id", wid, "-silent"], capture_output=True).stdout
        pnm = subprocess.run(["xwdtopnm"], input=xwd, capture_output=True).stdout
        if pnm and pnm == last:
            return pnm
        last = pnm
    return last


def main():
    work = tempfile.mkdtemp()
    server = None
    try:
        z = ",".join("%g" % ((i % 11) * (i // 11) - 12.5) for i in range(55))
        kebfixture.write(os.path.join(work, "g.keb"),
                         ["KSTNM=ABC", "KCMPNM=BHZ", "NWFID=1", "IFTYPE=51", "NXSIZE=11", "NYSIZE=5",
                          "XMINIMUM=0", "XMAXIMUM=10", "YMINIMUM=0", "YMAXIMUM=4", "DATA=" + z])
        # 700 samples: few enough that the window device's decimated
        # plotting (QDP) leaves the curve above the spectrogram whole.
        subprocess.run([sys.executable, os.path.join(HERE, "spgcheck.py"), "make", os.path.join(work, "s.keb"),
                        "700", "0.01", "0.3", "KSTNM=ABC", "KCMPNM=BHZ", "NWFID=2"], check=True)
        commands = {"image": "read g.keb\nimage", "spectrogram": "read s.keb\nspectrogram"}

        # The KGF device alone.
        alone = os.path.join(work, "alone")
        os.mkdir(alone)
        for f in ("g.keb", "s.keb"):
            shutil.copy(os.path.join(work, f), alone)
        env = dict(os.environ, KEBAUX=AUX, KEBGRAPHICSDEVICE="kgf")
        env.pop("DISPLAY", None)
        s = Session(alone, env)
        for line in ("begindevices kgf", commands["image"], commands["spectrogram"]):
            for part in line.split("\n"):
                s.run(part)
        out = s.close()
        check("ERROR" not in out, "the KGF device alone draws without error: %r" % out[-300:])
        reference = {what: (picture(os.path.join(alone, f)), rendered(os.path.join(alone, f)))
                     for what, f in (("image", "f001.kgf"), ("spectrogram", "f002.kgf"))}

        server, display = start_xvfb("1024x768x24")
        env = dict(os.environ, KEBAUX=AUX, DISPLAY=display, KEBGRAPHICSDEVICE="kgf")
        s = Session(work, env)

        def draw(what):
            for part in commands[what].split("\n"):
                s.run(part)
            return shot(display)

        s.run("begindevices xwindows")
        window = {what: draw(what) for what in ("image", "spectrogram")}
        check(all(window.values()), "the window read back after each X11-alone picture")
        s.run("begindevices xwindows kgf")
        both = {what: draw(what) for what in ("image", "spectrogram")}
        s.run("begindevices xwindows")
        draw("image")
        s.run("begindevices xwindows kgf")
        after = draw("image")
        out = s.close()
        check("ERROR" not in out, "no error with both devices on: %r" % out[-400:])
        frames = sorted(f for f in os.listdir(work) if f.endswith(".kgf"))
        check(frames == ["f001.kgf", "f002.kgf", "f003.kgf"], "three KGF frames: %r" % frames)
        if len(frames) == 3:
            for frame, what, when in (("f001.kgf", "image", "IMAGE"), ("f002.kgf", "spectrogram", "SPECTROGRAM"),
                                      ("f003.kgf", "image", "IMAGE after an X11-only image")):
                got = picture(os.path.join(work, frame))
                check(got == reference[what][0], "%s: the KGF frame of two devices draws the KGF-alone frame" % when)
                off = apart(rendered(os.path.join(work, frame)), reference[what][1])
                check(off <= 100, "%s: rendered, the two frames are %d pixels apart" % (when, off))
        for what in ("image", "spectrogram"):
            check(both[what] is not None and both[what] == window[what],
                  "%s: the window of two devices shows the X11-alone picture" % what.upper())
        check(after is not None and after == window["image"],
              "IMAGE after an X11-only image: the window shows the X11-alone picture")
    finally:
        if server is not None:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)
    if not failures:
        print("all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
