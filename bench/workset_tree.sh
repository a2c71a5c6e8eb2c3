#!/usr/bin/env bash
# Benchmark of the workset library: trees of 250 and 1000 traces (20 rows
# and 10,000 samples each) are built, copied, merged into a tree whose ids
# all clash, thinned by deleting every other waveform and collected, then
# deleted. The anchor makes and frees the same blocks with plain new and
# delete in the same run, the two sides in alternating order. Not part of
# the tests.
#
#   bench/workset_tree.sh [RUNS]
#
# Builds the driver (bench/workset_tree.cpp) in Release (build.sh), runs it
# pinned to one core (CORE, the last one unless set) and prints per-trace
# CPU times in microseconds (medians of RUNS, 5 unless given), the user and
# system seconds of each side apart, then the two ratios the library aims
# at: the per-trace time at 1000 traces over that at 250 (aim: at most
# 1.5), and the library's total over the anchor at 1000 traces (aim: at
# most 5).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"
runs="${1:-5}"
core="${CORE:-$(($(nproc) - 1))}"
bench_build workset_tree_bench
out="$(taskset -c "$core" "$bench_dir/workset_tree_bench" "$runs")"
echo "method: warm = the workset library inside the bench driver against the same block work with plain new and delete inside the same driver, pinned to core $core, the two sides in alternating order, user + system CPU s (getrusage), medians of $runs; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "per-trace CPU times in microseconds (medians of $runs):"
echo "$out"
echo "$out" | awk 'NR == 2 { t250 = $7 } NR == 3 { t1000 = $7; a1000 = $8 }
  END {
    printf "per-trace time at 1000 over 250: %.2f (aim <= 1.5)\n", t1000 / t250
    printf "library over anchor at 1000:     %.2f (aim <= 5)\n", t1000 / a1000
  }'
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
