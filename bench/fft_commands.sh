#!/usr/bin/env bash
# Benchmark of FFT RLIM followed by IFFT as commands, on one KEB file of
# noise of 2^12, 2^16, 2^20 and 2^22 samples and of a day at 100 Hz
# (8,640,000 samples), against FFTW 3 doing the same work in a small C
# program (fftw_whole.c) in single and in double precision. Two figures:
#   whole: a KEB run that reads the file, runs FFT RLIM, IFFT and WRITE,
#     against a run of the C program that reads the same file, transforms,
#     scales and transforms back the same way and writes the same file;
#   warm: one FFT RLIM and IFFT pair inside a KEB run that repeats it
#     (the run with REPS + 1 pairs less the run with one, over REPS)
#     against one pair inside the C program repeating it.
# CPU seconds, pinned to one core, medians of RUNS (5). KEB's whole run
# includes its WRITE as it is. Needs libfftw3-dev, and says so when it is
# missing (FFTW is only the anchor). Not part of the tests.
#
#   bench/fft_commands.sh [KEB-BINARY]
# SIZES (default "4096 65536 1048576 4194304 8640000") picks the lengths.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"

need_package libfftw3-dev
gcc -O2 -DSINGLE -o "$work/fftw_f" "$top/bench/fftw_whole.c" -lfftw3f -lm
gcc -O2 -o "$work/fftw_d" "$top/bench/fftw_whole.c" -lfftw3 -lm

method "whole = a whole KEB run (read, FFT RLIM, IFFT, WRITE) against a whole run of an FFTW program doing the same work on the same file (estimate plans); warm = one pair repeated inside one process on each side; CPU s pinned to core $core, medians of $runs"
printf '%9s %9s %9s %9s %7s %7s | %10s %10s %10s %7s %7s\n' samples "KEB s" "FFTWf s" "FFTWd s" "/FFTWf" "/FFTWd" \
  "KEB warm" "FFTWf warm" "FFTWd warm" "/FFTWf" "/FFTWd"
for npts in ${SIZES:-4096 65536 1048576 4194304 8640000}; do
  noise_files 1 "$npts"
  reps=$((16777216 / npts))
  ((reps < 4)) && reps=4
  ((reps > 2000)) && reps=2000
  read -r kw fw < <(whole_pair "read f00.keb\nfft rlim\nifft\nwrite out.keb" "$work/fftw_f" whole f00.keb outf.keb)
  read -r _ dw < <(whole_pair "read f00.keb\nfft rlim\nifft\nwrite out.keb" "$work/fftw_d" whole f00.keb outd.keb)
  read -r kk fk < <(warm_pair "read f00.keb" "fft rlim\nifft" "$reps" ./fftw_f warm f00.keb "$((reps * 5))")
  read -r _ dk < <(warm_pair "read f00.keb" "fft rlim\nifft" "$reps" ./fftw_d warm f00.keb "$((reps * 5))")
  printf '%9d %9.4f %9.4f %9.4f %7s %7s | %10.3e %10.3e %10.3e %7s %7s\n' "$npts" "$kw" "$fw" "$dw" \
    "$(ratio "$kw" "$fw")" "$(ratio "$kw" "$dw")" "$kk" "$fk" "$dk" "$(ratio "$kk" "$fk")" "$(ratio "$kk" "$dk")"
  rm -f "$work"/f*.keb "$work"/out*.keb
done
