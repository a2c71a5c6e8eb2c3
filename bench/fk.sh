#!/usr/bin/env bash
# Benchmark of BBFK's kernels on 200 traces of 100,000 samples: the
# covariance matrix of the analytic signals (every second sample, no
# division) and the PDS power over the 90 x 32 polar grid, KEB's Release
# build against NumPy/SciPy forming the same numbers (the two all-pass
# chains with lfilter, Z Z^H in complex64, the grid as Re(a^H Q a) over its
# 2880 wavenumber vectors). Each side is a process pinned to one core that
# forms each once untimed and then REPS (3) times, its median CPU seconds
# taken; RUNS (5) such processes of each side run in alternating order and
# their median is printed. KEB's matrix and grid are checked against
# NumPy's (1e-4 of the largest value). Not part of the tests.
#
#   bench/fk.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$top/bench/drivers.sh"
runs="${RUNS:-5}"
reps="${REPS:-3}"
ntr="${NTRACES:-200}"
npts="${NPTS:-100000}"
method "warm = BBFK's kernels inside the bench driver against NumPy forming the same numbers inside Python; each side a process pinned to core $core timing REPS=$reps repetitions after one untimed (getrusage, user + system CPU s, its median), the two sides' processes in alternating order, medians of $runs; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

driver="$(build_driver fk_bench)"
cat >"$work/anchor.py" <<'PY'
import sys
import numpy as np
from scipy.signal import lfilter
from py_usage import timed

mode, work, n, npts = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
if mode == "make":
    rng = np.random.default_rng(3)
    rng.standard_normal((n, npts)).astype(np.float32).tofile(f"{work}/traces.f32")
    east = rng.uniform(-10, 10, n).astype(np.float32)
    north = rng.uniform(-10, 10, n).astype(np.float32)
    np.concatenate((east, north)).tofile(f"{work}/offsets.f32")
    sys.exit()
x = np.fromfile(f"{work}/traces.f32", dtype=np.float32).reshape(n, npts)
east, north = np.fromfile(f"{work}/offsets.f32", dtype=np.float32).reshape(2, n)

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

if mode == "time":
    reps = int(sys.argv[5])
    q = timed("NumPy covariance", covariance, reps)
    q = q.astype(np.complex128)
    timed("NumPy polar grid", lambda: grid(q), reps)
    sys.exit()
q = covariance()
g = grid(q.astype(np.complex128))
q_keb = np.fromfile(f"{work}/q.c64", dtype=np.complex64).reshape(n, n).T
g_keb = np.fromfile(f"{work}/grid.f32", dtype=np.float32)
qerr = np.max(np.abs(q_keb - q)) / np.max(np.abs(q))
gerr = np.max(np.abs(g_keb - g)) / np.max(np.abs(g))
if not (qerr < 1e-4 and gerr < 1e-4):
    sys.exit(f"KEB differs from NumPy: covariance {qerr:.3g}, grid {gerr:.3g} of the largest value")
print(f"covariance {qerr:.1e}, grid {gerr:.1e}")
PY
(cd "$work" && /usr/bin/python3 anchor.py make "$work" "$ntr" "$npts")
keb_side() {
  taskset -c "$core" "$driver" "$work/traces.f32" "$work/offsets.f32" "$ntr" "$npts" "$reps" \
    "$work/q.c64" "$work/grid.f32" 2>"$work/peaks.log"
}
numpy_side() { (cd "$work" && taskset -c "$core" /usr/bin/python3 anchor.py time "$work" "$ntr" "$npts" "$reps"); }
alternate_sides keb_side numpy_side
err="$(cd "$work" && /usr/bin/python3 anchor.py check "$work" "$ntr" "$npts")"

kq="$(cpu_median "KEB covariance")"
kg="$(cpu_median "KEB polar grid")"
nq="$(cpu_median "NumPy covariance")"
ng="$(cpu_median "NumPy polar grid")"
echo "$ntr traces of $npts samples, CPU s (medians of $runs); KEB vs NumPy: $err"
printf 'covariance  KEB %8.3f s   NumPy %8.3f s   ratio KEB/NumPy %s\n' "$kq" "$nq" "$(ratio "$kq" "$nq")"
printf 'polar grid  KEB %8.3f s   NumPy %8.3f s   ratio KEB/NumPy %s\n' "$kg" "$ng" "$(ratio "$kg" "$ng")"
