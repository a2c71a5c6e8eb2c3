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
# directory and cat of the copies. Each side is timed RUNS times (5 unless
# set) by its CPU seconds, pinned to one core, the order of the sides
# alternated from round to round; the medians count, and the user and
# system seconds are printed after them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
files="${FILES:-1000}"
npts="${NPTS:-100000}"

fixture_files "$files" "$npts"
# SEG-Y files need a reference time.
printf 'read dir %s/in/ *.keb\nchnhdr nzyear 2001 nzjday 1 nzhour 0 nzmin 0 nzsec 0 nzmsec 0\nwrite over\nquit\n' \
  "$work" | KEBAUX="$top/kebaux" "$keb" >/dev/null

# One form's round trip in a whole KEB run: the write and read commands
# and the directory.
trip() { cpu_label="KEB $1 + $2" keb_whole "read dir $work/in/ *.keb\n$1 dir $3/ over\n$2 dir $3/ *.keb"; }
copy() { cpu_label="cp + cat into $(basename "$1")/" pinned_cpu /dev/null sh -c "cp '$work'/in/*.keb '$1/' && cat '$1'/*.keb >/dev/null"; }
segy=() vdf=() cps=() cpv=()
for ((r = 0; r < runs; ++r)); do
  rm -rf "$work/s" "$work/v" "$work/cs" "$work/cv" && mkdir "$work/s" "$work/v" "$work/cs" "$work/cv"
  # KEB first in one round, the copies first in the next.
  if ((r % 2 == 0)); then
    segy+=("$(trip "write segy" "read segy" "$work/s")")
    cps+=("$(copy "$work/cs")")
    cpv+=("$(copy "$work/cv")")
    vdf+=("$(trip writevdf readvdf "$work/v")")
  else
    cps+=("$(copy "$work/cs")")
    segy+=("$(trip "write segy" "read segy" "$work/s")")
    vdf+=("$(trip writevdf readvdf "$work/v")")
    cpv+=("$(copy "$work/cv")")
  fi
done
[[ $(ls "$work/s" | wc -l) == "$files" && $(ls "$work/v" | wc -l) == "$files" ]] ||
  { echo "KEB did not write the $files files" >&2; exit 1; }

ts=$(median "${segy[@]}")
tv=$(median "${vdf[@]}")
tcs=$(median "${cps[@]}")
tcv=$(median "${cpv[@]}")
method "whole = a whole KEB run (READ of the KEB files, the WRITE and READ of the form) against a whole run of cp of the same files into a directory and cat of the copies (the same bytes read, written and read back); CPU s (user + system) pinned to core $core, order alternated, medians of $runs; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'files: %d of %d samples\n' "$files" "$npts"
printf 'WRITE SEGY + READ SEGY:   %.3f s   cp + cat: %.3f s   ratio %.2f\n' \
  "$ts" "$tcs" "$(awk -v a="$ts" -v b="$tcs" 'BEGIN { print a / b }')"
printf 'WRITEVDF + READVDF:       %.3f s   cp + cat: %.3f s   ratio %.2f\n' \
  "$tv" "$tcv" "$(awk -v a="$tv" -v b="$tcv" 'BEGIN { print a / b }')"
