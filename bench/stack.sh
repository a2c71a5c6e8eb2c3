#!/usr/bin/env bash
# Benchmark of the stack file list and the stack sum on 1,000 KEB files of
# 10,000 samples each. Not part of the tests.
#
#   bench/stack.sh [KEB-BINARY]
#
# (a) ADDSTACK of the 1,000 files one by one against READ of the same files
#     in one command (each run starts the program; the start-up alone is
#     timed too and taken off both). Aim: within 3 times.
# (b) SUMSTACK of the 1,000 files, each delayed by 3 points and by a
#     refracted velocity model from its distance, against NumPy forming the
#     same weighted, shifted sum in single precision. KEB's time per
#     SUMSTACK is (one run with REPS + 1 sums - one run with 1) / REPS; it
#     includes the plot of the sum on a KGF file. The written stack is
#     checked against NumPy's sum. Aim: within 1.5 times.
# Without a binary it builds a Release one in build-bench/. Each side is
# timed RUNS times (3 unless set) and the best time counts.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"
method "(a) KEB against KEB: ADDSTACK one by one against READ of the same files, start-up taken off both; (b) warm = one SUMSTACK inside a KEB run repeating it against the same sum inside NumPy; wall-clock, best of $runs"
files="${FILES:-1000}"
npts="${NPTS:-10000}"
reps="${REPS:-20}"

# Files of Gaussian noise at 100 samples a second, distances 10 km apart
# by half a kilometre each.
mkdir -p "$work/in"
noise_files "$files" "$npts" "$work/in" stations

# KEB on the lines of a file; prints the seconds it took.
keb_time() {
  local t0 t1
  t0=$(now)
  (cd "$work" && KEBAUX="$top/kebaux" "$keb" <"$1" >"$work/keb.log")
  t1=$(now)
  if grep -q ERROR "$work/keb.log"; then grep ERROR "$work/keb.log" >&2; exit 1; fi
  elapsed "$t0" "$t1"
}
best_of() {
  local times=() r
  for ((r = 0; r < runs; ++r)); do times+=("$(keb_time "$1")"); done
  best "${times[@]}"
}

# (a) ADDSTACK one by one against READ.
printf 'quit\n' >"$work/start.in"
printf 'read dir %s/in/ *.keb\nquit\n' "$work" >"$work/read.in"
{
  echo sss
  for ((i = 0; i < files; ++i)); do printf 'addstack in/f%04d.keb\n' "$i"; done
  echo quit
} >"$work/add.in"
tstart=$(best_of "$work/start.in")
tread=$(best_of "$work/read.in")
tadd=$(best_of "$work/add.in")
nread=$(awk -v a="$tread" -v s="$tstart" 'BEGIN { print a - s }')
nadd=$(awk -v a="$tadd" -v s="$tstart" 'BEGIN { print a - s }')

# (b) SUMSTACK against NumPy.
sums() {
  printf 'setdevice kgf\nread dir %s/in/ *.keb\nsss\nglobalstack delay 3 points\nsss\n' "$work"
  printf 'velocitymodel 1 refracte vapp 8 t0vm 0 tvm 20 on\ntimewindow 0 100\n'
  for ((i = 0; i < $1; ++i)); do echo sumstack; done
  printf 'writestack %s/stack.keb\nquit\n' "$work"
}
sums 1 >"$work/sum1.in"
sums $((reps + 1)) >"$work/sumn.in"
t1=$(best_of "$work/sum1.in")
tn=$(best_of "$work/sumn.in")
tsum=$(awk -v a="$tn" -v b="$t1" -v n="$reps" 'BEGIN { print (a - b) / n }')

tnumpy=$(/usr/bin/python3 - "$top" "$work" "$files" "$runs" "$reps" <<'PY'
import math, os, sys, time
import numpy as np
top, work, files, runs, reps = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
sys.path.insert(0, os.path.join(top, "tests", "sessions"))
import kebfixture
f32 = np.float32
heads, ys = [], []
for i in range(files):
    data = open(os.path.join(work, "in", f"f{i:04d}.keb"), "rb").read()
    h = kebfixture.unpack(data)
    heads.append(h)
    ys.append(np.frombuffer(data, ">f4", count=h["NPTS"], offset=632).astype(np.float32))
delta = f32(heads[0]["DELTA"])
t1, t2 = f32(0), f32(100)
dist = np.array([h["DIST"] for h in heads], np.float32)
b = np.array([h["B"] for h in heads], np.float32)
e = np.array([h["E"] for h in heads], np.float32)
weights = np.ones(files, np.float32)

def stack():
    length = math.trunc(float(f32(t2 - t1) / delta)) + 1
    factor = f32(1.0 / float(np.sum(weights, dtype=np.float32)))
    dlyvm = ((20.0 - 0.0) - np.abs(dist.astype(np.float64)) / 8.0).astype(np.float32)
    shift = (f32(0) + f32(3) * delta) + dlyvm
    bs, es = (b + shift).astype(np.float64), (e + shift).astype(np.float64)
    s = np.trunc((float(t1) - bs) / float(delta)).astype(np.int64)
    w = np.trunc((float(t2) - bs) / float(delta)).astype(np.int64) + 1
    n = np.trunc((es - bs) / float(delta)).astype(np.int64) + 1
    out = np.zeros(length, np.float32)
    for i in range(files):
        if s[i] > n[i] or w[i] < 1:
            continue
        wo, fo = (-s[i], 0) if s[i] < 0 else (0, s[i])
        c = min(min(n[i], w[i]) - fo, length - wo)
        if c > 0:
            out[wo:wo + c] += f32(weights[i] * factor) * ys[i][fo:fo + c]
    return out

best = float("inf")
for _ in range(runs):
    t0 = time.perf_counter()
    for _ in range(reps):
        ref = stack()
    best = min(best, (time.perf_counter() - t0) / reps)
data = open(os.path.join(work, "stack.keb"), "rb").read()
got = np.frombuffer(data, ">f4", offset=632).astype(np.float32)
if len(got) != len(ref) or np.max(np.abs(got - ref)) > 1e-6 * np.max(np.abs(ref)):
    sys.exit("the stack differs from NumPy's sum")
print(best)
PY
)

printf 'files: %d of %d samples\n' "$files" "$npts"
printf 'start-up alone:        %.3f s\n' "$tstart"
printf 'READ of all:           %.3f s (%.3f s after start-up)\n' "$tread" "$nread"
printf 'ADDSTACK one by one:   %.3f s (%.3f s after start-up)\n' "$tadd" "$nadd"
printf 'ratio ADDSTACK / READ: %.2f\n' "$(awk -v a="$nadd" -v b="$nread" 'BEGIN { print a / b }')"
printf 'SUMSTACK:              %.4f s a sum (%d sums)\n' "$tsum" "$reps"
printf 'NumPy:                 %.4f s a sum\n' "$tnumpy"
printf 'ratio SUMSTACK / NumPy: %.2f\n' "$(awk -v a="$tsum" -v b="$tnumpy" 'BEGIN { print a / b }')"
