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

/usr/bin/python3 - "$top" "$work" "$files" "$npts" <<'PY'
import os, sys
import numpy as np
top, work, files, npts = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
sys.path.insert(0, os.path.join(top, "tests", "sessions"))
import kebfixture
rng = np.random.default_rng(1)
for i in range(files):
    x = rng.standard_normal(npts).astype(np.float32)
    h = kebfixture.fresh()
    h.update(NPTS=npts, DELTA=0.01, B=0.0, E=float(np.float32(0.01) * np.float32(npts - 1)),
             DEPMIN=float(x.min()), DEPMAX=float(x.max()), DEPMEN=float(x.mean()))
    head = kebfixture.pack(h, [])
    with open(os.path.join(work, f"f{i:02d}.keb"), "wb") as f:
        f.write(head + x.astype(">f4").tobytes())
taps = np.full(101, 1.0 / 201)
with open(os.path.join(work, "fir101"), "w") as f:
    f.write("FIR-FILT bench\n 0.01 101\n" + "\n".join(f"{v:.9e}" for v in taps) + "\n")
PY
cat "$work"/*.keb >/dev/null

now() { date +%s.%N; }
best() { printf '%s\n' "$@" | sort -g | head -1; }
run() {  # the lines after READ; prints the best time
  local times=() t0 t1
  for ((r = 0; r < runs; ++r)); do
    t0=$(now)
    printf 'read %s/f*.keb\n%s\nquit\n' "$work" "$1" | (cd "$work" && KEBAUX="$top/kebaux" "$keb") >"$work/log"
    t1=$(now)
    if grep -q ERROR "$work/log"; then grep ERROR "$work/log" >&2; exit 1; fi
    times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
  done
  best "${times[@]}"
}
base=$(run "")
tfft=$(run $'fft\nifft')
tbp=$(run "bandpass butter corners 1 5 npoles 4 passes 2")
tfir=$(run "fir f $work/fir101")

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
