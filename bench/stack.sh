#!/usr/bin/env bash
# Benchmark of the stack file list and the stack sum on 1,000 KEB files of
# 10,000 samples each (distances 10 km apart by half a kilometre), each
# delayed by 3 points and by a refracted velocity model from its distance,
# summed over 0-100 s and written, against NumPy forming the same weighted,
# shifted sum of the same files in single precision and writing it. Every
# stack KEB writes is compared with NumPy's. Two figures:
#   whole: a KEB run that reads the files into the stack file list
#     (ADDSTACK one by one, or READ and SSS), sums them (SUMSTACK, which
#     also plots the sum, here on a KGF file) and writes the sum
#     (WRITESTACK), against a whole Python run that reads the same files,
#     forms the sum and writes it;
#   warm: SUMSTACK repeated inside one KEB run (the run with REPS + 1 less
#     the run with one, over REPS) against the sum repeated inside the
#     Python process.
# CPU seconds, pinned to one core, medians of RUNS (5). Not part of the
# tests.
#
#   bench/stack.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
files="${FILES:-1000}"
npts="${NPTS:-10000}"
reps="${REPS:-20}"

mkdir -p "$work/in"
noise_files "$files" "$npts" "$work/in" stations
cat >"$work/anchor.py" <<'PY'
# The NumPy stack of the same files, written as np_stack.keb; argument the
# repository (for the header reader of the test fixtures).
import glob, math, os, sys
import numpy as np
sys.path.insert(0, os.path.join(sys.argv[1], "tests", "sessions"))
import kebfixture
f32 = np.float32

def setup():
    heads, ys = [], []
    for name in sorted(glob.glob("in/*.keb")):
        data = open(name, "rb").read()
        h = kebfixture.unpack(data)
        heads.append((data[:632], h))
        ys.append(np.frombuffer(data, ">f4", count=h["NPTS"], offset=632).astype(f32))
    return {"heads": heads, "ys": ys}

def work(st):
    heads, ys = [h for _, h in st["heads"]], st["ys"]
    delta = f32(heads[0]["DELTA"])
    t1, t2 = f32(0), f32(100)
    dist = np.array([h["DIST"] for h in heads], f32)
    b = np.array([h["B"] for h in heads], f32)
    e = np.array([h["E"] for h in heads], f32)
    weights = np.ones(len(ys), f32)
    length = math.trunc(float(f32(t2 - t1) / delta)) + 1
    factor = f32(1.0 / float(np.sum(weights, dtype=f32)))
    dlyvm = ((20.0 - 0.0) - np.abs(dist.astype(np.float64)) / 8.0).astype(f32)
    shift = (f32(0) + f32(3) * delta) + dlyvm
    bs, es = (b + shift).astype(np.float64), (e + shift).astype(np.float64)
    s = np.trunc((float(t1) - bs) / float(delta)).astype(np.int64)
    w = np.trunc((float(t2) - bs) / float(delta)).astype(np.int64) + 1
    n = np.trunc((es - bs) / float(delta)).astype(np.int64) + 1
    out = np.zeros(length, f32)
    for i in range(len(ys)):
        if s[i] > n[i] or w[i] < 1:
            continue
        wo, fo = (-s[i], 0) if s[i] < 0 else (0, s[i])
        c = min(min(n[i], w[i]) - fo, length - wo)
        if c > 0:
            out[wo:wo + c] += f32(weights[i] * factor) * ys[i][fo:fo + c]
    st["sum"] = out

def finish(st):
    with open("np_stack.keb", "wb") as f:
        f.write(st["heads"][0][0] + st["sum"].astype(">f4").tobytes())
PY
setdev="setdevice kgf"
# GLOBALSTACK sets the entries added after it; SSS again takes the files in
# memory into the list anew.
delay="globalstack delay 3 points"
settings="velocitymodel 1 refracte vapp 8 t0vm 0 tvm 20 on\ntimewindow 0 100"
adds=""
for ((i = 0; i < files; ++i)); do adds+=$(printf 'addstack in/f%04d.keb\\n' "$i"); done
method "whole = a whole KEB run (reading into the stack file list, SUMSTACK with its plot on a KGF file, WRITESTACK) against a whole Python run (reading the same files, the same sum with NumPy, writing it); warm = SUMSTACK repeated inside one process on each side; CPU s pinned to core $core, medians of $runs"
printf 'files: %d of %d samples\n' "$files" "$npts"
printf '%-26s %8s %8s %6s\n' case "KEB s" "NumPy s" ratio
for c in "ADDSTACK one by one|${setdev}\nsss\n$delay\n${adds}" "READ and SSS|${setdev}\nread dir in/ *.keb\nsss\n$delay\nsss"; do
  IFS='|' read -r name load <<<"$c"
  read -r kw aw < <(whole_pair "$load\n$settings\nsumstack\nwritestack stack.keb" "${py_run[@]}" "$work/anchor.py" whole "$top")
  same_samples stack.keb np_stack.keb
  printf '%-26s %8.3f %8.3f %6s\n' "$name" "$kw" "$aw" "$(ratio "$kw" "$aw")"
done
read -r kk ak < <(warm_pair "${setdev}\nread dir in/ *.keb\nsss\n$delay\nsss\n$settings" sumstack "$reps" "${py_run[@]}" "$work/anchor.py" warm "$reps" "$top")
printf '%-26s %8.4f %8.4f %6s  (warm)\n' SUMSTACK "$kk" "$ak" "$(ratio "$kk" "$ak")"
