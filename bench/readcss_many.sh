#!/usr/bin/env bash
# Benchmark of loading many waveforms through the workset: 1000 traces of
# 100,000 samples (written by Python) as one CSS 3.0 flat set (a wfdisc
# file and 1000 .w files), as one CSS binary workset file and as 1000 KEB
# binary files; timed in one run with the page cache warm, best of RUNS
# (3 unless set): READCSS of the set, READCSS BINARY of the file and READ
# of the KEB files, each less a run that only starts and quits. Prints the
# times and the ratio of each CSS read to READ. Not part of the tests.
#
#   bench/readcss_many.sh [KEB-BINARY]
#
# Without a binary it builds a Release one in build-bench/. TRACES and NPTS
# change the size (1000 and 100000).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"
method "whole = KEB runs against KEB runs: each CSS read and READ of the same traces, each less a run that only starts and quits, wall-clock, best of $runs"
traces="${TRACES:-1000}"
npts="${NPTS:-100000}"

mkdir -p "$work/keb" "$work/css"
/usr/bin/python3 - "$top" "$work" "$traces" "$npts" <<'PY'
import os, struct, sys
import numpy as np
top, work, traces, npts = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
sys.path.insert(0, os.path.join(top, "tests", "sessions"))
sys.path.insert(0, os.path.join(top, "tests", "formats"))
import kebfixture, css30, cssb
rng = np.random.default_rng(1)
noise = rng.standard_normal(npts + traces).astype(np.float32)
start = 946728000.0  # 2000-01-01 12:00:00
lines = []
with open(os.path.join(work, "css", "set.cssb"), "wb") as binary:
    for k in range(traces):
        x = noise[k:k + npts]
        big = x.astype(">f4").tobytes()
        sta, name = "S%03d" % (k % 1000), "f%04d" % k
        h = kebfixture.fresh()
        h.update(NPTS=npts, DELTA=0.01, B=0.0, E=float(np.float32(0.01) * np.float32(npts - 1)),
                 DEPMIN=float(x.min()), DEPMAX=float(x.max()), DEPMEN=float(x.mean()), KSTNM=sta, KCMPNM="BHZ",
                 NWFID=k + 1, NZYEAR=2000, NZJDAY=1, NZHOUR=12, NZMIN=0, NZSEC=0, NZMSEC=0)
        with open(os.path.join(work, "keb", name + ".keb"), "wb") as f:
            f.write(kebfixture.pack(h, []) + big)
        with open(os.path.join(work, "css", name + ".w"), "wb") as f:
            f.write(big)
        row = dict(sta=sta, chan="BHZ", time=start, wfid=k + 1, jdate=2000001, endtime=start + 0.01 * (npts - 1),
                   nsamp=npts, samprate=100.0, calib=1.0, calper=1.0, dattype="t4", dir=".", dfile=name + ".w",
                   foff=0, lddate="20000101")
        lines.append(css30.line("wfdisc", **row))
        img = cssb.image("wfdisc", **row)
        binary.write(cssb.tag(50, len(img), 4 + len(big)) + img + struct.pack(">i", 0) + big)
with open(os.path.join(work, "css", "set.wfdisc"), "w") as f:
    f.write("".join(lines))
PY
cat "$work"/keb/* "$work"/css/* >/dev/null

# Best time of RUNS program runs with the given input line.
keb_time() {
  local times=() t0 t1
  for ((r = 0; r < runs; ++r)); do
    t0=$(now)
    printf '%s\nquit\n' "$1" | (cd "$work" && KEBAUX="$top/kebaux" "$keb") >"$work/keb.log"
    t1=$(now)
    times+=("$(elapsed "$t0" "$t1")")
    if grep -q ERROR "$work/keb.log"; then
      echo "KEB failed:" >&2
      grep -B3 ERROR "$work/keb.log" >&2
      exit 1
    fi
  done
  best "${times[@]}"
}

tnone=$(keb_time "")
# Names relative to $work, where KEB runs.
tread=$(keb_time "read dir keb/ *.keb")
tflat=$(keb_time "readcss css/set.wfdisc")
tbin=$(keb_time "readcss binary css/set.cssb")
awk -v n="$traces" -v p="$npts" -v none="$tnone" -v rd="$tread" -v fl="$tflat" -v bi="$tbin" \
  'BEGIN { printf "%d traces of %d samples (seconds, less %.3f s of start-up)\n", n, p, none
           printf "  READ of KEB files      %8.3f\n", rd - none
           printf "  READCSS of a flat set  %8.3f   %5.2f x READ\n", fl - none, (fl - none) / (rd - none)
           printf "  READCSS BINARY         %8.3f   %5.2f x READ\n", bi - none, (bi - none) / (rd - none) }'
