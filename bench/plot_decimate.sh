#!/usr/bin/env bash
# Benchmark of decimated curve drawing: pldta of one evenly spaced trace of
# 10^7 samples (NPTS) to the KGF device with decimation to 1000 points
# (groups of 20,000 samples, the minimum and maximum of each), timed against
# NumPy computing the same envelope (reshape into groups, argmin and argmax)
# on the same samples; also pldta with decimation off. Best of RUNS (3).
# Not part of the tests.
#
#   bench/plot_decimate.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$top/bench/drivers.sh"
runs="${RUNS:-3}"
method "warm = pldta inside the bench driver against NumPy forming the same envelope inside Python, best of $runs on each side"
npts="${NPTS:-10000000}"
export KEBAUX="$top/kebaux"

driver="$(build_driver plot_decimate_bench)"
/usr/bin/python3 - "$driver" "$work" "$runs" "$npts" <<'PY'
import subprocess, sys, time
import numpy as np

driver, work, runs, npts = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
t = np.arange(npts, dtype=np.float64)
y = (np.sin(2 * np.pi * t / 250000.0) + 0.1 * np.random.default_rng(1).standard_normal(npts)).astype(np.float32)
y.tofile(f"{work}/in.f32")
out = subprocess.run([driver, f"{work}/in.f32", str(runs)], cwd=work, check=True, capture_output=True,
                     text=True).stdout.split()
on, off = float(out[0]), float(out[1])

g = max(1, (2 * npts) // 1000)
def envelope():
    groups = y[: (npts // g) * g].reshape(-1, g)
    lo = groups.argmin(axis=1)
    hi = groups.argmax(axis=1)
    first = np.minimum(lo, hi)
    second = np.maximum(lo, hi)
    return groups[np.arange(len(groups)), first], groups[np.arange(len(groups)), second]

best = []
for _ in range(runs):
    t0 = time.perf_counter(); envelope(); best.append(time.perf_counter() - t0)
ref = min(best)
print(f"samples: {npts}, groups of {g}, best of {runs}")
print(f"KEB pldta, decimation on (KGF, 1000 points): {on * 1000:8.2f} ms   ratio KEB/NumPy {on / ref:.2f}")
print(f"NumPy envelope (argmin/argmax):              {ref * 1000:8.2f} ms")
print(f"KEB pldta, decimation off (KGF):             {off * 1000:8.2f} ms   ratio KEB/NumPy {off / ref:.2f}")
PY
