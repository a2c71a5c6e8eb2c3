#!/usr/bin/env bash
# Benchmark of the FFTs: cpft (float) and dcpft (double), a forward and an
# inverse transform on split arrays in place, n = 2^10 .. 2^20, against
# numpy.fft (fft + ifft, complex128) and FFTW 3 (split arrays in place,
# FFTW_MEASURE plans made untimed, fftwf for float). Each side is a process
# pinned to one core (KEB's driver; FFTW's anchor and NumPy's one after the
# other) that transforms each size once untimed and then REPS (3) times,
# its median CPU seconds taken; RUNS (5) rounds of the two sides run in
# alternating order and their median is printed. Needs libfftw3-dev, and
# says so when it is missing (FFTW is only the anchor here; KEB does not
# link it). Not part of the tests.
#
#   bench/fft.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$top/bench/drivers.sh"
runs="${RUNS:-5}"
reps="${REPS:-3}"
method "warm = cpft and dcpft on split arrays against FFTW (measure plans) and numpy.fft, a forward and inverse pair repeated inside one process on each side; each side a process pinned to core $core timing REPS=$reps repetitions after one untimed (getrusage, user + system CPU s, its median), the two sides' processes in alternating order, medians of $runs; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

need_package libfftw3-dev

driver="$(build_driver fft_bench)"
gcc -O3 -I"$top/bench" -o "$work/fftw_bench" "$top/bench/fftw_bench.c" -lfftw3f -lfftw3 -lm
cat >"$work/anchor.py" <<'PY'
import sys
import numpy as np
from py_usage import timed

reps = int(sys.argv[1])
for l in range(10, 21):
    n = 1 << l
    rng = np.random.default_rng(n)
    x = rng.standard_normal(n) + 1j * rng.standard_normal(n)
    inner = max(1, (1 << 22) // n)

    def pairs():
        for _ in range(inner):
            np.fft.ifft(np.fft.fft(x))

    timed(f"NumPy fft+ifft {n}", pairs, reps)
PY
keb_side() { taskset -c "$core" "$driver" "$reps"; }
anchor_side() {
  taskset -c "$core" "$work/fftw_bench" "$reps"
  (cd "$work" && taskset -c "$core" /usr/bin/python3 anchor.py "$reps")
}
alternate_sides keb_side anchor_side

echo "CPU s per forward + inverse transform, medians of $runs (the table printed last: per timing of 2^22 / n pairs)"
printf '%8s %10s %10s %10s %10s %10s %11s %11s %12s\n' n "KEB cpft" "KEB dcpft" NumPy "FFTW f" "FFTW d" \
  cpft/FFTWf dcpft/FFTW dcpft/NumPy
# The median seconds of LABEL's timings at size $n, per pair of transforms.
per() { awk -v s="$(cpu_median "$1 $n")" -v p="$pairs" 'BEGIN { printf "%.9f", s / (p < 1 ? 1 : p) }'; }
for ((l = 10; l <= 20; ++l)); do
  n=$((1 << l))
  pairs=$(((1 << 22) / n))
  kf="$(per "KEB cpft")"
  kd="$(per "KEB dcpft")"
  np="$(per "NumPy fft+ifft")"
  wf="$(per "FFTW float")"
  wd="$(per "FFTW double")"
  printf '%8d %10.3e %10.3e %10.3e %10.3e %10.3e %11s %11s %12s\n' "$n" "$kf" "$kd" "$np" "$wf" "$wd" \
    "$(ratio "$kf" "$wf")" "$(ratio "$kd" "$wd")" "$(ratio "$kd" "$np")"
done
