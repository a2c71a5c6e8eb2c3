#!/usr/bin/env python3
"""CODA INTERACTIVE, the keys typed with xdotool on a private Xvfb.

    test_coda_interactive.py KEB KEBAUX CASE

One band, one run per case:
  picks      A and F in the plot pick a window in the first review, Q ends
             it, Q the second;
  qfirst     Q ends the first review at once, A, F and Q pick the window
             in the second (the review of the refitted bands);
  nodisplay  no X display: the command fails with 203 and prints no table.
  scaled     the trace scaled by 1e-6 (data in physical units, every
             envelope value below 0): the first review draws the envelope
             inside its frame, not an empty frame.
After a pick the band is "P" with the picked window, and its amplitude is
the amplitude-only scan over that window, reproduced here in NumPy from the
envelope file and the picked times the command printed (steps of 0.02 from
a0 - 10, added in single precision; the first smallest misfit kept).
"""
import os
import re
import select
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.dont_write_bytecode = True  # nothing written into the source tree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "graphics"))
sys.path.insert(0, HERE)
import codafixture as cf  # noqa: E402
from termtest import check, failures, start_xvfb  # noqa: E402

KEB, AUX = sys.argv[1], sys.argv[2]
KEYS = {"b0": -0.002, "gamma": 1.0, "vel0": 20, "min_length": 50, "max_residual": 0.5, "minimum_snr": -10,
        "moment_correction": 18}


def plot_window(display):
    """The plot area of KEB's window: the larger child of its base window."""
    end = time.time() + 60
    while time.time() < end:
        tree = subprocess.run(["xwininfo", "-display", display, "-root", "-tree"], capture_output=True,
                              text=True).stdout
        kids = re.findall(r"^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)[+-]", tree, re.M)
        if len(kids) >= 3:
            wid, w, h = max(kids[1:], key=lambda k: int(k[1]) * int(k[2]))
            return wid, int(w), int(h)
        time.sleep(0.1)
    raise RuntimeError("no KEB window")


def waiting(display, window):
    """Whether the program waits for a key in the window (it selects key
    presses only then)."""
    out = subprocess.run(["xwininfo", "-display", display, "-id", window, "-events"], capture_output=True,
                         text=True).stdout
    return "KeyPress" in out.split("Someone wants these events:")[-1].split("Do not propagate")[0]


def await_keys(display, window, timeout=60.0):
    """Polls until the program waits for a key in the window, or the
    deadline passes: whether it waits."""
    end = time.time() + timeout
    while not waiting(display, window):
        if time.time() >= end:
            return False
        time.sleep(0.05)
    return True


def key(display, window, x, y, k, timeout=60.0):
    await_keys(display, window, timeout)
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "key", k],
                   env=dict(os.environ, DISPLAY=display), check=True)


def readerr(proc, token, buffer, timeout=60.0):
    end = time.time() + timeout
    while token not in buffer[0] and time.time() < end:
        r, _, _ = select.select([proc.stderr], [], [], 0.2)
        if r:
            chunk = os.read(proc.stderr.fileno(), 4096)
            if not chunk:
                break
            buffer[0] += chunk.decode()
    return token in buffer[0]


def scan(env, model, start, length, step=np.float32(0.02)):
    s, n = int(start), int(length)
    h = n // 2
    a0 = np.float32(np.float32(env[s + h]) - model[h])
    first, last = a0 - np.float32(500) * step, a0 + np.float32(500) * step
    a, best, kept, residual = first, 1e20, first, 0.0
    e = env[s:s + n].astype(np.float64)
    m = model[:n].astype(np.float64)
    while a < last:
        r = np.sqrt(np.sum((m + np.float64(a) - e) ** 2))
        if r < best:
            best, kept, residual = r, a, r / n
        a = np.float32(a + step)
    return float(kept), residual


def main():
    case = sys.argv[3]
    if case == "nodisplay":
        nodisplay()
    elif case == "scaled":
        scaled()
    else:
        session(case)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    sys.exit(1 if failures else 0)


def fixture(work, scale=np.float32(1)):
    cf.write_trace(os.path.join(work, "z.keb"), cf.synthetic(5, 8000, 0.05) * scale, 0.05, 100.0)
    cf.parameter_file(os.path.join(work, "test.input"), [(1, 2, KEYS)])


def start_review(work, display):
    """KEB started on the fixture with CODA INTERACTIVE: the process and
    its plot window (id, width, height)."""
    env = dict(os.environ, KEBAUX=AUX, DISPLAY=display, KEBGRAPHICSDEVICE="xwindows")
    proc = subprocess.Popen([KEB], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            cwd=work, env=env)
    proc.stdin.write(b"read z.keb\ncoda interactive\n")
    proc.stdin.flush()
    return proc, plot_window(display)


def nodisplay():
    with tempfile.TemporaryDirectory() as work:
        fixture(work)
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(KEBAUX=AUX, KEBGRAPHICSDEVICE="xwindows")
        run = subprocess.run([KEB], input="read z.keb\ncoda interactive\nlh npts\nquit\n", capture_output=True,
                             text=True, cwd=work, env=env, timeout=300)
        out = run.stdout
        check("ERROR  203: Cannot open graphics display" in out, "the command fails with 203: %r" % out[-400:])
        check("Stat   Freq" not in out and not os.path.exists(os.path.join(work, "coda.out")),
              "no table is printed or written: %r" % out[-400:])
        check(re.search(r"npts = 8000$", out, re.M) is not None, "the trace stays in memory: %r" % out[-400:])


def screenshot(display, window):
    """The window's pixels: rows of (r, g, b) tuples."""
    xwd = subprocess.run(["xwd", "-display", display, "-id", window, "-silent"], capture_output=True,
                         check=True).stdout
    return parse_ppm(subprocess.run(["xwdtopnm"], input=xwd, capture_output=True, check=True).stdout)


def parse_ppm(ppm):
    fields, pos = [], 0
    while len(fields) < 4:  # P6, width, height, maximum, each after blanks
        while ppm[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[pos:end])
        pos = end
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    step = 3 if int(fields[3]) < 256 else 6
    pixels = ppm[pos:]
    return [[tuple(pixels[(r * width + c) * step:(r * width + c) * step + step:step // 3])
             for c in range(width)] for r in range(height)]


def drawn_inside_frame(image):
    """The share of the frame's inner columns that hold a pixel of the
    frame's colour, away from the frame's ticks and from the cursor's
    cross hair, which spans the whole window. The frame's sides are the
    rows and columns with that colour over more than half the window but
    not all of it (the cross hair, drawn inverted, breaks the lines)."""
    height, width = len(image), len(image[0])
    counts = {}
    for row in image:
        for p in row:
            counts[p] = counts.get(p, 0) + 1
    background = max(counts, key=counts.get)
    # The frame's colour: the most common colour besides the background.
    ink = max((p for p in counts if p != background), key=counts.get)
    rows = [r for r in range(height) if 0.5 * width < image[r].count(ink) < 0.95 * width]
    cols = [c for c in range(width) if 0.5 * height < sum(image[r][c] == ink for r in range(height)) < 0.95 * height]
    if len(rows) < 2 or len(cols) < 2:
        return 0.0
    top, bottom, left, right = min(rows) + 12, max(rows) - 12, min(cols) + 12, max(cols) - 12
    inner = [[image[r][c] == ink for c in range(left, right)] for r in range(top, bottom)]
    # Leave out the cross hair: rows and columns of the colour throughout.
    full_rows = {i for i, row in enumerate(inner) if sum(row) > 0.9 * len(row)}
    full_cols = {j for j in range(right - left) if sum(inner[i][j] for i in range(len(inner))) > 0.9 * len(inner)}
    used = [j for j in range(right - left) if j not in full_cols and
            any(inner[i][j] for i in range(len(inner)) if i not in full_rows)]
    return len(used) / float(right - left)


def scaled():
    """The first review of a trace in physical units shows its envelope."""
    server, display = start_xvfb("1024x768x24")
    try:
        with tempfile.TemporaryDirectory() as work:
            fixture(work, np.float32(1e-6))
            proc, (window, _, _) = start_review(work, display)
            check(await_keys(display, window), "the review waits for a key")
            share = drawn_inside_frame(screenshot(display, window))
            # The envelope runs across the whole window of the review.
            check(share > 0.5, "the envelope is drawn across the frame: %.0f %% of its columns" % (100 * share))
            proc.kill()
            proc.communicate()
    finally:
        server.terminate()
        server.wait()


def temporaries(work):
    """The temporaries the program is writing beside their files."""
    return sorted(n for n in os.listdir(work) if n.startswith(".keb-"))


def pick(display, window, width, height, proc, err):
    """A at 35 % and F at 70 % of the plot's width, each once its message
    has come."""
    y = int(0.55 * (height - 1))
    key(display, window, int(0.35 * (width - 1)), y, "a")
    check(readerr(proc, "Window Begin", err), "A prints the window start: %r" % err[0])
    key(display, window, int(0.7 * (width - 1)), y, "f")
    check(readerr(proc, "Window End", err), "F prints the window end: %r" % err[0])


def session(case):
    server, display = start_xvfb("1024x768x24")
    try:
        with tempfile.TemporaryDirectory() as work:
            fixture(work)
            fitfile = os.path.join(work, "coda.GFfit-1.00_2.00")
            proc, (window, width, height) = start_review(work, display)
            err = [""]
            if case == "qfirst":
                # The automatic fit's trace is written before the first
                # review and again, by the refit, after it, each time into
                # a fresh temporary beside its name (it goes in place with
                # the results): once the refit's has come, the program's
                # next wait for a key is the second review's.
                written = temporaries(work)
                key(display, window, 10, 10, "q")
                end = time.time() + 60
                while temporaries(work) == written and time.time() < end:
                    readerr(proc, "\0", err, 0.05)
                check(temporaries(work) != written, "Q ends the first review")
            pick(display, window, width, height, proc, err)
            # Q ends the review (in case picks the first one, then the
            # second, which shows the refitted band): Q while the program
            # waits, until the table comes.
            out = ""
            end = time.time() + 60
            while "Stat   Freq" not in out and time.time() < end:
                if waiting(display, window):
                    key(display, window, 10, 10, "q")
                r, _, _ = select.select([proc.stdout], [], [], 0.2)
                if r:
                    out += os.read(proc.stdout.fileno(), 4096).decode()
            more, rest = proc.communicate(b"quit\n", timeout=300)
            err[0] += rest.decode()
            out += more.decode()

            begin = float(re.search(r"Window Begin = (\S+) ", err[0]).group(1))
            end = float(re.search(r"Window End = (\S+) ", err[0]).group(1))
            length = int(np.float32(end) - np.float32(begin))
            row = re.search(r"^ P     1\.50     (\S+)     (\S+)    (\S+?)[* ]    +(\d+) ", out, re.M)
            check(row is not None, "the band is P (picked): %s" % out)
            if row is None:
                return
            check(int(row.group(4)) == length, "window length %s, picked %d" % (row.group(4), length))

            _, envelope, _ = cf.read_trace(os.path.join(work, "coda.env_1.00-2.00"))
            t = np.float32(20.0) + np.arange(1, 4981, dtype=np.float32)
            model = (np.float32(1.0) - np.float32(1.0) * np.log10(t) + np.float32(-0.002) * t).astype(np.float32)
            amplitude, residual = scan(envelope, model, begin, length)
            fh, fit, _ = cf.read_trace(fitfile)
            # The trace begins at B = 0: the envelope sample the picked
            # window starts at, which the scan fits from, lies at int(begin).
            check(abs(fh["B"] - int(begin)) < 1e-3,
                  "the fit trace starts at the window's first envelope sample: %g, picked %g" % (fh["B"], begin))
            got = float(np.mean(fit - model[:fh["NPTS"]]))
            check(abs(got - amplitude) < 1e-4, "scan amplitude %.6f, NumPy %.6f" % (got, amplitude))
            # The table's rounding of the same numbers.
            check(abs(float(row.group(1)) - amplitude) <= 0.005 + 1e-6,
                  "CodaAmp %s, NumPy %.4f" % (row.group(1), amplitude))
            check(abs(float(row.group(3)) - residual) <= 5e-6 + 1e-7,
                  "residual %s, NumPy %.7f" % (row.group(3), residual))
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
