#!/usr/bin/env bash
# Benchmark of the main road: READ of KEB binary files followed by WRITE of
# all of them into another directory, as whole KEB runs against whole runs
# of the C program read_write_files.c (the same files read into one area
# advised for huge pages, swapped, their minimum, maximum and mean taken
# into the header, swapped back and written) and of cp. The C program runs
# twice: writing each file as WRITE does, into a temporary beside it that
# is renamed over it (so that a failed write leaves the old file as it
# was; "C s", the like-for-like anchor), and truncating and writing in
# place ("C in place", the floor of what the bytes cost). The sets: a day at
# 100 Hz (one file of 8,640,000 samples of Gaussian noise, with a station
# and channel name), then the same samples cut short as event data comes:
# 1000 files of 100,000 samples, 100 of 100,000 and 1000 of 10,000 (with
# FILES or NPTS set, FILES (1000) files of NPTS (100,000) samples alone).
# KEB's files and the C program's are compared byte for byte, so both take
# the same mean. Not part of the tests.
#
#   bench/read_write.sh [KEB-BINARY]
#
# Without a binary it builds a Release one (build.sh). CPU seconds, pinned
# to one core, medians of RUNS (5) runs taken in alternating order (KEB, C,
# C in place, cp, then cp, C in place, C, KEB); user and system seconds and
# page faults printed after the table; the page cache warm.
# QUICK=1 leaves out the day and the 1000 files of 100,000 samples.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
# The sets of short files, "FILES NPTS" each.
if [[ -n "${FILES:-}${NPTS:-}" ]]; then
  shorts=("${FILES:-1000} ${NPTS:-100000}")
elif [[ "${QUICK:-}" == 1 ]]; then
  shorts=("100 100000" "1000 10000")
else
  shorts=("1000 100000" "100 100000" "1000 10000")
fi
method "whole = a whole KEB run (start, READ, WRITE, QUIT) against a whole run of read_write_files.c (writing beside and renaming as WRITE does, and in place) and of cp on the same files; CPU s (user + system) pinned to core $core, order alternated, medians of $runs; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

c_anchor read_write_files
sets=()
if [[ "${QUICK:-}" != 1 ]]; then
  mkdir -p "$work/day"
  noise_files 1 8640000 "$work/day" stations
  sets+=(day)
fi
for short in "${shorts[@]}"; do
  read -r files npts <<<"$short"
  fixture_files "$files" "$npts"
  mkdir -p "$work/many-$files-$npts"
  mv "$work"/in/*.keb "$work/many-$files-$npts/"
  sets+=("many-$files-$npts")
done

printf '%-34s %8s %8s %10s %8s %7s %10s %7s\n' set "KEB s" "C s" "C in place" "cp s" KEB/C "KEB/in pl" KEB/cp
for set in "${sets[@]}"; do
  k=() a=() p=() c=()
  for ((r = 0; r < runs; ++r)); do
    rm -rf "$work/keb-out" "$work/c-out" "$work/cp-out" "$work/p-out"
    mkdir "$work/keb-out" "$work/c-out" "$work/cp-out" "$work/p-out"
    # KEB, C, C in place, cp in one run and the reverse in the next.
    order=(keb c p cp)
    ((r % 2 == 0)) || order=(cp p c keb)
    for side in "${order[@]}"; do
      case "$side" in
        keb) k+=("$(cpu_label="KEB READ+WRITE, $set" keb_whole "read dir $set/ *.keb\nwrite dir keb-out/ over")") ;;
        c) a+=("$(cpu_label="read_write_files -b, $set" pinned_cpu /dev/null "$work/read_write_files" -b c-out "$work/$set"/*.keb)") ;;
        p) p+=("$(cpu_label="read_write_files in place, $set" pinned_cpu /dev/null "$work/read_write_files" p-out "$work/$set"/*.keb)") ;;
        cp) c+=("$(cpu_label="cp, $set" pinned_cpu /dev/null cp "$work/$set"/*.keb cp-out/)") ;;
      esac
    done
  done
  for f in "$work/$set"/*.keb; do
    name=$(basename "$f")
    for other in c-out p-out; do
      cmp -s "$work/keb-out/$name" "$work/$other/$name" ||
        { echo "$(basename "$0"): KEB's $name differs from the C program's ($other)" >&2; exit 1; }
    done
  done
  count=$(ls "$work/$set" | wc -l)
  n=8640000
  [[ "$set" == day ]] || n="${set##*-}"
  kk=$(median "${k[@]}") aa=$(median "${a[@]}") pp=$(median "${p[@]}") cc=$(median "${c[@]}")
  printf '%-34s %8.3f %8.3f %10.3f %8.3f %7s %10s %7s\n' "$count file(s) of $n samples" "$kk" "$aa" "$pp" "$cc" \
    "$(ratio "$kk" "$aa")" "$(ratio "$kk" "$pp")" "$(ratio "$kk" "$cc")"
done
