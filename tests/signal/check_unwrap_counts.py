#!/usr/bin/python3
"""UNWRAP of raw counts through the program, against NumPy's phase of a
double-precision transform. The continuous phase is that of the transform
zero-padded to 4096 points a frequency sample (the finest step the
integration takes), each step over which it turns by more than pi/4
followed in halves, the spectrum summed directly. Up to the first finest
step that turns by pi or more (or passes a zero closer than rounding can
tell the side of) the program's phase must equal it at every frequency
sample (one constant turn of 2 pi aside: a zero frequency of no power or
of phase +pi or -pi starts either way), on a 2 pi branch of the principal
value, with the amplitudes of that transform times DELTA. From there on
the finest step cannot follow the phase: the program may refuse (1610
with the frequency samples done, the file as it was), and nowhere
before. Records: a table of the raw-count kinds that were once refused
(noise on 1e3, 1e6 and 8e6 counts, a Gaussian pulse, a Ricker wavelet on
an offset of 2e6, a sine of 8e6 at DELTA 1/3, and some after RMEAN) and
records drawn from a fixed seed. Argument: the sigdriver program (the
program beside it is run)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # imports write nothing into the source tree
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "sessions"))
import kebfixture  # noqa: E402

KEB = os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), "keb")
AUX = os.environ.get("KEBAUX", os.path.join(HERE, "..", "..", "kebaux"))


def ricker(n, centre, width):
    u = (np.arange(n) - centre) / width
    return (1 - 2 * u * u) * np.exp(-u * u)


def gauss(n, centre, width):
    return np.exp(-0.5 * ((np.arange(n) - centre) / width) ** 2)


rng = np.random.default_rng(146)
noise = lambda n, s: s * rng.standard_normal(n)  # noqa: E731
# name, samples, DELTA, RMEAN first
CASES = [
    ("noise1e3", 1e3 + noise(400, 1.0), 0.01, False),
    ("noise1e6", 1e6 + noise(400, 1e3), 0.01, False),
    ("noise8e6", 8e6 + noise(500, 8e3), 0.01, False),
    ("pulse", 1e6 * gauss(400, 150, 3.0) + noise(400, 1.0), 0.01, False),
    ("ricker2e6", 2e6 + 1e5 * ricker(400, 180, 8.0) + noise(400, 1.0), 0.01, False),
    ("sine8e6", 8e6 * np.sin(2 * np.pi * 0.11 * np.arange(333)) + noise(333, 1.0), 1 / 3, False),
    ("noise8e6_rmean", 8e6 + noise(500, 8e3), 0.01, True),
    ("pulse_rmean", 1e6 * gauss(400, 150, 3.0) + noise(400, 1.0), 0.01, True),
    ("ricker2e6_rmean", 2e6 + 1e5 * ricker(400, 180, 8.0) + noise(400, 1.0), 0.01, True),
]
# Raw counts drawn at random: an offset, a signal and a count or so of noise.
for i in range(5):
    n = int(rng.choice([200, 333, 500]))
    t = np.arange(n)
    amp = float(rng.choice([1e3, 1e5, 1e6, 8e6]))
    offset = float(rng.choice([0.0, amp, 2e6]))
    kind = ["noise", "pulse", "ricker", "sine"][int(rng.integers(4))]
    signal = {"noise": lambda: noise(n, amp * 1e-3),
              "pulse": lambda: amp * gauss(n, rng.uniform(0.2, 0.8) * n, rng.uniform(1.0, 8.0)),
              "ricker": lambda: 0.05 * amp * ricker(n, rng.uniform(0.2, 0.8) * n, rng.uniform(3.0, 15.0)),
              "sine": lambda: amp * np.sin(2 * np.pi * rng.uniform(0.01, 0.45) * t + rng.uniform(0, 6))}[kind]()
    CASES.append(("drawn%d_%s" % (i, kind), offset + signal + noise(n, 1.0), 0.01, bool(rng.integers(2))))


def load(path):
    data = open(path, "rb").read()
    h = kebfixture.unpack(data)
    n = h["NPTS"]
    return h, [np.frombuffer(data[632 + 4 * n * c:632 + 4 * n * (c + 1)], ">f4").astype(np.float64)
               for c in range((len(data) - 632) // (4 * n))]


def reference(x, nfft):
    """The continuous phase at the frequency samples, and the frequency
    samples up to which the finest step can follow it. The transform is
    taken at 4096 points a frequency sample (the finest step); a step over
    which the phase turns by more than pi/4 is followed by halving it,
    the spectrum there summed directly, until each piece turns by less.
    Where a finest step turns by pi or more, or the spectrum comes closer
    to zero than 1e-12 of the sum of the samples' magnitudes (rounding
    could put it on either side), the phase from there on is not one the
    finest step can follow."""
    r = 4096
    z = np.fft.rfft(x, nfft * r)[:(nfft // 2) * r + 1]
    j = np.arange(len(x))
    floor = 1e-12 * np.sum(np.abs(x))
    # A zero frequency within the rounding of the single-precision sum (a
    # mean removed) has no phase to start from: the phase starts at the
    # next frequency sample.
    start = r if abs(z[0]) <= np.finfo(np.float32).eps * np.sum(np.abs(x)) else 0
    turns = np.zeros(len(z) - 1)
    turns[start:] = np.angle(z[start + 1:] / z[start:-1])
    spectrum = lambda f: np.sum(x * np.exp(-2j * np.pi * f * j / (nfft * r)))  # noqa: E731

    def turn(f0, x0, f1, x1, depth):
        d = np.angle(x1 / x0)
        if abs(d) <= np.pi / 4 or depth > 50:
            return d, min(abs(x0), abs(x1))
        fm = 0.5 * (f0 + f1)
        xm = spectrum(fm)
        a, na = turn(f0, x0, fm, xm, depth + 1)
        b, nb = turn(fm, xm, f1, x1, depth + 1)
        return a + b, min(na, nb)

    followable = nfft // 2 + 1
    for i in np.flatnonzero(np.abs(turns) > np.pi / 4):  # from start on
        turns[i], nearest = turn(i, z[i], i + 1, z[i + 1], 0)
        if (abs(turns[i]) >= np.pi or nearest < floor) and i // r + 1 < followable:
            followable = i // r + 1
    phase = np.angle(z[start]) + np.concatenate(([0.0], np.cumsum(turns)))
    # Zero frequency without power: its phase is that of rounding, the
    # program's and NumPy's alike; it is not compared.
    phase[0] = np.angle(z[0]) if start == 0 else np.nan
    return phase[::r], followable


tmp = tempfile.mkdtemp()
try:
    lines = []
    for name, x, delta, rmean in CASES:
        kebfixture.write(os.path.join(tmp, name + ".keb"),
                         ["DELTA=%r" % float(np.float32(delta)), "KSTNM=U",
                          "DATA=" + ",".join(repr(float(v)) for v in np.asarray(x, np.float32))])
        lines += ["read %s.keb" % name] + (["rmean"] if rmean else [])
        lines += ["write k_%s.keb" % name, "unwrap", "write u_%s.keb" % name]
    run = subprocess.run([KEB], input="\n".join(lines + ["quit"]) + "\n", text=True, cwd=tmp, capture_output=True,
                         env=dict(os.environ, KEBAUX=AUX))
    failures = 0 if run.returncode == 0 and not run.stderr else 1
    if failures:
        print(run.stdout[-3000:], run.stderr[-3000:])
    for name, _, delta, _ in CASES:
        _, (x,) = load(os.path.join(tmp, "k_%s.keb" % name))
        nfft = 1
        while nfft < len(x):
            nfft *= 2
        half = nfft // 2 + 1
        want, known = reference(x, nfft)
        _, comps = load(os.path.join(tmp, "u_%s.keb" % name))
        refused = re.search(r"ERROR 1610:.* (\d+) %s\.keb" % name, run.stdout)
        if refused:
            done = int(refused.group(1))
            ok = done >= known and len(comps) == 1 and np.array_equal(comps[0], x)
            verdict = "refused after %d of %d frequency samples, the phase followed up to %d%s" % (
                done, half, known, "" if ok else ": too soon, or the file changed")
        else:
            amp, ph = comps
            spec = np.fft.rfft(x, nfft)
            d = ph[:half] - want
            d -= 2 * np.pi * np.round(d[min(1, half - 1)] / (2 * np.pi))
            d[0] = np.angle(np.exp(1j * d[0])) if np.isfinite(d[0]) else 0.0
            first = 0 if np.isfinite(want[0]) else 1
            branch = np.max(np.abs(np.angle(np.exp(1j * (ph[first:half] - np.angle(spec[first:]))))))
            err = np.max(np.abs(d[:known])) if known else 0.0
            damp = np.max(np.abs(amp[:half] - float(np.float32(delta)) * np.abs(spec))) / np.max(
                float(np.float32(delta)) * np.abs(spec))
            ok = err < 2e-3 and branch < 2e-3 and damp < 1e-5
            verdict = "unwrapped, the phase followed up to %d of %d: %s (phase %.2g, branch %.2g, amplitude %.2g)" % (
                known, half, "ok" if ok else "differs", err, branch, damp)
        print(name, verdict)
        failures += not ok
finally:
    shutil.rmtree(tmp, True)
sys.exit(1 if failures else 0)
