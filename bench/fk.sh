#!/usr/bin/env bash
# Benchmark of BBFK's kernels on 200 traces of 100,000 samples: the
# covariance matrix of the analytic signals (every second sample, no
# division) and the PDS power over the 90 x 32 polar grid, KEB's Release
# build against NumPy/SciPy forming the same numbers in the same run (the
# two all-pass chains with lfilter, Z Z^H in complex64, the grid as
# Re(a^H Q a) over its 2880 wavenumber vectors), best of RUNS (3). KEB's
# matrix and grid are checked against NumPy's (1e-4 of the largest value).
# Not part of the tests.
#
#   bench/fk.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$top/bench/drivers.sh"
runs="${RUNS:-3}"
method "warm = BBFK's kernels inside the bench driver against NumPy forming the same numbers inside Python, best of $runs on each side"
ntr="${NTRACES:-200}"
npts="${NPTS:-100000}"

driver="$(build_driver fk_bench)"
/usr/bin/python3 - "$driver" "$work" "$runs" "$ntr" "$npts" <<'PY'
import subprocess, sys, time
import numpy as np
from scipy.signal import lfilter

driver, work, runs, n, npts = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
rng = np.random.default_rng(3)
x = rng.standard_normal((n, npts)).astype(np.float32)
east = rng.uniform(-10, 10, n).astype(np.float32)
north = rng.uniform(-10, 10, n).astype(np.float32)
x.tofile(f"{work}/traces.f32")
np.concatenate((east, north)).tofile(f"{work}/offsets.f32")
out = subprocess.run([driver, f"{work}/traces.f32", f"{work}/offsets.f32", str(n), str(npts), str(runs),
                      f"{work}/q.c64", f"{work}/grid.f32"], check=True, capture_output=True, text=True).stdout
kq, kg = map(float, out.split())
q_keb = np.fromfile(f"{work}/q.c64", dtype=np.complex64).reshape(n, n).T
g_keb = np.fromfile(f"{work}/grid.f32", dtype=np.float32)

def allpass(alpha, u):
    return lfilter([-alpha, 0.0, 1.0], [1.0, 0.0, -alpha], u, axis=1)

def covariance():
    delayed = np.concatenate((np.zeros((n, 1), np.float32), x[:, :-1]), axis=1)
    a = allpass(0.53239, allpass(0.94167, delayed))
    b = allpass(0.7902015, allpass(0.18654, x))
    z = (a[:, 1::2] + 1j * b[:, 1::2]).astype(np.complex64)
    return z @ z.conj().T

PI = float(np.float32(3.14159265))
nx, ny = 90, 32
dk = 2 * PI / (ny - 1)
az = np.array([r * 2 * PI / (nx - 1) for r in range(nx // 2)])
az = np.concatenate((az, az + PI))
theta, radius = np.repeat(az, ny), np.tile(np.arange(ny) * dk, nx)
kx, ky = radius * np.sin(theta), radius * np.cos(theta)

def grid(q):
    steer = np.exp(-1j * (np.outer(kx, east) + np.outer(ky, north)))
    return np.real(np.sum((steer.conj() @ q) * steer, axis=1))

def best(fn):
    t, r = [], None
    for _ in range(runs):
        t0 = time.perf_counter(); r = fn(); t.append(time.perf_counter() - t0)
    return min(t), r

nq, q = best(covariance)
ng, g = best(lambda: grid(q.astype(np.complex128)))
qerr = np.max(np.abs(q_keb - q)) / np.max(np.abs(q))
gerr = np.max(np.abs(g_keb - g)) / np.max(np.abs(g))
if not (qerr < 1e-4 and gerr < 1e-4):
    sys.exit(f"KEB differs from NumPy: covariance {qerr:.3g}, grid {gerr:.3g} of the largest value")
print(f"{n} traces of {npts} samples, best of {runs}; KEB vs NumPy: covariance {qerr:.1e}, grid {gerr:.1e}")
print(f"covariance  KEB {kq:8.3f} s   NumPy {nq:8.3f} s   ratio KEB/NumPy {kq / nq:.2f}")
print(f"polar grid  KEB {kg:8.3f} s   NumPy {ng:8.3f} s   ratio KEB/NumPy {kg / ng:.2f}")
PY
