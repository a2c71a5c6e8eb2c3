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
# the same doubles.
# Each side is timed RUNS times (3 unless set); the best time counts.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"
files="${FILES:-100}"
npts="${NPTS:-100000}"

python3 "$top/tests/sessions/kebfixture.py" many "$work/in" "$files" "$npts"
cat "$work"/in/* >/dev/null
mkdir "$work/m"
echo "% does nothing" > "$work/m/nothing.m"
python3 - "$work/raw" "$files" "$npts" <<'PY'
import struct, sys
path, files, npts = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, 'wb') as f:
    f.write(struct.pack('<%dd' % (files * npts), *([1.0] * (files * npts))))
PY

now() { date +%s.%N; }
best() { printf '%s\n' "$@" | sort -g | head -1; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { print b - a }'; }
run_keb() {
  KEBAUX="$top/kebaux" "$keb" >"$work/keb.log" 2>&1
  if grep -q ERROR "$work/keb.log"; then
    grep ERROR "$work/keb.log" >&2
    exit 1
  fi
}

base=() mat=() oct=()
for ((r = 0; r < runs; ++r)); do
  t0=$(now)
  printf 'read dir %s/in/ *.keb\nquit\n' "$work" | run_keb
  base+=("$(since "$t0")")
  t0=$(now)
  printf 'setmat %s/m\nread dir %s/in/ *.keb\nmat nothing\nquit\n' "$work" "$work" | run_keb
  mat+=("$(since "$t0")")
  t0=$(now)
  octave-cli --quiet --norc --no-history --no-line-editing --no-window-system \
    --eval "fid = fopen('$work/raw'); x = fread(fid, [$npts $files], 'double'); fclose(fid);"
  oct+=("$(since "$t0")")
done
b=$(best "${base[@]}") m=$(best "${mat[@]}") o=$(best "${oct[@]}")
awk -v b="$b" -v m="$m" -v o="$o" -v f="$files" -v n="$npts" -v r="$runs" 'BEGIN {
  printf "method: whole = a whole KEB run (READ, MAT to the engine and back) against a whole Octave run (start, fread of the same doubles); wall-clock, best of %d\n", r
  printf "%d files of %d samples\n", f, n
  printf "  KEB READ + MAT (nothing.m): %.3f s (READ alone %.3f s)\n", m, b
  printf "  Octave fread of the raw:    %.3f s\n", o
  printf "  ratio:                      %.2f\n", m / o
}'
