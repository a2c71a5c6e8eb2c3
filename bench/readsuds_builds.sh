#!/usr/bin/env bash
# Benchmark of READSUDS against another build of KEB (the anchor: a build
# from before a change, to show what the change costs) and against READ of
# the same samples, at two sizes: 1000 files of 10^4 samples and 40 files
# of 10^6 (one trace a file; SIZES, "FILESxNPTS ...", to change). The
# samples are whole-number noise at 100 samples a second, as KEB files and
# as PC-SUDS files of float samples. Whole runs pinned to one core, CPU
# seconds (user + system), the four runs of a round (each build's READSUDS
# and READ) in alternating order (new, other, other, new; READSUDS, READ,
# READ, READSUDS), medians of RUNS (5). Not part of the tests.
#
#   bench/readsuds_builds.sh KEB-BINARY OTHER-KEB-BINARY
set -euo pipefail
other="${2:?usage: readsuds_builds.sh KEB-BINARY OTHER-KEB-BINARY}"
other="$(realpath "$other")"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
new="$keb"
runs="${RUNS:-5}"
sizes="${SIZES:-1000x10000 40x1000000}"

method "whole KEB runs of READSUDS and of READ of the same traces, this build against $other," \
  "pinned to core $core, CPU s (user + system), builds and readers in alternating order, medians of $runs;" \
  "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# FILES traces of NPTS samples in every reader's form (`reader_sets` of
# common.sh: the KEB files and the PC-SUDS files this script reads among
# them), read once into the page cache.
sets() {
  rm -rf "$work/keb" "$work/css" "$work/gse" "$work/suds"
  reader_sets "$1" "$2"
  cat "$work"/keb/* "$work"/suds/* >/dev/null
}

read_lines="wild echo off\nread dir keb/ *.keb"
suds_lines="wild echo off\nreadsuds dir suds/ *.sud"
# One whole run: `one BUILD READER SIZE` adds its CPU seconds to `t[...]`.
declare -A t
one() {
  local name lines
  name=$([[ "$1" == "$new" ]] && echo new || echo other)
  lines="${2}_lines"
  keb="$1"
  t[$name,$2,$3]+="$(cpu_label="$name $2 $3" keb_whole "${!lines}") "
}

printf '%-14s %10s %10s %10s %10s %10s %12s %12s\n' size "SUDS new" "SUDS other" "new/other" "READ new" \
  "READ other" "SUDS/READ new" "SUDS/READ other"
for size in $sizes; do
  sets "${size%x*}" "${size#*x}"
  for ((r = 0; r < runs; ++r)); do
    builds=("$new" "$other")
    readers=(suds read)
    ((r % 2 == 0)) || { builds=("$other" "$new"); readers=(read suds); }
    for b in "${builds[@]}"; do
      for reader in "${readers[@]}"; do one "$b" "$reader" "$size"; done
    done
  done
  # shellcheck disable=SC2086
  sn=$(median ${t[new,suds,$size]}) so=$(median ${t[other,suds,$size]})
  # shellcheck disable=SC2086
  rn=$(median ${t[new,read,$size]}) ro=$(median ${t[other,read,$size]})
  printf '%-14s %10.3f %10.3f %10s %10.3f %10.3f %12s %12s\n' "$size" "$sn" "$so" "$(ratio "$sn" "$so")" "$rn" "$ro" \
    "$(ratio "$sn" "$rn")" "$(ratio "$so" "$ro")"
done
