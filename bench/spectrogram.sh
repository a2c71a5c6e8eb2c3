#!/usr/bin/env bash
# Benchmark of SPECTROGRAM METHOD PDS on one hour of noise at 100 samples a
# second (360,000 samples: 3599 windows of 200 samples) drawn on the KGF
# device, against scipy.signal.spectrogram (nperseg 200, noverlap 100,
# nfft 1024) on the same samples in the same run. Not part of the tests.
#
#   bench/spectrogram.sh [KEB-BINARY]
#
# KEB's share is the best time of RUNS runs (3 unless set) that read the
# file and run the command, less the best time of runs that only read it;
# SciPy's is the best of as many calls after its import.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"

noise_files 1 360000
base=$(run_after_read "setdevice kgf")
spg=$(run_after_read "setdevice kgf
spectrogram method pds")
grep -q "Spectrogram dimensions are 512  by 3599 ." "$work/log" ||
  { echo "SPECTROGRAM did not give 3599 windows" >&2; cat "$work/log" >&2; exit 1; }
sp=$(/usr/bin/python3 - "$work/f00.keb" "$runs" <<'PY'
import sys, time
import numpy as np
from scipy.signal import spectrogram
x = np.frombuffer(open(sys.argv[1], "rb").read(), dtype=">f4", offset=632).astype(np.float32)
best = None
for _ in range(int(sys.argv[2])):
    t0 = time.perf_counter()
    f, t, s = spectrogram(x, fs=100.0, nperseg=200, noverlap=100, nfft=1024)
    t1 = time.perf_counter() - t0
    best = t1 if best is None else min(best, t1)
print(best)
PY
)
tk=$(awk -v a="$spg" -v b="$base" 'BEGIN { print a - b }')
printf 'SPECTROGRAM METHOD PDS (KGF): %.3f s   scipy.signal.spectrogram: %.3f s   ratio %.2f\n' \
  "$tk" "$sp" "$(awk -v a="$tk" -v b="$sp" 'BEGIN { print a / b }')"
