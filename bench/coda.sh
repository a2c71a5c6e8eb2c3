#!/usr/bin/env bash
# Benchmark of CODA on one hour of two components at 100 samples a second
# (360,000 samples each, a synthetic coda) with ten bands from 0.5 to
# 20 Hz. The figure is a run of KEB that reads the two files and runs CODA
# (KGF device), repeated inside one run (the run with REPS + 1 less the
# run with one, over REPS; medians of RUNS (3)). The anchor is the same
# reading and envelope pipeline in SciPy repeated in one process: for each
# band and component sosfilt forward and backward, the magnitude of
# scipy.signal.hilbert, log10, the mean of the two components, resampling
# to 1 s and the 21-point running mean. The fits after it are on one sample
# a second and cost little. Not part of the tests.
#
#   bench/coda.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"

/usr/bin/python3 - "$top" "$work" <<'PY'
import os, sys
import numpy as np
top, work = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(top, "tests", "analysis"))
import codafixture as cf
for name, seed in (("z.keb", 1), ("n.keb", 2)):
    cf.write_trace(os.path.join(work, name), cf.synthetic(seed, 360000, 0.01), 0.01, 150.0, wfid=seed)
bands = [(0.5, 1), (1, 2), (2, 3), (3, 4), (4, 6), (6, 8), (8, 10), (10, 12), (12, 16), (16, 20)]
cf.parameter_file(os.path.join(work, "bands.par"),
                  [(lo, hi, {"b0": -0.002, "vel0": 20, "min_length": 50, "max_residual": 0.5,
                             "minimum_snr": -10, "moment_correction": 18}) for lo, hi in bands])
PY
cat "$work"/*.keb > /dev/null

reps="${REPS:-2}"
method "warm = the reading and CODA repeated inside one process on each side (KEB: the run with REPS + 1 less the run with one, over REPS), CPU s pinned to core $core, medians of $runs; SciPy: the median CPU s of three repetitions inside its process after one untimed; the two sides run in alternating order; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
export KEBGRAPHICSDEVICE=kgf
# The anchor: the reading and the envelope pipeline once untimed, then REPS
# times: the median CPU seconds of one.
cat >"$work/coda_anchor.py" <<'PY'
import os, sys, time
import numpy as np
from scipy import signal
work, reps = sys.argv[1], int(sys.argv[2])
bands = [(0.5, 1), (1, 2), (2, 3), (3, 4), (4, 6), (6, 8), (8, 10), (10, 12), (12, 16), (16, 20)]


def smooth(y, h):
    # The in-place running mean as a recursion is what KEB does; a cumulative
    # sum is the fast form of the plain one, close enough for the timing.
    c = np.cumsum(np.concatenate([[0.0], y]))
    out = y.copy()
    out[h:len(y) - h] = (c[2 * h + 1:] - c[:len(y) - 2 * h]) / (2 * h + 1)
    return out


t = []
for _ in range(reps + 1):
    t0 = time.process_time()
    traces = [np.fromfile(os.path.join(work, n), ">f4", offset=632).astype(np.float64) for n in ("z.keb", "n.keb")]
    for lo, hi in bands:
        logs = []
        for x in traces:
            sos = signal.butter(2, [lo, hi], "bandpass", fs=100.0, output="sos")
            y = signal.sosfilt(sos, x)
            y = signal.sosfilt(sos, y[::-1])[::-1]
            logs.append(np.log10(np.abs(signal.hilbert(y))))
        env = np.mean(logs, axis=0)[::100][:3599]
        smooth(env[:-5], 10)
    t.append(time.process_time() - t0)
t = sorted(t[1:])
print(t[(len(t) - 1) // 2])
PY
read -r coda anchor < <(warm_pair "" "read z.keb n.keb\ncoda file bands.par" "$reps" /usr/bin/python3 "$work/coda_anchor.py" "$work" 3)
printf 'CODA, 2 x 360,000 samples, 10 bands: %.3f s; SciPy envelope pipeline %.3f s; ratio %s\n' "$coda" "$anchor" \
  "$(ratio "$coda" "$anchor")"
