#!/usr/bin/env bash
# Benchmark of the main road: READ of 1000 KEB binary files of 100,000
# samples each, followed by WRITE of all of them into another directory,
# timed against copying the same files with cp. Not part of the tests.
#
#   bench/read_write.sh [KEB-BINARY]
#
# Without a binary it builds a Release one (build.sh). Both sides run
# with the files in the page cache; each is timed RUNS times (3 unless set)
# and the best time counts. Prints the times and the ratio KEB / cp.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"
method "whole = a whole KEB run (start, READ, WRITE, QUIT) against a whole run of cp of the same files, wall-clock, best of $runs"
files="${FILES:-1000}"
npts="${NPTS:-100000}"

fixture_files "$files" "$npts"

cp_times=()
keb_times=()
for ((r = 0; r < runs; ++r)); do
  rm -rf "$work/copy" "$work/out"
  mkdir "$work/copy" "$work/out"
  time_into cp_times cp "$work"/in/*.keb "$work/copy/"

  t0=$(now)
  printf 'read dir %s/in/ *.keb\nwrite dir %s/out/ over\nquit\n' "$work" "$work" |
    KEBAUX="$top/kebaux" "$keb" >"$work/keb.log"
  t1=$(now)
  keb_times+=("$(elapsed "$t0" "$t1")")
  written=$(ls "$work/out" | wc -l)
  if [[ "$written" != "$files" ]] || grep -q ERROR "$work/keb.log"; then
    echo "KEB did not write the $files files:" >&2
    grep ERROR "$work/keb.log" >&2 || true
    exit 1
  fi
done
cmp -s "$work/in/f0000.keb" "$work/out/f0000.keb" || { echo "output differs from input" >&2; exit 1; }

tcp=$(best "${cp_times[@]}")
tkeb=$(best "${keb_times[@]}")
printf 'files: %d of %d samples (%s MB in all)\n' "$files" "$npts" \
  "$(du -sm "$work/in" | cut -f1)"
printf 'cp:          %.3f s (best of %d)\n' "$tcp" "$runs"
printf 'READ+WRITE:  %.3f s (best of %d)\n' "$tkeb" "$runs"
printf 'ratio:       %.2f\n' "$(awk -v a="$tkeb" -v b="$tcp" 'BEGIN { print a / b }')"
