#!/usr/bin/env bash
# Benchmark of the signal-correction commands and WIENER on FILES (4) files
# of NPTS (2^20) samples: SMOOTH MEAN HALFWID 128, SMOOTH MEDIAN HALFWID 5,
# STRETCH 2, INTERPOLATE DELTA 0.004 (from 0.01), RGLITCHES POWER and
# WIENER (30 coefficients, adapting with MU ON). Each is timed as a run of
# KEB that reads the files and runs the command, minus a run that only
# reads them, best of RUNS (3); the anchors are scipy.ndimage.uniform_filter1d,
# scipy.signal.medfilt, scipy.signal.resample_poly and
# scipy.interpolate.PchipInterpolator on the same arrays. Not part of the
# tests.
#
#   bench/correction.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"
files="${FILES:-4}"
npts="${NPTS:-1048576}"

noise_files "$files" "$npts"
base=$(run_after_read "")
tmean=$(run_after_read "smooth mean halfwid 128")
tmed=$(run_after_read "smooth median halfwid 5")
tstr=$(run_after_read "stretch 2")
tint=$(run_after_read "interpolate delta 0.004")
tglt=$(run_after_read "rglitches method power")
twnr=$(run_after_read "wiener mu on")

/usr/bin/python3 - "$work" "$files" "$npts" "$base" "$tmean" "$tmed" "$tstr" "$tint" "$tglt" "$twnr" <<'PY'
import sys, time
import numpy as np
from scipy import interpolate, ndimage, signal
work, files, npts = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
base = float(sys.argv[4])
keb = [float(v) - base for v in sys.argv[5:]]
x = [np.random.default_rng(i).standard_normal(npts).astype(np.float32) for i in range(files)]

def timed(f):
    t = time.perf_counter()
    for a in x:
        f(a)
    return time.perf_counter() - t

t = np.arange(npts) * 0.01
grid = np.arange(0, t[-1], 0.004)
anchors = [timed(lambda a: ndimage.uniform_filter1d(a, 257)),
           timed(lambda a: signal.medfilt(a, 11)),
           timed(lambda a: signal.resample_poly(a, 2, 1)),
           timed(lambda a: interpolate.PchipInterpolator(t, a)(grid)),
           None, None]
names = ["SMOOTH MEAN 128", "SMOOTH MEDIAN 5", "STRETCH 2", "INTERPOLATE", "RGLITCHES POWER", "WIENER MU ON"]
print(f"{files} files of {npts} samples")
for n, k, a in zip(names, keb, anchors):
    print(f"  {n:18s} KEB {k:7.3f} s" + (f"   SciPy {a:7.3f} s" if a is not None else ""))
PY
