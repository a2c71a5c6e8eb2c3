#!/usr/bin/env bash
# Benchmark of READTABLE: a text table of 1,000,000 lines (an X column and
# two Y columns, blank- and tab-separated) read into two unevenly spaced
# data files, against a small C program reading the same table into the
# same three columns (table_read.c: strtof, columns grown by doubling, the
# extrema of each Y column). Two figures:
#   whole: a KEB run (start, READTABLE, QUIT) against a whole run of the C
#     program on the same table;
#   warm: READTABLE repeated inside one KEB run (the run with REPS + 1 less
#     the run with one, over REPS) against the reading repeated inside the
#     C program.
# CPU seconds, pinned to one core, medians of RUNS (5). The column arrays
# grow by doubling from 500 values on both sides. Not part of the tests.
#
#   bench/readtable.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
reps="${REPS:-3}"
lines="${LINES_IN_TABLE:-1000000}"

awk -v n="$lines" 'BEGIN {
  for (i = 0; i < n; ++i)
    printf "%.3f %.6e\t%.6e\n", i * 0.01, sin(i * 0.001) * 1000, cos(i * 0.002) - 0.5
}' > "$work/table.txt"
cat "$work/table.txt" >/dev/null   # into the page cache
c_anchor table_read

read_line="readtable content xyy dir $work table.txt"
keb_whole "$read_line\nmessage %KEBNFILES% &1,NPTS& &2,E&" >/dev/null
if grep -q WARNING "$work/run.log" || ! grep -q "^ $lines\$" "$work/run.log"; then
  echo "KEB did not read the table:" >&2
  cat "$work/run.log" >&2
  exit 1
fi
(cd "$work" && ./table_read whole table.txt) | grep -q "^$lines " ||
  { echo "the C reader did not read the table" >&2; exit 1; }

method "whole = a whole KEB run (start, READTABLE, QUIT) against a whole run of a C program reading the same table into the same columns; warm = the reading repeated inside one process on each side; CPU s pinned to core $core, medians of $runs"
printf 'table: %d lines, 3 columns (%s MB)\n' "$lines" "$(du -m "$work/table.txt" | cut -f1)"
read -r kw aw < <(whole_pair "$read_line" ./table_read whole table.txt)
read -r kk ak < <(warm_pair "" "$read_line" "$reps" ./table_read warm table.txt "$reps")
printf 'READTABLE: whole %.3f s, C %.3f s, ratio %s; warm %.3f s, C %.3f s, ratio %s\n' \
  "$kw" "$aw" "$(ratio "$kw" "$aw")" "$kk" "$ak" "$(ratio "$kk" "$ak")"
