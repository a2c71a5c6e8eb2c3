#!/usr/bin/env bash
# Benchmark of TRAVELTIME model curves: the eleven curves P, S, PcP, ScS,
# pP, sP, PKPab, PKPbc, PKPdf, PKiKP and SKSac of iasp91 at 360 distances,
# for each of the source depths 0, 10, 100, 300 and 600 km (every
# TRAVELTIME loads the model files, corrects the branches for the depth and
# evaluates 360 distances). No anchor: no program here evaluates the same
# tables the same way (the tests' reference integrates the rays by
# quadrature, far more work per time), so KEB's own figures only:
#   whole: a KEB run (start, SSS, the five commands, QUIT);
#   warm: the five commands repeated inside one KEB run (the run with
#     REPS + 1 less the run with one, over REPS).
# CPU seconds, pinned to one core, medians of RUNS (5). Not part of the
# tests.
#
#   bench/traveltime.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
reps="${REPS:-5}"

curves=""
for d in 0 10 100 300 600; do
  curves+="traveltime depth $d phase P S PcP ScS pP sP PKPab PKPbc PKPdf PKiKP SKSac\n"
done
method "KEB alone, no anchor (none here evaluates the same tau tables): whole = a KEB run (start, SSS, five TRAVELTIME commands, QUIT); warm = the five commands repeated inside one KEB run; CPU s pinned to core $core, medians of $runs"
w=()
for ((r = 0; r < runs; ++r)); do w+=("$(keb_whole "sss\n$curves")"); done
kk=$(keb_warm "sss" "${curves%\\n}" "$reps")
printf '5 TRAVELTIME commands of 11 curves x 360 distances: whole run %.4f s; warm %.4f s (%.2f ms a command)\n' \
  "$(median "${w[@]}")" "$kk" "$(awk -v s="$kk" 'BEGIN { print s * 200 }')"
