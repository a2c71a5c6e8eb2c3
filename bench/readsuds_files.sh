#!/usr/bin/env bash
# Benchmark of READSUDS against READ of the same samples in many short
# files: FILES (1000) traces of NPTS (10,000) samples, as KEB files and as
# PC-SUDS files of one trace each (the readers' fixture sets of common.sh).
# Whole runs pinned to one core, CPU seconds (user + system), the two
# readers in alternating order, medians of RUNS (5); then the user
# milliseconds a file of each reader: over the first tenth of the files
# (start-up taken off) and over the files after them (the run of the first
# tenth taken off). A reader whose rows are merged into the workset through
# a walk of the rows before them pays more a file the more files came
# before. Under load, figures of the first tenth alone are rough.
#
#   bench/readsuds_files.sh [KEB-BINARY]
#
# Without a binary the checkout is built in Release form (build.sh). Not
# part of the tests.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
files="${FILES:-1000}"
npts="${NPTS:-10000}"
tenth=$((files / 10))

method "whole = a whole KEB run of READSUDS against one of READ of the same $files traces of $npts samples (one trace a file), pinned to core $core, CPU s (user + system), order alternated, medians of $runs; a file = the median user s of a run less that of the run before it (one that reads nothing, or the first tenth of the files), over the files between; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

reader_sets "$files" "$npts"
rm -rf "$work/css" "$work/gse"
cat "$work"/keb/* "$work"/suds/* >/dev/null

# The first tenth of the files, linked into folders of their own.
for kind in keb suds; do
  mkdir "$work/$kind-tenth"
  names=("$work/$kind"/*)
  for f in "${names[@]:0:tenth}"; do ln -s "../$kind/${f##*/}" "$work/$kind-tenth/${f##*/}"; done
done
read_all="wild echo off\nread dir keb/ *.keb"
suds_all="wild echo off\nreadsuds dir suds/ *.sud"
read_tenth="wild echo off\nread dir keb-tenth/ *.keb"
suds_tenth="wild echo off\nreadsuds dir suds-tenth/ *.sud"

# One pinned whole run: its CPU seconds, then its user seconds.
run_lines() {
  local seconds
  seconds=$(cpu_label="$2" keb_whole "$1")
  echo "$seconds $(cut -d' ' -f1 "$work/cpu")"
}

declare -A total user first rest
for ((r = 0; r < runs; ++r)); do
  order=(read suds)
  ((r % 2 == 0)) || order=(suds read)
  for side in "${order[@]}"; do
    for part in all tenth; do
      lines_var="${side}_${part}"
      read -r t u < <(run_lines "${!lines_var}" "$side $part")
      total[$side,$part]+="$t "
      user[$side,$part]+="$u "
    done
  done
  read -r t u < <(run_lines "wild echo off" "start-up")
  user[none]+="$u "
done

# shellcheck disable=SC2086
med() { median $1; }
# Milliseconds of user time a file between two runs' medians.
per_file() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.3f", 1000 * (a - b) / n }'; }
base=$(med "${user[none]}")
r_all=$(med "${total[read,all]}") s_all=$(med "${total[suds,all]}")
printf '%-40s %9s %9s %9s\n' run "READSUDS" "READ" "ratio"
printf '%-40s %9.3f %9.3f %9s\n' "whole, $files files (CPU s)" "$s_all" "$r_all" "$(ratio "$s_all" "$r_all")"
for side in suds read; do
  first[$side]=$(per_file "$(med "${user[$side,tenth]}")" "$base" "$tenth")
  rest[$side]=$(per_file "$(med "${user[$side,all]}")" "$(med "${user[$side,tenth]}")" $((files - tenth)))
done
printf '%-40s %9s %9s\n' "user ms a file, the first $tenth" "${first[suds]}" "${first[read]}"
printf '%-40s %9s %9s\n' "user ms a file, the $((files - tenth)) after them" "${rest[suds]}" "${rest[read]}"
