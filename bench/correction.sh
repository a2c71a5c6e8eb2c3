#!/usr/bin/env bash
# Benchmark of the signal-correction commands and WIENER on FILES (4) files
# of NPTS (2^20) samples: SMOOTH MEAN HALFWID 128, SMOOTH MEDIAN HALFWID 5,
# STRETCH 2, INTERPOLATE DELTA 0.004 (from 0.01), RGLITCHES POWER and
# WIENER (30 coefficients, adapting with MU ON), warm: each command
# repeated inside one KEB run (the run with REPS + 1 less the run with one,
# over REPS; STRETCH and INTERPOLATE, which change the length, repeat with
# the reading of the files), against scipy.ndimage.uniform_filter1d,
# scipy.signal.medfilt, scipy.signal.resample_poly and
# scipy.interpolate.PchipInterpolator repeated on the same files inside the
# Python process (with the reading where KEB's repetition reads). CPU
# seconds, pinned to one core, medians of RUNS (3). Not part of the tests.
#
#   bench/correction.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"
files="${FILES:-4}"
npts="${NPTS:-1048576}"

reps="${REPS:-2}"
noise_files "$files" "$npts"
method "warm = the command repeated inside one process on each side (KEB: the run with REPS + 1 less the run with one, over REPS); CPU s pinned to core $core, medians of $runs"
k=()
for line in "smooth mean halfwid 128" "smooth median halfwid 5" "rglitches method power" "wiener mu on"; do
  k+=("$(keb_warm "read f*.keb" "$line" "$reps")")
done
for line in "stretch 2" "interpolate delta 0.004"; do
  k+=("$(keb_warm "" "read f*.keb\n$line" "$reps")")
done
cat >"$work/anchor.py" <<'PY'
import glob, sys
import numpy as np
from scipy import interpolate, ndimage, signal
case = sys.argv[1]

def load():
    return [np.fromfile(n, ">f4", offset=632).astype(np.float32) for n in sorted(glob.glob("f*.keb"))]

def setup():
    return {"x": load()}

def work(s):
    if case == "mean":
        [ndimage.uniform_filter1d(a, 257) for a in s["x"]]
    elif case == "median":
        [signal.medfilt(a, 11) for a in s["x"]]
    elif case == "stretch":
        [signal.resample_poly(a, 2, 1) for a in load()]
    else:
        x = load()
        t = np.arange(len(x[0])) * 0.01
        grid = np.arange(0, t[-1], 0.004)
        [interpolate.PchipInterpolator(t, a)(grid) for a in x]

def finish(s):
    pass
PY
a=()
for c in mean median stretch interpolate; do
  a+=("$(anchor_warm "${py_run[@]}" "$work/anchor.py" warm "$reps" "$c")")
done
printf '%d files of %d samples\n' "$files" "$npts"
show() { printf '  %-18s KEB %8.4f s   SciPy %8.4f s   ratio %s\n' "$1" "$2" "$3" "$(ratio "$2" "$3")"; }
show "SMOOTH MEAN 128" "${k[0]}" "${a[0]}"
show "SMOOTH MEDIAN 5" "${k[1]}" "${a[1]}"
show "STRETCH 2" "${k[4]}" "${a[2]}"
show "INTERPOLATE" "${k[5]}" "${a[3]}"
printf '  %-18s KEB %8.4f s\n' "RGLITCHES POWER" "${k[2]}" "WIENER MU ON" "${k[3]}"
