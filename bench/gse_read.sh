#!/usr/bin/env bash
# Benchmark of READGSE: one GSE 2.0 message of FILES (200) waveforms of NPTS
# (1,000,000) whole-number samples in INT form, and one in CM6 form, written
# by KEB's WRITEGSE from KEB files of Gaussian noise (written by Python),
# read by READGSE in a whole KEB run against a whole run of the C program
# gse_parse.c (the message streamed line by line through one line buffer,
# as READGSE reads it, each block's integers parsed with a plain digit loop,
# or decoded from CM6, into float arrays of one area advised for huge pages,
# the checksum checked, the minimum, maximum and mean taken). Not part of
# the tests.
#
#   bench/gse_read.sh [KEB-BINARY]
#
# Without a binary it builds a Release one (build.sh). CPU seconds, pinned
# to one core, medians of RUNS (5) runs in alternating order; user and
# system seconds and page faults printed after the table; the page cache
# warm.
# QUICK=1 takes 20 waveforms (FILES and NPTS set the size outright).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
files="${FILES:-200}"
[[ "${QUICK:-}" == 1 ]] && files="${FILES:-20}"
npts="${NPTS:-1000000}"
method "whole = a whole KEB run (start, READGSE, QUIT) against a whole run of gse_parse.c on the same message; CPU s (user + system) pinned to core $core, order alternated, medians of $runs; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

c_anchor gse_parse
mkdir -p "$work/keb" "$work/gse"
/usr/bin/python3 - "$top" "$work" "$files" "$npts" <<'PY'
import os, sys
import numpy as np
top, work, files, npts = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
sys.path.insert(0, os.path.join(top, "tests", "sessions"))
import kebfixture
rng = np.random.default_rng(1)
noise = np.round(1000.0 * rng.standard_normal(npts + files)).astype(np.float32)
for k in range(files):
    x = noise[k:k + npts]
    h = kebfixture.fresh()
    h.update(NPTS=npts, DELTA=0.01, B=0.0, E=float(np.float32(0.01) * np.float32(npts - 1)),
             DEPMIN=float(x.min()), DEPMAX=float(x.max()), DEPMEN=float(x.mean()), KSTNM="S%03d" % k,
             KCMPNM="BHZ", NWFID=k + 1, NZYEAR=2000, NZJDAY=1, NZHOUR=12, NZMIN=0, NZSEC=0, NZMSEC=0)
    with open(os.path.join(work, "keb", "f%04d.keb" % k), "wb") as f:
        f.write(kebfixture.pack(h, []) + x.astype(">f4").tobytes())
PY
printf 'read dir ../keb/ *.keb\nwritegse set.msg\nwritegse cm6 set6.msg\nquit\n' |
  (cd "$work/gse" && XDG_STATE_HOME="$work" KEBAUX="$top/kebaux" "$keb") >"$work/keb.log"
if grep -q ERROR "$work/keb.log"; then grep ERROR "$work/keb.log" >&2; exit 1; fi
rm -rf "$work/keb"
cat "$work"/gse/*.msg >/dev/null

printf '%d waveforms of %d samples\n' "$files" "$npts"
printf '%-14s %10s %8s %8s %6s\n' command "message MB" "KEB s" "C s" KEB/C
for form in INT CM6; do
  msg=gse/set.msg
  [[ "$form" == CM6 ]] && msg=gse/set6.msg
  read -r kk aa < <(whole_pair "readgse $msg" "$work/gse_parse" "$msg")
  printf '%-14s %10d %8.3f %8.3f %6s\n' "READGSE $form" "$(($(stat -c %s "$work/$msg") >> 20))" "$kk" "$aa" \
    "$(ratio "$kk" "$aa")"
done
