#!/usr/bin/env bash
# Benchmark of the alphanumeric and XDR forms: FILES KEB files of NPTS
# samples (100 of 100,000 unless set) written with WRITE ALPHA and read back
# with READ ALPHA, timed against NumPy writing and reading the same numbers
# with savetxt/loadtxt ("%#15.7g", five to a line); and written with WRITE
# XDR and read back with READ XDR, timed against cp of the same files. Not
# part of the tests.
#
#   bench/alpha_xdr.sh [KEB-BINARY]
#
# Whole runs on both sides: a KEB run that reads the binary files, writes
# and reads the other form, against a Python run that reads the same files
# and writes and reads the text, and a run of cp of the same files into a
# directory and cat of the copies. Each side is timed RUNS times (5 unless
# set) by its CPU seconds, pinned to one core, the order of the sides
# alternated from round to round; the medians count, and the user and
# system seconds are printed after them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
files="${FILES:-100}"
npts="${NPTS:-100000}"

fixture_files "$files" "$npts"

cat >"$work/np.py" <<'PY'
import os, sys
import numpy as np
src, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
arrays = []
for name in sorted(os.listdir(src)):
    data = open(os.path.join(src, name), "rb").read()
    arrays.append(np.frombuffer(data, dtype=">f4", offset=632).astype(np.float32))
for k, a in enumerate(arrays):
    path = os.path.join(out, "%04d.txt" % k)
    np.savetxt(path, a.reshape(-1, 5), fmt="%#15.7g", delimiter="")
    back = np.loadtxt(path, dtype=np.float32)
PY
# One form's round trip in a whole KEB run: the write and read commands
# and the directory.
trip() { cpu_label="KEB $1 + $2" keb_whole "read dir $work/in/ *.keb\n$1 dir $3/ over\n$2 dir $3/ *.keb"; }
alpha=() xdr=() np=() cpt=()
for ((r = 0; r < runs; ++r)); do
  rm -rf "$work/a" "$work/x" "$work/c" "$work/np" && mkdir "$work/a" "$work/x" "$work/c"
  # KEB first in one round, the anchors first in the next.
  order=(keb anchors)
  ((r % 2 == 0)) || order=(anchors keb)
  for side in "${order[@]}"; do
    if [[ "$side" == keb ]]; then
      alpha+=("$(trip "write alpha" "read alpha" "$work/a")")
      xdr+=("$(trip "write xdr" "read xdr" "$work/x")")
    else
      cpt+=("$(cpu_label="cp + cat" pinned_cpu /dev/null sh -c "cp '$work'/in/*.keb '$work/c/' && cat '$work'/c/*.keb >/dev/null")")
      np+=("$(cpu_label="NumPy savetxt + loadtxt" pinned_cpu /dev/null /usr/bin/python3 "$work/np.py" "$work/in" "$work/np")")
    fi
  done
done
[[ $(ls "$work/a" | wc -l) == "$files" && $(ls "$work/x" | wc -l) == "$files" ]] ||
  { echo "KEB did not write the $files files" >&2; exit 1; }

ta=$(median "${alpha[@]}")
tx=$(median "${xdr[@]}")
tn=$(median "${np[@]}")
tc=$(median "${cpt[@]}")
method "whole = a whole KEB run (READ of the KEB files, the WRITE and READ of the form) against a whole Python run (reading the same files, savetxt, loadtxt) and a whole run of cp of the same files into a directory and cat of the copies; CPU s (user + system) pinned to core $core, order alternated, medians of $runs; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'files: %d of %d samples\n' "$files" "$npts"
printf 'WRITE ALPHA + READ ALPHA: %.3f s   NumPy savetxt + loadtxt: %.3f s   ratio %.2f\n' \
  "$ta" "$tn" "$(awk -v a="$ta" -v b="$tn" 'BEGIN { print a / b }')"
printf 'WRITE XDR + READ XDR:     %.3f s   cp + cat:                %.3f s   ratio %.2f\n' \
  "$tx" "$tc" "$(awk -v a="$tx" -v b="$tc" 'BEGIN { print a / b }')"
