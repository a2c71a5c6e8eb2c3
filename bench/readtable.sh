#!/usr/bin/env bash
# Benchmark of READTABLE: a text table of 1,000,000 lines (an X column and
# two Y columns, blank- and tab-separated) read into two unevenly spaced
# data files. Not part of the tests.
#
#   bench/readtable.sh [KEB-BINARY]
#
# Without a binary it builds a Release one in build-bench/. The table is in
# the page cache; the read is timed RUNS times (3 unless set) and the best
# time counts. For comparison it also times a plain pass over the same text
# (wc -l). The column arrays grow by doubling from 500 values, so a table of
# n lines costs about log2(n/500) copies per column and no allocation per
# line.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"
method "whole = a whole KEB run (start, READTABLE, QUIT) beside a whole run of wc -l over the same text, wall-clock, best of $runs"
lines="${LINES_IN_TABLE:-1000000}"

awk -v n="$lines" 'BEGIN {
  for (i = 0; i < n; ++i)
    printf "%.3f %.6e\t%.6e\n", i * 0.01, sin(i * 0.001) * 1000, cos(i * 0.002) - 0.5
}' > "$work/table.txt"
cat "$work/table.txt" >/dev/null   # into the page cache

wc_times=()
keb_times=()
for ((r = 0; r < runs; ++r)); do
  time_into wc_times wc -l "$work/table.txt" >/dev/null

  t0=$(now)
  printf 'readtable content xyy dir %s table.txt\nmessage %%KEBNFILES%% &1,NPTS& &2,E&\nquit\n' "$work" |
    KEBAUX="$top/kebaux" "$keb" >"$work/keb.log"
  t1=$(now)
  keb_times+=("$(elapsed "$t0" "$t1")")
  if grep -q -e ERROR -e WARNING "$work/keb.log" || ! grep -q "^ $lines\$" "$work/keb.log"; then
    echo "KEB did not read the table:" >&2
    cat "$work/keb.log" >&2
    exit 1
  fi
done

printf 'table: %d lines, 3 columns (%s MB)\n' "$lines" "$(du -m "$work/table.txt" | cut -f1)"
printf 'wc -l:       %.3f s (best of %d)\n' "$(best "${wc_times[@]}")" "$runs"
printf 'READTABLE:   %.3f s (best of %d, start-up and QUIT included)\n' "$(best "${keb_times[@]}")" "$runs"
