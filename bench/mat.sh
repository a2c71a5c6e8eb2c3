#!/usr/bin/env bash
# Benchmark of MAT under GNU Octave: FILES KEB files of NPTS samples (100 of
# 100,000 unless set) sent through MAT to an M-file that does nothing and
# taken back, timed against Octave starting and reading the same doubles
# from one raw file with fread. Not part of the tests.
#
#   bench/mat.sh [KEB-BINARY]
#
# Whole runs on both sides: a KEB run that reads the files and runs MAT
# (the engine's start is MAT's) against an Octave run that starts and reads
# the same doubles. CPU seconds (the engine's and Octave's included),
# pinned to one core, medians of RUNS (5).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
files="${FILES:-100}"
npts="${NPTS:-100000}"

fixture_files "$files" "$npts"
mkdir "$work/m"
echo "% does nothing" > "$work/m/nothing.m"
/usr/bin/python3 - "$work/raw" "$files" "$npts" <<'PY'
import struct, sys
path, files, npts = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, 'wb') as f:
    f.write(struct.pack('<%dd' % (files * npts), *([1.0] * (files * npts))))
PY

method "whole = a whole KEB run (READ, MAT to the engine and back) against a whole Octave run (start, fread of the same doubles); CPU s pinned to core $core, medians of $runs"
read -r m o < <(whole_pair "setmat m\nread dir in/ *.keb\nmat nothing" octave-cli --quiet --norc --no-history \
  --no-line-editing --no-window-system --eval "fid = fopen('raw'); x = fread(fid, [$npts $files], 'double'); fclose(fid);")
b=()
for ((r = 0; r < runs; ++r)); do b+=("$(keb_whole "read dir in/ *.keb")"); done
printf '%d files of %d samples\n' "$files" "$npts"
printf '  KEB READ + MAT (nothing.m): %.3f s (READ alone %.3f s)\n' "$m" "$(median "${b[@]}")"
printf '  Octave fread of the raw:    %.3f s\n' "$o"
printf '  ratio:                      %s\n' "$(ratio "$m" "$o")"
