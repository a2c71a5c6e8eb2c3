#!/usr/bin/env bash
# Benchmark of the workset bridge: 250 and 1000 KEB files of 10,000
# samples, each with an event, a station and three picks, read (READ
# mirrors them into the workset), then COMMIT, RECALL and ROLLBACK each run
# once; timed against cp of the same files in the same run. Not part of
# the tests.
#
#   bench/workset_mirror.sh [KEB-BINARY]
#
# Without a binary it builds a Release one in build-bench/. Each program
# run is timed RUNS times (3 unless set) and the best time counts; a
# command's time is that of a run with it less that of the run without it.
# Prints per-file times in milliseconds and the ratio of a whole READ run
# to a whole cp run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"
npts="${NPTS:-10000}"

# Best time of RUNS program runs with the given input lines.
keb_time() {
  local times=() t0 t1
  for ((r = 0; r < runs; ++r)); do
    t0=$(now)
    printf '%s\nquit\n' "$1" | KEBAUX="$top/kebaux" "$keb" >"$work/keb.log"
    t1=$(now)
    times+=("$(elapsed "$t0" "$t1")")
    if grep -q ERROR "$work/keb.log"; then
      echo "KEB failed:" >&2
      grep ERROR "$work/keb.log" >&2
      exit 1
    fi
  done
  best "${times[@]}"
}

method "whole = a whole KEB run that READs the files (start-up and QUIT included) against a whole run of cp of the same files (ratio READ run/cp); the command columns are the increments of KEB runs, wall-clock, best of $runs"
printf '%-6s %9s %9s %9s %9s %9s %7s\n' files cp READ COMMIT RECALL ROLLBACK run/cp
for files in 250 1000; do
  rm -rf "$work/in" "$work/copy"
  fixture_files "$files" "$npts" \
    NZYEAR=1999 NZJDAY=32 NZHOUR=12 NZMIN=0 NZSEC=0 NZMSEC=0 \
    EVLA=35.5 EVLO=-120.25 EVDP=12000 O=-30 MAG=5.5 IMAGTYP=52 STLA=36 STLO=-121 \
    A=10 KA=P T0=12 KT0=S T1=15 KT1=Lg
  cps=()
  for ((r = 0; r < runs; ++r)); do
    rm -rf "$work/copy"
    mkdir "$work/copy"
    time_into cps cp "$work"/in/*.keb "$work/copy/"
  done
  tcp=$(best "${cps[@]}")
  read_line="read dir $work/in/ *.keb"
  tnone=$(keb_time "")
  tread=$(keb_time "$read_line")
  tcommit=$(keb_time "$read_line
commit")
  trecall=$(keb_time "$read_line
recall")
  troll=$(keb_time "$read_line
rollback")
  awk -v n="$files" -v cp="$tcp" -v none="$tnone" -v rd="$tread" -v c="$tcommit" -v rc="$trecall" -v rb="$troll" \
    'BEGIN { ms = 1000 / n
             printf "%-6d %9.3f %9.3f %9.3f %9.3f %9.3f %7.1f\n", n, cp * ms, (rd - none) * ms,
                    (c - rd) * ms, (rc - rd) * ms, (rb - rd) * ms, rd / cp }'
done
echo "(milliseconds per file; READ includes mirroring into the workset)"
