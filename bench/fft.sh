#!/usr/bin/env bash
# Benchmark of the FFTs: cpft (float) and dcpft (double), a forward and an
# inverse transform on split arrays in place, n = 2^10 .. 2^20, against
# numpy.fft (fft + ifft, complex128) and FFTW 3 (split arrays in place,
# FFTW_MEASURE plans made untimed, fftwf for float). Best of RUNS (3).
# Needs libfftw3-dev, and says so when it is missing (FFTW is only the
# anchor here; KEB does not link it). Not part of the tests.
#
#   bench/fft.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$top/bench/drivers.sh"
runs="${RUNS:-3}"
method "warm = cpft and dcpft on split arrays against FFTW (measure plans) and numpy.fft, a forward and inverse pair repeated inside one process on each side, best of $runs"

need_package libfftw3-dev

driver="$(build_driver fft_bench)"
gcc -O3 -o "$work/fftw_bench" "$top/bench/fftw_bench.c" -lfftw3f -lfftw3 -lm
"$driver" "$runs" >"$work/keb.txt"
"$work/fftw_bench" "$runs" >"$work/fftw.txt"
/usr/bin/python3 - "$work" "$runs" <<'PY'
import sys, time
import numpy as np

work, runs = sys.argv[1], int(sys.argv[2])
keb = np.loadtxt(f"{work}/keb.txt")
fftw = np.loadtxt(f"{work}/fftw.txt")
print(f"seconds per forward + inverse transform, best of {runs}")
print(f"{'n':>8} {'KEB cpft':>10} {'KEB dcpft':>10} {'NumPy':>10} {'FFTW f':>10} {'FFTW d':>10}"
      f" {'cpft/FFTWf':>11} {'dcpft/FFTW':>11} {'dcpft/NumPy':>12}")
for (n, kf, kd), (_, wf, wd) in zip(keb, fftw):
    n = int(n)
    rng = np.random.default_rng(n)
    x = rng.standard_normal(n) + 1j * rng.standard_normal(n)
    reps = max(1, (1 << 22) // n)
    best = 1e30
    for _ in range(runs):
        t0 = time.perf_counter()
        for _ in range(reps):
            np.fft.ifft(np.fft.fft(x))
        best = min(best, (time.perf_counter() - t0) / reps)
    print(f"{n:>8} {kf:10.3e} {kd:10.3e} {best:10.3e} {wf:10.3e} {wd:10.3e}"
          f" {kf / wf:11.2f} {kd / wd:11.2f} {kd / best:12.2f}")
PY
