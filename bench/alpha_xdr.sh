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
# KEB's share is the time of a run that reads the binary files, writes and
# reads the other form, less the time of a run that only reads the binary
# files. Each side is timed RUNS times (3 unless set); the best time counts.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"
files="${FILES:-100}"
npts="${NPTS:-100000}"

fixture_files "$files" "$npts"

base=() alpha=() xdr=() np=() cpt=()
for ((r = 0; r < runs; ++r)); do
  rm -rf "$work/a" "$work/x" "$work/c" && mkdir "$work/a" "$work/x" "$work/c"

  time_into base keb_lines 'read dir %s/in/ *.keb\nquit\n' "$work"
  time_into alpha roundtrip "write alpha" "read alpha" "$work/a"
  time_into xdr roundtrip "write xdr" "read xdr" "$work/x"
  time_into cpt cp "$work"/x/*.keb "$work/c/"

  np+=("$(/usr/bin/python3 - "$work/in" "$work/np" <<'PY'
import os, sys, time
import numpy as np
src, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
arrays = []
for name in sorted(os.listdir(src)):
    data = open(os.path.join(src, name), "rb").read()
    arrays.append(np.frombuffer(data, dtype=">f4", offset=632).astype(np.float32))
t0 = time.perf_counter()
for k, a in enumerate(arrays):
    path = os.path.join(out, "%04d.txt" % k)
    np.savetxt(path, a.reshape(-1, 5), fmt="%#15.7g", delimiter="")
    back = np.loadtxt(path, dtype=np.float32)
print(time.perf_counter() - t0)
PY
)")
done
[[ $(ls "$work/a" | wc -l) == "$files" && $(ls "$work/x" | wc -l) == "$files" ]] ||
  { echo "KEB did not write the $files files" >&2; exit 1; }

tb=$(best "${base[@]}")
ta=$(awk -v a="$(best "${alpha[@]}")" -v b="$tb" 'BEGIN { print a - b }')
tx=$(awk -v a="$(best "${xdr[@]}")" -v b="$tb" 'BEGIN { print a - b }')
tn=$(best "${np[@]}")
tc=$(best "${cpt[@]}")
printf 'files: %d of %d samples\n' "$files" "$npts"
printf 'WRITE ALPHA + READ ALPHA: %.3f s   NumPy savetxt + loadtxt: %.3f s   ratio %.2f\n' \
  "$ta" "$tn" "$(awk -v a="$ta" -v b="$tn" 'BEGIN { print a / b }')"
printf 'WRITE XDR + READ XDR:     %.3f s   cp:                      %.3f s   ratio %.2f\n' \
  "$tx" "$tc" "$(awk -v a="$tx" -v b="$tc" 'BEGIN { print a / b }')"
