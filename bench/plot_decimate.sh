#!/usr/bin/env bash
# Benchmark of decimated curve drawing: pldta of one evenly spaced trace of
# 10^7 samples (NPTS) to the KGF device with decimation to 1000 points
# (groups of 20,000 samples, the minimum and maximum of each), timed against
# NumPy computing the same envelope (reshape into groups, argmin and argmax)
# on the same samples; also pldta with decimation off. Each side is a
# process pinned to one core that draws (or forms the envelope) once
# untimed and then REPS (3) times, its median CPU seconds taken; RUNS (5)
# such processes of each side run in alternating order and their median is
# printed. Not part of the tests.
#
#   bench/plot_decimate.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$top/bench/drivers.sh"
runs="${RUNS:-5}"
reps="${REPS:-3}"
npts="${NPTS:-10000000}"
method "warm = pldta inside the bench driver against NumPy forming the same envelope inside Python; each side a process pinned to core $core timing REPS=$reps repetitions after one untimed (getrusage, user + system CPU s, its median), the two sides' processes in alternating order, medians of $runs; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
export KEBAUX="$top/kebaux"

driver="$(build_driver plot_decimate_bench)"
cat >"$work/anchor.py" <<'PY'
import sys
import numpy as np
from py_usage import timed

mode, work, npts = sys.argv[1], sys.argv[2], int(sys.argv[3])
if mode == "make":
    t = np.arange(npts, dtype=np.float64)
    y = (np.sin(2 * np.pi * t / 250000.0) + 0.1 * np.random.default_rng(1).standard_normal(npts)).astype(np.float32)
    y.tofile(f"{work}/in.f32")
    sys.exit()
y = np.fromfile(f"{work}/in.f32", dtype=np.float32)
g = max(1, (2 * npts) // 1000)

def envelope():
    groups = y[: (npts // g) * g].reshape(-1, g)
    lo = groups.argmin(axis=1)
    hi = groups.argmax(axis=1)
    first = np.minimum(lo, hi)
    second = np.maximum(lo, hi)
    return groups[np.arange(len(groups)), first], groups[np.arange(len(groups)), second]

timed("NumPy envelope argmin argmax", envelope, int(sys.argv[4]))
PY
(cd "$work" && /usr/bin/python3 anchor.py make "$work" "$npts")
keb_side() { (cd "$work" && taskset -c "$core" "$driver" "$work/in.f32" "$reps"); }
numpy_side() { (cd "$work" && taskset -c "$core" /usr/bin/python3 anchor.py time "$work" "$npts" "$reps"); }
alternate_sides keb_side numpy_side

on="$(cpu_median "KEB pldta decimation on")"
off="$(cpu_median "KEB pldta decimation off")"
ref="$(cpu_median "NumPy envelope argmin argmax")"
ms() { awk -v s="$1" 'BEGIN { printf "%8.2f", s * 1000 }'; }
echo "samples: $npts, groups of $(((2 * npts) / 1000)), CPU ms of one drawing (medians of $runs)"
echo "KEB pldta, decimation on (KGF, 1000 points): $(ms "$on") ms   ratio KEB/NumPy $(ratio "$on" "$ref")"
echo "NumPy envelope (argmin/argmax):              $(ms "$ref") ms"
echo "KEB pldta, decimation off (KGF):             $(ms "$off") ms   ratio KEB/NumPy $(ratio "$off" "$ref")"
