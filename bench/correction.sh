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
printf '%d files of %d samples\n' "$files" "$npts"
# One command against its anchor, KEB's and the anchor's runs in
# alternating order: name, setup, the command, the anchor's case.
show() {
  local kk ak
  read -r kk ak < <(warm_pair "$2" "$3" "$reps" "${py_run[@]}" "$work/anchor.py" warm "$reps" "$4")
  printf '  %-18s KEB %8.4f s   SciPy %8.4f s   ratio %s\n' "$1" "$kk" "$ak" "$(ratio "$kk" "$ak")"
}
show "SMOOTH MEAN 128" "read f*.keb" "smooth mean halfwid 128" mean
show "SMOOTH MEDIAN 5" "read f*.keb" "smooth median halfwid 5" median
show "STRETCH 2" "" "read f*.keb\nstretch 2" stretch
show "INTERPOLATE" "" "read f*.keb\ninterpolate delta 0.004" interpolate
printf '  %-18s KEB %8.4f s\n' "RGLITCHES POWER" "$(keb_warm "read f*.keb" "rglitches method power" "$reps")" \
  "WIENER MU ON" "$(keb_warm "read f*.keb" "wiener mu on" "$reps")"
