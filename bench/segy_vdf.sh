#!/usr/bin/env bash
# Benchmark of the SEG-Y and VDF forms: FILES KEB files of NPTS samples
# (1000 of 100,000 unless set) written with WRITE SEGY and read back with
# READ SEGY, then the same with VDF (WRITEVDF, READVDF), each timed against
# cp and cat of the same files. Not part of the tests.
#
#   bench/segy_vdf.sh [KEB-BINARY]
#
# Whole runs on both sides: a KEB run that reads the binary files, writes
# and reads the other form, against a run of cp of the same files into a
# directory and cat of the copies. Each side is timed RUNS times (3 unless
# set); the best time counts.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"
files="${FILES:-1000}"
npts="${NPTS:-100000}"

fixture_files "$files" "$npts"
# SEG-Y files need a reference time.
printf 'read dir %s/in/ *.keb\nchnhdr nzyear 2001 nzjday 1 nzhour 0 nzmin 0 nzsec 0 nzmsec 0\nwrite over\nquit\n' \
  "$work" | KEBAUX="$top/kebaux" "$keb" >/dev/null

segy=() vdf=() cps=() cpv=()
for ((r = 0; r < runs; ++r)); do
  rm -rf "$work/s" "$work/v" "$work/cs" "$work/cv" && mkdir "$work/s" "$work/v" "$work/cs" "$work/cv"

  time_into segy roundtrip "write segy" "read segy" "$work/s"
  time_into cps sh -c "cp '$work'/in/*.keb '$work/cs/' && cat '$work'/cs/*.keb >/dev/null"
  time_into vdf roundtrip writevdf readvdf "$work/v"
  time_into cpv sh -c "cp '$work'/in/*.keb '$work/cv/' && cat '$work'/cv/*.keb >/dev/null"
done
[[ $(ls "$work/s" | wc -l) == "$files" && $(ls "$work/v" | wc -l) == "$files" ]] ||
  { echo "KEB did not write the $files files" >&2; exit 1; }

ts=$(best "${segy[@]}")
tv=$(best "${vdf[@]}")
tcs=$(best "${cps[@]}")
tcv=$(best "${cpv[@]}")
method "whole = a whole KEB run (READ of the KEB files, the WRITE and READ of the form) against a whole run of cp of the same files into a directory and cat of the copies (the same bytes read, written and read back); wall-clock, best of $runs"
printf 'files: %d of %d samples\n' "$files" "$npts"
printf 'WRITE SEGY + READ SEGY:   %.3f s   cp + cat: %.3f s   ratio %.2f\n' \
  "$ts" "$tcs" "$(awk -v a="$ts" -v b="$tcs" 'BEGIN { print a / b }')"
printf 'WRITEVDF + READVDF:       %.3f s   cp + cat: %.3f s   ratio %.2f\n' \
  "$tv" "$tcv" "$(awk -v a="$tv" -v b="$tcv" 'BEGIN { print a / b }')"
