#!/usr/bin/env bash
# Benchmark of loading many waveforms: 1000 traces of 100,000 samples
# (written by Python) as one CSS 3.0 flat set (a wfdisc file and 1000 .w
# files), as one CSS binary workset file and as 1000 KEB binary files,
# read by READCSS, READCSS BINARY and READ against NumPy reading the same
# files into float32 arrays (the wfdisc lines parsed for each .w file's
# name, offset and length; the binary file read record by record, walked
# by the tags and the wfdisc row images; the KEB files' headers and
# samples). Two figures:
#   whole: a KEB run (start, the read, QUIT) against a whole Python run
#     reading the same files;
#   warm: the read repeated inside one KEB run (the run with REPS + 1 less
#     the run with one, over REPS) against the reading repeated inside the
#     Python process.
# CPU seconds, pinned to one core, medians of RUNS (5); the page cache warm.
# Not part of the tests.
#
#   bench/readcss_many.sh [KEB-BINARY]
#
# Without a binary it builds a Release one (build.sh). TRACES and NPTS
# change the size (1000 and 100000).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
reps="${REPS:-2}"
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
cat >"$work/anchor.py" <<'PY'
# The NumPy readers: argument the form (keb, flat, binary).
import glob, os, struct, sys
import numpy as np
form = sys.argv[1]

def keb():
    out = []
    for name in sorted(glob.glob("keb/*.keb")):
        raw = open(name, "rb").read()
        npts = struct.unpack_from(">i", raw, 316)[0]
        out.append((raw[:632], np.frombuffer(raw, ">f4", npts, 632).astype(np.float32)))
    return out

def flat():
    out = []
    for line in open("css/set.wfdisc"):
        f = line.split()
        nsamp, path, foff = int(f[7]), os.path.join("css", f[15], f[16]), int(f[17])
        with open(path, "rb") as w:
            w.seek(foff)
            out.append((f[0], np.frombuffer(w.read(4 * nsamp), ">f4").astype(np.float32)))
    return out

def binary():
    out = []
    with open("css/set.cssb", "rb") as f:
        while tag := f.read(12):
            if tag[:2] != b"SX":
                sys.exit("not a record tag")
            rid, slen, dlen = struct.unpack_from(">hii", tag, 2)
            image, data = f.read(slen), f.read(dlen)
            if rid == 50:
                nsamp = struct.unpack_from(">i", image, 56)[0]
                out.append((image[:8], np.frombuffer(data, ">f4", nsamp, 4).astype(np.float32)))
    return out

def setup():
    return {}

def work(s):
    s["traces"] = {"keb": keb, "flat": flat, "binary": binary}[form]()
    if len(s["traces"]) != int(sys.argv[2]):
        sys.exit("not every trace was read")

def finish(s):
    pass
PY

method "whole = a whole KEB run (start, the read, QUIT) against a whole Python run reading the same files with NumPy; warm = the read repeated inside one process on each side; CPU s pinned to core $core, medians of $runs"
printf '%d traces of %d samples\n' "$traces" "$npts"
printf '%-16s %8s %8s %6s | %9s %9s %6s\n' command "KEB s" "NumPy s" ratio "KEB warm" "NumPy wm" ratio
for c in "READ|read dir keb/ *.keb|keb" "READCSS|readcss css/set.wfdisc|flat" "READCSS BINARY|readcss binary css/set.cssb|binary"; do
  IFS='|' read -r name line form <<<"$c"
  read -r kw aw < <(whole_pair "$line" "${py_run[@]}" "$work/anchor.py" whole "$form" "$traces")
  read -r kk ak < <(warm_pair "" "$line" "$reps" "${py_run[@]}" "$work/anchor.py" warm "$reps" "$form" "$traces")
  printf '%-16s %8.3f %8.3f %6s | %9.3f %9.3f %6s\n' "$name" "$kw" "$aw" "$(ratio "$kw" "$aw")" "$kk" "$ak" "$(ratio "$kk" "$ak")"
done
