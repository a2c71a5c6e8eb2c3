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
method "warm = the reading and CODA repeated inside one process on each side (KEB: the run with REPS + 1 less the run with one, over REPS), CPU s pinned to core $core, medians of $runs; SciPy: the best of three repetitions inside its process"
export KEBGRAPHICSDEVICE=kgf
coda=$(keb_warm "" "read z.keb n.keb\ncoda file bands.par" "$reps")

/usr/bin/python3 - "$work" "$coda" <<'PY'
import os, sys, time
import numpy as np
from scipy import signal
work, coda = sys.argv[1], float(sys.argv[2])
bands = [(0.5, 1), (1, 2), (2, 3), (3, 4), (4, 6), (6, 8), (8, 10), (10, 12), (12, 16), (16, 20)]


def smooth(y, h):
    # The in-place running mean as a recursion is what KEB does; a cumulative
    # sum is the fast form of the plain one, close enough for the timing.
    c = np.cumsum(np.concatenate([[0.0], y]))
    out = y.copy()
    out[h:len(y) - h] = (c[2 * h + 1:] - c[:len(y) - 2 * h]) / (2 * h + 1)
    return out


best = None
for _ in range(3):
    t0 = time.perf_counter()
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
    t = time.perf_counter() - t0
    best = t if best is None else min(best, t)
print("CODA, 2 x 360,000 samples, 10 bands: %.3f s; SciPy envelope pipeline %.3f s; ratio %.2f"
      % (coda, best, coda / best))
PY
