#!/usr/bin/env python3
"""Frequency-amplitude-phase files through the response dispatcher against
SciPy's natural CubicSpline of amplitude and of phase (degrees times
0.01745329252): below the table the first interval's cubic goes on (a
negative amplitude becomes 0), above it the last values hold; one triplet
gives its value everywhere; frequencies that go back are refused with 2118."""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from scipy.interpolate import CubicSpline


class Driver:
    """The test program: one instrument description per line in, the
    error number and the response as raw doubles out."""
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def __call__(self, name, sub, nfreq, df):
        self.p.stdin.write(f"{name} {sub} {nfreq} {df!r} 0 0 0 0 0 0\n".encode())
        self.p.stdin.flush()
        while True:
            head = self.p.stdout.readline().split()
            if head and head[0] == b"OK":
                break
        n = int(head[2])
        data = np.frombuffer(self.p.stdout.read(16 * n), "<f8")
        return int(head[1]), data[:n] + 1j * data[n:]


drv = Driver(sys.argv[1])
tmp = tempfile.mkdtemp()
failures = 0


def write(name, rows, count=None, title="measured table"):
    path = os.path.join(tmp, name)
    with open(path, "w") as f:
        f.write("# a comment\n#another\n%s\n%d\n" % (title, len(rows) if count is None else count))
        for r in rows:
            f.write(" ".join(repr(v) for v in r) + "\n")
    return path


def expect(freq, amp, phase, grid):
    if len(freq) == 1:
        a, p = np.full(grid.size, amp[0]), np.full(grid.size, phase[0])
    else:
        a = CubicSpline(freq, amp, bc_type="natural")(np.minimum(grid, freq[-1]))
        p = CubicSpline(freq, phase, bc_type="natural")(np.minimum(grid, freq[-1]))
    a = np.maximum(a, 0.0)
    return a * np.exp(1j * p * 0.01745329252)


def check(label, ok):
    global failures
    print(label, "ok" if ok else "FAILED")
    failures += 0 if ok else 1


rng = np.random.default_rng(3)
freq = np.array([0.05, 0.2, 0.5, 1.1, 2.0, 3.3, 5.0, 7.5])
amp = np.array([0.02, 0.9, 1.6, 2.1, 1.9, 1.2, 0.7, 0.3])   # falls below 0 when extended to 0 Hz
phase = np.array([170.0, 120.0, 80.0, 30.0, -10.0, -60.0, -120.0, -170.0])
nfreq, df = 1025, 0.01                                      # grid to 10.24 Hz, past the table
grid = np.arange(nfreq) * df
cases = [("table", freq, amp, phase), ("one triplet", [1.0], [2.5], [45.0]),
         ("random", np.sort(rng.uniform(0, 12, 30)), rng.uniform(0, 3, 30), rng.uniform(-180, 180, 30))]
for label, fr, am, ph in cases:
    path = write(label.replace(" ", "_"), list(zip(fr, am, ph)))
    nerr, h = drv("FAPFILE", path, nfreq=nfreq, df=df)
    want = expect(np.asarray(fr), np.asarray(am), np.asarray(ph), grid)
    check(label, nerr == 0 and np.max(np.abs(h - want)) <= 1e-9 * max(1.0, np.max(np.abs(want))))
check("negative amplitude clipped at 0 Hz", abs(drv("FAPFILE", write("t2", list(zip(freq, amp, phase))),
                                                    nfreq=3, df=0.01)[1][0]) == 0.0)

path = write("quarter", [(0.0, 2.0, 90.0), (1.0, 2.0, 90.0), (2.0, 2.0, 90.0)])
nerr, h = drv("FAPFILE", path, nfreq=3, df=1.0)
check("90 degrees", nerr == 0 and np.allclose(h.imag, 2.0) and np.max(np.abs(h.real)) < 1e-9)

path = write("back", [(0.0, 1.0, 0.0), (2.0, 1.0, 0.0), (1.0, 1.0, 0.0)])
nerr, h = drv("FAPFILE", path, nfreq=3, df=1.0)
check("frequencies going back refused", nerr == 2118)
drv.p.stdin.close()
drv.p.wait()
shutil.rmtree(tmp)
sys.exit(1 if failures else 0)
