#!/usr/bin/env bash
# Benchmark of IIR filtering: a 4-pole Butterworth band-pass 1-5 Hz at 100
# samples/s, two passes (forward and backward), over 10^7 samples. KEB's
# xapiir (single precision, Release build) is timed against SciPy's
# sosfiltfilt on the same samples in float64 and float32, best of RUNS (3).
# The driver's output is checked against sosfilt forward-reverse-forward-
# reverse without padding (relative rms below 1e-4). Not part of the tests.
#
#   bench/iir.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$top/bench/drivers.sh"
runs="${RUNS:-3}"
method "warm = xapiir inside the bench driver against scipy.signal.sosfiltfilt inside Python, the same filtering of the same samples repeated on each side, best of $runs"
npts="${NPTS:-10000000}"

driver="$(build_driver iir_bench)"
/usr/bin/python3 - "$driver" "$work" "$runs" "$npts" <<'PY'
import subprocess, sys, time
import numpy as np
from scipy import signal

driver, work, runs, npts = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
x = np.random.default_rng(1).standard_normal(npts).astype(np.float32)
x.tofile(f"{work}/in.f32")
keb = float(subprocess.run([driver, f"{work}/in.f32", f"{work}/out.f32", str(runs)],
                           check=True, capture_output=True, text=True).stdout)
y = np.fromfile(f"{work}/out.f32", dtype=np.float32)

sos = signal.butter(4, [1, 5], "bandpass", fs=100, output="sos")
ref = signal.sosfilt(sos, x.astype(np.float64))
ref = signal.sosfilt(sos, ref[::-1])[::-1]
err = np.sqrt(np.mean((y - ref) ** 2) / np.mean(ref ** 2))
if not err < 1e-4:
    sys.exit(f"xapiir differs from sosfilt forward-reverse: relative rms {err:.3g}")

def best(fn):
    t = []
    for _ in range(runs):
        t0 = time.perf_counter(); fn(); t.append(time.perf_counter() - t0)
    return min(t)

x64 = x.astype(np.float64)
sos32 = sos.astype(np.float32)
s64 = best(lambda: signal.sosfiltfilt(sos, x64))
s32 = best(lambda: signal.sosfiltfilt(sos32, x))
print(f"samples: {npts}, best of {runs}; xapiir output vs sosfilt f-r-f-r: relative rms {err:.2e}")
print(f"KEB xapiir (float32):         {keb:8.3f} s")
print(f"SciPy sosfiltfilt (float64):  {s64:8.3f} s   ratio KEB/SciPy {keb / s64:.2f}")
print(f"SciPy sosfiltfilt (float32):  {s32:8.3f} s   ratio KEB/SciPy {keb / s32:.2f}")
PY
