#!/usr/bin/env bash
# Benchmark of TRAVELTIME model curves: the eleven curves P, S, PcP, ScS,
# pP, sP, PKPab, PKPbc, PKPdf, PKiKP and SKSac of iasp91 at 360 distances,
# for each of the source depths 0, 10, 100, 300 and 600 km (every
# TRAVELTIME loads the model files, corrects the branches for the depth and
# evaluates 360 distances). Not part of the tests.
#
#   bench/traveltime.sh [KEB-BINARY]
#
# Without a binary it builds a Release one in build-bench/. The run is
# timed RUNS times (3 unless set) and the best time counts; the same run
# with SSS only is subtracted, so the figure is the five TRAVELTIME
# commands alone.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"
method "KEB alone: the five TRAVELTIME commands, a run with them less a run with SSS only, wall-clock, best of $runs"

{
  echo sss
  for d in 0 10 100 300 600; do
    echo "traveltime depth $d phase P S PcP ScS pP sP PKPab PKPbc PKPdf PKiKP SKSac"
  done
  echo quit
} > "$work/curves.in"
printf 'sss\nquit\n' > "$work/empty.in"

full=()
base=()
for ((r = 0; r < runs; ++r)); do
  t0=$(now)
  KEBAUX="$top/kebaux" "$keb" < "$work/curves.in" > "$work/keb.log"
  t1=$(now)
  full+=("$(elapsed "$t0" "$t1")")
  t0=$(now)
  KEBAUX="$top/kebaux" "$keb" < "$work/empty.in" > /dev/null
  t1=$(now)
  base+=("$(elapsed "$t0" "$t1")")
done
if grep -q ERROR "$work/keb.log"; then
  echo "traveltime: KEB reported an error:" >&2
  cat "$work/keb.log" >&2
  exit 1
fi
f=$(best "${full[@]}")
b=$(best "${base[@]}")
awk -v f="$f" -v b="$b" 'BEGIN {
  printf "5 TRAVELTIME commands of 11 curves x 360 distances: %.3f s (%.1f ms each)\n", f - b, (f - b) * 200
}'
