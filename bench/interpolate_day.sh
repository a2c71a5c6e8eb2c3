#!/usr/bin/env bash
# Benchmark of INTERPOLATE on a day of noise at 100 samples a second
# (8,640,000 samples; NPTS to change) onto an interval of 0.004 s (DELTA):
# a whole KEB run (start, READ, INTERPOLATE, WRITE, QUIT) against a whole
# run of the C program interpolate_day.c, the same weighted-slope Hermite
# interpolation with the slopes worked out once per old interval, which
# reads the file, interpolates, takes the extrema and writes the result;
# the two results checked to agree. CPU seconds, pinned to one core, order
# alternated, medians of RUNS (5). Not part of the tests.
#
#   bench/interpolate_day.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
npts="${NPTS:-8640000}"
delta="${DELTA:-0.004}"
method "whole = a whole KEB run (read, INTERPOLATE DELTA $delta, write) against a whole run of interpolate_day.c on the same file; CPU s (user + system) pinned to core $core, order alternated, medians of $runs; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
noise_files 1 "$npts"
c_anchor interpolate_day -lm
read -r kk aa < <(whole_pair "read f00.keb\ninterpolate delta $delta\nwrite out.keb" "$work/interpolate_day" f00.keb cout.keb "$delta")
same_samples out.keb cout.keb 1e-5
printf '%-28s %8s %8s %6s\n' command "KEB s" "C s" KEB/C
printf '%-28s %8.3f %8.3f %6s\n' "INTERPOLATE DELTA $delta" "$kk" "$aa" "$(ratio "$kk" "$aa")"
