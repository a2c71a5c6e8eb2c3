#!/usr/bin/env bash
# Benchmark of the unary and binary operations: FILES files of NPTS samples
# are read, then one command works on all of them (ADD, MUL, SQRT after
# ABS, INT, DIF FIVE, ADDF, MERGE). The time of the READ alone is
# subtracted, so each line gives the command's own time and its rate in
# samples per second. Not part of the tests.
#
#   bench/unary_binary.sh [KEB-BINARY]
#
# Without a binary it builds a Release one in build-bench/. Each command is
# timed RUNS times (3 unless set) and the best time counts.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"
method "KEB alone: each command's time, a run with it less a run that only reads, wall-clock, best of $runs; no anchor"
files="${FILES:-200}"
npts="${NPTS:-100000}"

fixture_files "$files" "$npts" KSTNM=ABC
fix="python3 $top/tests/sessions/kebfixture.py"
$fix write "$work/op.keb" NPTS="$npts"
$fix write "$work/next.keb" NPTS="$npts" B="$npts" KSTNM=ABC KCMPNM=BHZ

# Best time of a run of READ followed by the given commands.
timed() {
  local times=()
  for ((r = 0; r < runs; ++r)); do
    local t0 t1
    t0=$(now)
    printf 'wild echo off\nread dir %s/in/ *.keb\n%b\nquit\n' "$work" "$1" |
      KEBAUX="$top/kebaux" "$keb" >"$work/keb.log"
    t1=$(now)
    if grep -q ERROR "$work/keb.log"; then
      echo "the run of '$1' failed:" >&2
      grep ERROR "$work/keb.log" >&2
      exit 1
    fi
    times+=("$(elapsed "$t0" "$t1")")
  done
  best "${times[@]}"
}

tread=$(timed "")
printf 'files: %d of %d samples; READ alone %.3f s (best of %d)\n' "$files" "$npts" "$tread" "$runs"
total=$((files * npts))
for pair in "ADD|add 1" "MUL|mul -2" "ABS, SQRT|abs\nsqrt" "INT|int" "DIF FIVE|dif five" \
            "ADDF|addf $work/op.keb" "MERGE|merge $work/next.keb"; do
  label="${pair%%|*}"
  cmd="${pair#*|}"
  t=$(timed "$cmd")
  own=$(awk -v a="$t" -v b="$tread" 'BEGIN { d = a - b; print (d > 0 ? d : 0) }')
  printf '%-10s %.3f s  %8.1f M samples/s\n' "$label" "$own" \
    "$(awk -v n="$total" -v s="$own" 'BEGIN { print (s > 0 ? n / s / 1e6 : 0) }')"
done
