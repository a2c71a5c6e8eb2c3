#!/usr/bin/env bash
# Benchmark of the filter, correlation and spectrogram commands on a day of
# noise at 100 samples a second (8,640,000 samples per file): for each
# command the CPU time (user + system) of a KEB run that reads the files and
# runs it, less that of a run that only reads them, median of RUNS (5), and
# the peak memory of the KEB run against the size of the samples read. The
# anchors do the same work on the same samples in the same run (CPU time
# after import, the same median):
#   BANDPASS BUTTER 4 poles 0.1-2 Hz, one pass: scipy.signal.sosfilt on the
#     same Butterworth sections, float32 and float64, the faster;
#   the same with PASSES 2 (forward, then backward, no padding): sosfilt
#     forward and sosfilt over the reversed result;
#   CORRELATE of two days and of a day with itself: scipy.signal.correlate
#     (method fft) and a NumPy rfft/irfft product of the same length as
#     KEB's transform, the faster;
#   SPECTROGRAM METHOD PDS (windows of 2 s every 1 s) on the KGF device:
#     scipy.signal.spectrogram (nperseg 200, noverlap 100, nfft 1024).
# Not part of the tests.
#
#   bench/day_signal.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
npts="${NPTS:-8640000}"

noise_files 2 "$npts"

anchors=$(/usr/bin/python3 - "$work" "$runs" "$npts" <<'PY'
import sys, time
import numpy as np
from scipy import signal
work, runs, npts = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
load = lambda name: np.frombuffer(open(f"{work}/{name}", "rb").read(), dtype=">f4",
                                   offset=632).astype(np.float32)
x, y = load("f00.keb"), load("f01.keb")

def median(fn):
    t = []
    for _ in range(runs):
        t0 = time.process_time(); fn(); t.append(time.process_time() - t0)
    return sorted(t)[len(t) // 2]

sos = signal.butter(4, [0.1, 2.0], "bandpass", fs=100.0, output="sos")
sos32, x64 = sos.astype(np.float32), x.astype(np.float64)
one = min(median(lambda: signal.sosfilt(sos32, x)), median(lambda: signal.sosfilt(sos, x64)))
two = min(median(lambda: signal.sosfilt(sos32, signal.sosfilt(sos32, x)[::-1])),
          median(lambda: signal.sosfilt(sos, signal.sosfilt(sos, x64)[::-1])))
nfft = 8
while nfft < 2 * npts - 1:
    nfft *= 2
def rcorr(a, b):
    return np.fft.irfft(np.conj(np.fft.rfft(a, nfft)) * np.fft.rfft(b, nfft), nfft)
cross = min(median(lambda: signal.correlate(y, x, method="fft")), median(lambda: rcorr(x, y)))
auto = min(median(lambda: signal.correlate(x, x, method="fft")), median(lambda: rcorr(x, x)))
spg = median(lambda: signal.spectrogram(x, fs=100.0, nperseg=200, noverlap=100, nfft=1024))
print(one, two, cross, auto, spg)
PY
)
read -r a_one a_two a_cross a_auto a_spg <<<"$anchors"

size_mb=$(awk -v n="$npts" 'BEGIN { print n * 4 / 1048576 }')
printf 'samples per file: %d (%.1f MB), median of %d\n' "$npts" "$size_mb" "$runs"
printf '%-34s %8s %8s %7s %9s %9s\n' case "KEB s" "anchor s" ratio "peak MB" "peak/data"
report() {
  local name="$1" files="$2" lines="$3" anchor="$4" nfiles="$5" k kb
  read -r k kb < <(keb_case "$files" "$lines")
  awk -v name="$name" -v k="$k" -v a="$anchor" -v p="$kb" -v d="$size_mb" -v f="$nfiles" \
    'BEGIN { printf "%-34s %8.3f %8.3f %7.2f %9.0f %9.1f\n", name, k, a, k / a, p / 1024, p / 1024 / (d * f) }'
}
report "BANDPASS BU 4 poles 0.1 2" f00.keb "bandpass butter npoles 4 corners 0.1 2 passes 1" "$a_one" 1
report "BANDPASS ... PASSES 2" f00.keb "bandpass butter npoles 4 corners 0.1 2 passes 2" "$a_two" 1
report "CORRELATE two days" "f0*.keb" "correlate master 1" "$a_cross" 2
report "CORRELATE a day with itself" f00.keb "correlate master 1" "$a_auto" 1
report "SPECTROGRAM METHOD PDS (KGF)" f00.keb "setdevice kgf\nspectrogram method pds" "$a_spg" 1
