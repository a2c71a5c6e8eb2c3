#!/usr/bin/env bash
# Benchmark of the measurement and picking loops: MARKPTP LENGTH 10 on one
# file of NPTS (10^6) samples at 100 Hz against scipy.ndimage
# maximum_filter1d minus minimum_filter1d on the same samples (the sliding
# extremes of 1000 samples), and APK on FILES (100) files of APKPTS (10^5)
# samples against scipy.signal.lfilter([1, -1], [1, -0.985]) over them (the
# picker's high-pass filter alone). Warm figures: each command repeated
# inside one KEB run (the run with REPS + 1 less the run with one, over
# REPS) against the anchor repeated inside the Python process on the same
# files; CPU seconds, pinned to one core, medians of RUNS (3). Not part of
# the tests.
#
#   bench/picking.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"
reps="${REPS:-3}"
npts="${NPTS:-1000000}"
files="${FILES:-100}"
apkpts="${APKPTS:-100000}"

cat >"$work/anchor.py" <<'PY'
import glob, sys
import numpy as np
from scipy import ndimage, signal
case = sys.argv[1]

def setup():
    return {"x": [np.fromfile(n, ">f4", offset=632).astype(np.float32) for n in sorted(glob.glob("f*.keb"))]}

def work(s):
    if case == "ptp":
        x = s["x"][0]
        ndimage.maximum_filter1d(x, 1000) - ndimage.minimum_filter1d(x, 1000)
    else:
        [signal.lfilter([1, -1], [1, -0.985], a) for a in s["x"]]

def finish(s):
    pass
PY
method "warm = the command repeated inside one process on each side (KEB: the run with REPS + 1 less the run with one, over REPS); CPU s pinned to core $core, medians of $runs"
noise_files 1 "$npts"
read -r kptp tptp < <(warm_pair "read f*.keb" "markptp length 10" "$reps" "${py_run[@]}" "$work/anchor.py" warm "$reps" ptp)
rm -f "$work"/f*.keb
noise_files "$files" "$apkpts"
read -r kapk tapk < <(warm_pair "read f*.keb" "apk" "$reps" "${py_run[@]}" "$work/anchor.py" warm "$reps" apk)
printf 'MARKPTP LENGTH 10, %d samples: KEB %.4f s   SciPy max-min filters %.4f s   ratio %s\n' "$npts" "$kptp" "$tptp" "$(ratio "$kptp" "$tptp")"
printf 'APK, %d files of %d samples: KEB %.4f s   SciPy lfilter %.4f s   ratio %s\n' "$files" "$apkpts" "$kapk" "$tapk" "$(ratio "$kapk" "$tapk")"
