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
# Each set is timed twice, every side writing into a folder of its own:
# into a fresh folder (emptied and made anew just before the run) and over
# old files (the folder holding the files that side wrote in its run
# before, a first run untimed). The state of the folder costs more than any
# difference between the writers: a file replaced, by a rename or by
# truncation, has its pages and blocks given back, and the file system
# allocates and starts writing the new file at once (it does so when a file
# is replaced, so that a crash leaves the old or the new file), about twice
# the system time of writing into a fresh folder. A figure is fair only
# with both sides in the same state.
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

printf '%-46s %8s %8s %10s %8s %7s %10s %7s\n' set "KEB s" "C s" "C in place" "cp s" KEB/C "KEB/in pl" KEB/cp
# One timed run of a side into its folder $work/out-SIDE-STATE: "fresh"
# empties the folder first, "over" writes over the files it holds, "fill"
# makes the folder of "over" and its files (a run not counted).
side_run() {
  local side="$1" state="$2" set="$3" dir="out-$1-${2/fill/over}"
  [[ "$state" == over ]] || rm -rf "${work:?}/$dir"
  mkdir -p "$work/$dir"
  case "$side" in
    keb) cpu_label="KEB READ+WRITE, $set, $state" keb_whole "read dir $set/ *.keb\nwrite dir $dir/ over" ;;
    c) cpu_label="read_write_files -b, $set, $state" pinned_cpu /dev/null "$work/read_write_files" -b "$dir" "$work/$set"/*.keb ;;
    p) cpu_label="read_write_files in place, $set, $state" pinned_cpu /dev/null "$work/read_write_files" "$dir" "$work/$set"/*.keb ;;
    cp) cpu_label="cp, $set, $state" pinned_cpu /dev/null cp "$work/$set"/*.keb "$dir/" ;;
  esac
}
# The system calls a file of one untimed run of KEB or of the C program
# writing beside (side keb or c) under strace, in the folder's state.
calls_a_file() {
  local side="$1" state="$2" set="$3" count="$4" dir="out-$1-$2"
  [[ "$state" == over ]] || rm -rf "${work:?}/$dir"
  mkdir -p "$work/$dir"
  if [[ "$side" == keb ]]; then
    printf 'read dir %s/ *.keb\nwrite dir %s/ over\nquit\n' "$set" "$dir" >"$work/lines"
    (cd "$work" && KEBAUX="$top/kebaux" strace -f -c -o "$work/strace.out" "$keb" <"$work/lines" >/dev/null 2>&1)
  else
    (cd "$work" && strace -f -c -o "$work/strace.out" "$work/read_write_files" -b "$dir" "$work/$set"/*.keb)
  fi
  awk -v n="$count" '$NF == "total" { printf "%.1f", $4 / n }' "$work/strace.out"
}
calls=()
for set in "${sets[@]}"; do
  count=$(ls "$work/$set" | wc -l)
  n=8640000
  [[ "$set" == day ]] || n="${set##*-}"
  for state in fresh over; do
    # The folders of the runs over old files hold each side's own files.
    if [[ "$state" == over ]]; then
      for side in keb c p cp; do side_run "$side" fill "$set" >/dev/null; done
    fi
    k=() a=() p=() c=()
    for ((r = 0; r < runs; ++r)); do
      # KEB, C, C in place, cp in one run and the reverse in the next.
      order=(keb c p cp)
      ((r % 2 == 0)) || order=(cp p c keb)
      for side in "${order[@]}"; do
        case "$side" in
          keb) k+=("$(side_run keb "$state" "$set")") ;;
          c) a+=("$(side_run c "$state" "$set")") ;;
          p) p+=("$(side_run p "$state" "$set")") ;;
          cp) c+=("$(side_run cp "$state" "$set")") ;;
        esac
      done
    done
    for f in "$work/$set"/*.keb; do
      name=$(basename "$f")
      for other in c p; do
        cmp -s "$work/out-keb-$state/$name" "$work/out-$other-$state/$name" ||
          { echo "$(basename "$0"): KEB's $name differs from the C program's ($other, $state)" >&2; exit 1; }
      done
    done
    kk=$(median "${k[@]}") aa=$(median "${a[@]}") pp=$(median "${p[@]}") cc=$(median "${c[@]}")
    where="fresh folder"
    [[ "$state" == fresh ]] || where="over old files"
    printf '%-46s %8.3f %8.3f %10.3f %8.3f %7s %10s %7s\n' "$count file(s) of $n samples, $where" "$kk" "$aa" "$pp" "$cc" \
      "$(ratio "$kk" "$aa")" "$(ratio "$kk" "$pp")" "$(ratio "$kk" "$cc")"
    if command -v strace >/dev/null; then
      calls+=("$(printf '%-46s %8s %8s' "$count file(s) of $n samples, $where" \
        "$(calls_a_file keb "$state" "$set" "$count")" "$(calls_a_file c "$state" "$set" "$count")")")
    fi
  done
  rm -rf "$work"/out-*
done
if ((${#calls[@]} > 0)); then
  echo "system calls a file, start-up included (strace -c -f, one run each):"
  printf '%-46s %8s %8s\n' set KEB "C -b"
  printf '%s\n' "${calls[@]}"
else
  echo "(without strace, no count of system calls)"
fi
