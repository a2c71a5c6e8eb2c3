#!/usr/bin/env python3
"""BBFK against NumPy and SciPy, computed when the test runs.

Six traces of seeded noise at scattered offsets go through the program:
  - the square grid BBFK WRITE leaves in its file must equal, within 1e-4
    of the grid's largest value, the power T + 2 sum_{i<j} Re(Q_ij e^{i phi})
    over the same wavenumbers, Q = Z Z^H from the analytic signals of
    scipy.signal.lfilter's two all-pass chains at every second sample;
  - the PDS peak report must name the largest value of the polar grid
    (azimuth rows 2 pi/(nx - 1) apart, the second half at theta + pi);
  - the eigenvalue listings of MLM and MUSIC (with diagonal loading, with
    and without NORMALIZE) must match numpy.linalg.eigvalsh within 1e-5
    relative, with "*" on exactly the terms used.
Usage: check_fk.py KEB KEBAUX
"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
from scipy.signal import lfilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fkarray  # noqa: E402

PI = float(np.float32(3.14159265))
N, NPTS, SSQ, WAVE, EPS = 6, 801, 40, 0.3, 0.05
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def allpass(alpha, u):
    # y[k] = alpha (y[k-2] - u[k]) + u[k-2]
    return lfilter([-alpha, 0.0, 1.0], [1.0, 0.0, -alpha], u)


def covariance(traces):
    z = []
    for x in traces:
        delayed = np.concatenate(([0.0], x[:-1]))
        a = allpass(0.53239, allpass(0.94167, delayed))
        b = allpass(0.7902015, allpass(0.18654, x))
        z.append((a + 1j * b)[1::2])
    z = np.array(z)
    return z @ z.conj().T


def power(q, east, north, kx, ky):
    """T + 2 sum_{i<j} (Re Q cos phi - Im Q sin phi) for arrays of kx, ky."""
    steer = np.exp(-1j * (np.outer(kx, east) + np.outer(ky, north)))
    return np.real(np.einsum("ki,ij,kj->k", steer.conj(), q, steer))


def listings(text):
    """The eigenvalue listings: per run the m line and (mark, value) rows."""
    runs = []
    for block in text.split("***** Listing of Eigen Values *****")[1:]:
        m = int(re.search(r"^      (?:mlm|mus) (\d+) $", block, re.M).group(1))
        rows = re.findall(r"^ ([* ])        +(\d+) +(\d+) +(-?[\d.]+)$", block, re.M)
        runs.append((m, [(r[0], float(r[3])) for r in rows]))
    return runs


def main():
    keb, kebaux = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    rng = np.random.default_rng(20261214)
    east = rng.uniform(-3.0, 3.0, N).astype(np.float32).astype(float)
    north = rng.uniform(-3.0, 3.0, N).astype(np.float32).astype(float)
    traces = [rng.standard_normal(NPTS).astype(np.float32).astype(float) for _ in range(N)]
    with tempfile.TemporaryDirectory() as tmp:
        names = []
        for i in range(N):
            names.append("t%d.keb" % i)
            fkarray.writefile(os.path.join(tmp, names[-1]),
                              dict(KSTNM="T%d" % i, KCMPNM="BHZ", NWFID=i + 1, DELTA=0.05, B=0.0, KUSER1="REF",
                                   USER7=east[i], USER8=north[i]), traces[i])
        script = "\n".join([
            "read " + " ".join(names),
            "setdevice kgf",
            "bbfk eps off wave %g write grid ssq %d" % (WAVE, SSQ),
            "bbfk eps %g mlm 3 write off" % EPS,
            "bbfk music 0",
            "bbfk normalize on mlm 9",
            "quit", ""])
        run = subprocess.run([keb], input=script, capture_output=True, text=True, cwd=tmp,
                             env=dict(os.environ, KEBAUX=kebaux))
        out = run.stdout
        _, grid = fkarray.read(os.path.join(tmp, "grid"))

    q = covariance(traces)
    trace = np.trace(q).real

    # The square grid: the file holds rows from the most negative north
    # wavenumber, each from the most negative east wavenumber.
    kmax = 2 * PI * WAVE
    k = -kmax + np.arange(SSQ) * (2 * kmax / (SSQ - 1))
    kx, ky = np.meshgrid(k, k)
    ref = power(q, east, north, kx.ravel(), ky.ravel())
    scale = np.max(np.abs(ref))
    err = np.max(np.abs(grid - ref)) / scale if len(grid) == len(ref) else np.inf
    check(err <= 1e-4, "square grid of WRITE against NumPy (largest difference %.2g of the peak)" % err)

    # The polar grid and its peak (PDS, no loading).
    nx, ny = 90, 32
    dk = 2 * PI * WAVE / (ny - 1)
    az = np.array([r * 2 * PI / (nx - 1) for r in range(nx // 2)])
    az = np.concatenate((az, az + PI))
    rad = np.arange(ny) * dk
    theta, radius = np.repeat(az, ny), np.tile(rad, nx)
    polar = power(q, east, north, radius * np.sin(theta), radius * np.cos(theta))
    best = int(np.argmax(polar))
    m = re.search(r"FK peak = +(\S+) \nBack Azimuth = *(\S+)\(degrees\)\nWave Number = +(\S+)\(cycles", out)
    check(m is not None and abs(float(m.group(1)) - polar[best]) <= 5e-4 * polar[best]
          and m.group(2) == "%.4g" % (theta[best] * 180 / PI)
          and m.group(3) == "%.6g" % (radius[best] / (2 * PI)),
          "PDS peak report names the polar grid's largest value %.4g at %.4g degrees, %.6g cycles/km"
          % (polar[best], theta[best] * 180 / PI, radius[best] / (2 * PI)))

    # Eigenvalue listings: loaded matrix, then normalised and loaded.
    load = trace * EPS / N * np.eye(N)
    s = np.sqrt(trace / (np.diag(q).real * N))
    normalised = q * np.outer(s, s)
    expected = [("MLM 3", 3, q + load, lambda k: k >= N - 3 + 1),
                ("MUSIC 0", N // 2 + 1, q + load, lambda k: k <= N // 2 + 1),
                ("NORMALIZE MLM 9", N, normalised + load, lambda k: True)]
    runs = listings(out)
    check(len(runs) == 3, "three eigenvalue listings")
    for (what, m_expected, matrix, used), (m_printed, rows) in zip(expected, runs):
        values = np.linalg.eigvalsh(matrix)
        got = np.array([v for _, v in rows])
        rel = np.max(np.abs(got - values) / np.abs(values)) if len(got) == N else np.inf
        marks = [mark == "*" for mark, _ in rows] == [used(k) for k in range(1, N + 1)]
        check(m_printed == m_expected and rel <= 1e-5 and marks,
              "%s: %d terms, eigenvalues within %.1g of eigvalsh, marks on the terms used" % (what, m_expected, rel))
    if failures:
        print(out)
        sys.exit(1)


if __name__ == "__main__":
    main()
