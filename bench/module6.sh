#!/usr/bin/env bash
# Benchmark of module 6 on 10 files of 2^20 samples in one session: FFT
# followed by IFFT, BANDPASS NPOLES 4 PASSES 2 (corners 1 and 5 Hz at 100
# samples a second), and FIR F with 101 coefficients. Each is timed as a
# run of KEB that reads the files and runs the command, minus a run that
# only reads them, best of RUNS (3); the anchors are numpy.fft.fft and
# numpy.fft.ifft, scipy.signal.sosfiltfilt and scipy.signal.fftconvolve on
# the same arrays (float64). Not part of the tests.
#
#   bench/module6.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"
files="${FILES:-10}"
npts="${NPTS:-1048576}"

noise_files "$files" "$npts"
/usr/bin/python3 - "$work" <<'PY'
import os, sys
import numpy as np
taps = np.full(101, 1.0 / 201)
with open(os.path.join(sys.argv[1], "fir101"), "w") as f:
    f.write("FIR-FILT bench\n 0.01 101\n" + "\n".join(f"{v:.9e}" for v in taps) + "\n")
PY
base=$(run_after_read "")
tfft=$(run_after_read $'fft\nifft')
tbp=$(run_after_read "bandpass butter corners 1 5 npoles 4 passes 2")
tfir=$(run_after_read "fir f $work/fir101")

/usr/bin/python3 - "$work" "$files" "$npts" "$runs" "$base" "$tfft" "$tbp" "$tfir" <<'PY'
import sys, time
import numpy as np
from scipy import signal
work, files, npts, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
base, tfft, tbp, tfir = (float(v) for v in sys.argv[5:9])
rng = np.random.default_rng(1)
xs = [rng.standard_normal(npts).astype(np.float32).astype(np.float64) for _ in range(files)]
sos = signal.butter(4, [1, 5], "bandpass", fs=100, output="sos")
taps = np.full(201, 1.0 / 201)

def best(fn):
    t = []
    for _ in range(runs):
        t0 = time.perf_counter(); fn(); t.append(time.perf_counter() - t0)
    return min(t)

nfft = best(lambda: [np.fft.ifft(np.fft.fft(x)) for x in xs])
nbp = best(lambda: [signal.sosfiltfilt(sos, x) for x in xs])
nfir = best(lambda: [signal.fftconvolve(x, taps, "same") for x in xs])
print(f"{files} files of {npts} samples, best of {runs}; KEB times less a read-only run ({base:.3f} s)")
for name, k, a, anchor in (("FFT + IFFT", tfft - base, nfft, "numpy.fft.fft + ifft"),
                           ("BANDPASS NPOLES 4 PASSES 2", tbp - base, nbp, "scipy sosfiltfilt"),
                           ("FIR F, 101 coefficients", tfir - base, nfir, "scipy fftconvolve")):
    print(f"{name:28s} KEB {k:7.3f} s   {anchor:22s} {a:7.3f} s   ratio {k / a:5.2f}")
PY
