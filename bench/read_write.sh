#!/usr/bin/env bash
# Benchmark of the main road: READ of KEB binary files followed by WRITE of
# all of them into another directory, as whole KEB runs against whole runs
# of the C program read_write_files.c (the same files read into one area
# advised for huge pages, swapped, their minimum, maximum and mean taken
# into the header, swapped back and written) and of cp. Two sets: a day at
# 100 Hz (one file of 8,640,000 samples of Gaussian noise, with a station
# and channel name) and FILES (1000) files of NPTS (100,000) samples. KEB's
# files and the C program's are compared byte for byte, so both take the
# same mean. Not part of the tests.
#
#   bench/read_write.sh [KEB-BINARY]
#
# Without a binary it builds a Release one (build.sh). CPU seconds, pinned
# to one core, medians of RUNS (5) runs taken in turn; the page cache warm.
# QUICK=1 takes 100 files for the second set.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
files="${FILES:-1000}"
[[ "${QUICK:-}" == 1 ]] && files="${FILES:-100}"
npts="${NPTS:-100000}"
method "whole = a whole KEB run (start, READ, WRITE, QUIT) against a whole run of read_write_files.c and of cp on the same files; CPU s (user + system) pinned to core $core, runs in turn, medians of $runs; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

c_anchor read_write_files
mkdir -p "$work/day" "$work/many"
noise_files 1 8640000 "$work/day" stations
fixture_files "$files" "$npts"
mv "$work"/in/*.keb "$work/many/"

printf '%-34s %8s %8s %8s %7s %7s\n' set "KEB s" "C s" "cp s" KEB/C KEB/cp
for set in day many; do
  k=() a=() c=()
  for ((r = 0; r < runs; ++r)); do
    rm -rf "$work/keb-out" "$work/c-out" "$work/cp-out"
    mkdir "$work/keb-out" "$work/c-out" "$work/cp-out"
    k+=("$(keb_whole "read dir $set/ *.keb\nwrite dir keb-out/ over")")
    a+=("$(pinned_cpu /dev/null "$work/read_write_files" c-out "$work/$set"/*.keb)")
    c+=("$(pinned_cpu /dev/null cp "$work/$set"/*.keb cp-out/)")
  done
  for f in "$work/$set"/*.keb; do
    name=$(basename "$f")
    cmp -s "$work/keb-out/$name" "$work/c-out/$name" ||
      { echo "$(basename "$0"): KEB's $name differs from the C program's" >&2; exit 1; }
  done
  count=$(ls "$work/$set" | wc -l)
  [[ "$set" == day ]] && n=8640000 || n="$npts"
  kk=$(median "${k[@]}") aa=$(median "${a[@]}") cc=$(median "${c[@]}")
  printf '%-34s %8.3f %8.3f %8.3f %7s %7s\n' "$count file(s) of $n samples" "$kk" "$aa" "$cc" \
    "$(ratio "$kk" "$aa")" "$(ratio "$kk" "$cc")"
done
