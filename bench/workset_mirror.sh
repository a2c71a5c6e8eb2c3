#!/usr/bin/env bash
# Benchmark of the workset bridge: 250 and 1000 KEB files of 10,000
# samples, each with an event, a station and three picks, read (READ
# mirrors them into the workset), then COMMIT, RECALL and ROLLBACK. Not
# part of the tests.
#   READ: a whole KEB run (start, READ, QUIT) against a whole run of cp of
#     the same files (the same bytes read and written);
#   COMMIT, RECALL, ROLLBACK: KEB's own figures, warm (the command repeated
#     inside one KEB run after READ: the run with REPS + 1 less the run
#     with one, over REPS); no anchor does the same copying between the
#     data files and the workset's rows, so no ratio.
# CPU seconds, pinned to one core, medians of RUNS (5), in milliseconds per
# file.
#
#   bench/workset_mirror.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
reps="${REPS:-10}"
npts="${NPTS:-10000}"

method "READ: whole = a whole KEB run (start, READ, QUIT) against a whole run of cp of the same files; COMMIT, RECALL, ROLLBACK: KEB alone, warm = the command repeated inside one KEB run after READ, no anchor; CPU s pinned to core $core, medians of $runs"
printf '%-6s %9s %9s %7s | %9s %9s %9s\n' files "READ run" "cp run" ratio COMMIT RECALL ROLLBACK
for files in 250 1000; do
  rm -rf "$work/in" "$work/copy"
  mkdir "$work/copy"
  fixture_files "$files" "$npts" \
    NZYEAR=1999 NZJDAY=32 NZHOUR=12 NZMIN=0 NZSEC=0 NZMSEC=0 \
    EVLA=35.5 EVLO=-120.25 EVDP=12000 O=-30 MAG=5.5 IMAGTYP=52 STLA=36 STLO=-121 \
    A=10 KA=P T0=12 KT0=S T1=15 KT1=Lg
  read_line="read dir in/ *.keb"
  read -r kr cr < <(whole_pair "$read_line" cp "$work"/in/*.keb "$work/copy/")
  t=()
  for c in commit recall rollback; do t+=("$(keb_warm "$read_line" "$c" "$reps")"); done
  awk -v n="$files" -v k="$kr" -v c="$cr" -v r="$(ratio "$kr" "$cr")" -v a="${t[0]}" -v b="${t[1]}" -v d="${t[2]}" \
    'BEGIN { ms = 1000 / n
             printf "%-6d %9.3f %9.3f %7s | %9.4f %9.4f %9.4f\n", n, k * ms, c * ms, r, a * ms, b * ms, d * ms }'
done
echo "(milliseconds per file; READ includes mirroring into the workset)"
