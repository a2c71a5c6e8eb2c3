#!/usr/bin/env bash
# Benchmark of FFT followed by IFFT as commands on one file of 2^20 and 2^22
# samples and on a day at 100 Hz (8,640,000 samples): the CPU time (user +
# system) of a KEB run that reads the file and runs FFT RLIM and IFFT, less
# that of a run that only reads it, median of RUNS (7). The anchor is
# FFTW's r2c and c2r pair in double precision with estimate plans, in a
# one-shot process of its own (fftw_pair.c, the same median). The peak
# memory of the KEB run is printed beside it. Installs libfftw3-dev when it
# is missing (FFTW is only the anchor). Not part of the tests.
#
#   bench/fft_commands.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-7}"

need_package libfftw3-dev
gcc -O2 -o "$work/fftw_pair" "$top/bench/fftw_pair.c" -lfftw3 -lm

printf '%10s %10s %10s %8s %10s\n' samples "KEB s" "FFTW s" ratio "peak MB"
for npts in 1048576 4194304 8640000; do
  noise_files 1 "$npts"
  nfft=1
  while ((nfft < npts)); do nfft=$((nfft * 2)); done
  read -r k peak < <(keb_case f00.keb "fft rlim\nifft")
  f=$("$work/fftw_pair" "$nfft" "$runs")
  awk -v n="$npts" -v k="$k" -v f="$f" -v p="$peak" \
    'BEGIN { printf "%10d %10.3f %10.3f %8.2f %10.0f\n", n, k, f, k / f, p / 1024 }'
  rm -f "$work"/f*.keb
done
