#!/usr/bin/env bash
# Benchmark of the measurement and picking loops: MARKPTP LENGTH 10 on one
# file of NPTS (10^6) samples at 100 Hz against scipy.ndimage
# maximum_filter1d minus minimum_filter1d on the same samples (the sliding
# extremes of 1000 samples), and APK on FILES (100) files of APKPTS (10^5)
# samples against scipy.signal.lfilter([1, -1], [1, -0.985]) over them (the
# picker's high-pass filter alone). Each KEB time is a run that reads the
# files and runs the command, minus a run that only reads them, best of
# RUNS (3). Not part of the tests.
#
#   bench/picking.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"
npts="${NPTS:-1000000}"
files="${FILES:-100}"
apkpts="${APKPTS:-100000}"

noise_files 1 "$npts"
base=$(run_after_read "")
tptp=$(run_after_read "markptp length 10")
rm -f "$work"/f*.keb
noise_files "$files" "$apkpts"
abase=$(run_after_read "")
tapk=$(run_after_read "apk")

/usr/bin/python3 - "$npts" "$files" "$apkpts" "$base" "$tptp" "$abase" "$tapk" <<'PY'
import sys, time
import numpy as np
from scipy import ndimage, signal
npts, files, apkpts = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
kptp = float(sys.argv[5]) - float(sys.argv[4])
kapk = float(sys.argv[7]) - float(sys.argv[6])

def best(f, runs=3):
    out = []
    for _ in range(runs):
        t = time.perf_counter()
        f()
        out.append(time.perf_counter() - t)
    return min(out)

rng = np.random.default_rng(1)
x = rng.standard_normal(npts).astype(np.float32)
tptp = best(lambda: ndimage.maximum_filter1d(x, 1000) - ndimage.minimum_filter1d(x, 1000))
rng = np.random.default_rng(1)
xs = [rng.standard_normal(apkpts).astype(np.float32) for _ in range(files)]
tapk = best(lambda: [signal.lfilter([1, -1], [1, -0.985], a) for a in xs])
print(f"MARKPTP LENGTH 10, {npts} samples: KEB {kptp:.3f} s   SciPy max-min filters {tptp:.3f} s   ratio {kptp / tptp:.2f}")
print(f"APK, {files} files of {apkpts} samples: KEB {kapk:.3f} s   SciPy lfilter {tapk:.3f} s   ratio {kapk / tapk:.2f}")
PY
