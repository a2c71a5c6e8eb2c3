#!/usr/bin/env bash
# Benchmark of the unary and binary operations on FILES (200) KEB files of
# NPTS (100,000) samples: ADD, MUL, ABS then SQRT, INT (trapezoidal), DIF
# FIVE, ADDF and MERGE of a file from disk, each against NumPy doing the
# same on the same files (float32, in place where KEB works in place; the
# extrema recomputed as KEB does; the written samples compared with KEB's).
# Two figures:
#   whole: a KEB run that reads the files, runs the command and writes them
#     against a Python run that reads the same files, does the same and
#     writes them;
#   warm: the command repeated inside one KEB run (the run with REPS + 1
#     less the run with one, over REPS) against the same work repeated
#     inside the Python process. MERGE cannot be repeated (a second piece
#     at the same time overlaps the first): whole only.
# CPU seconds, pinned to one core, medians of RUNS (5). Not part of the
# tests.
#
#   bench/unary_binary.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
reps="${REPS:-20}"
files="${FILES:-200}"
npts="${NPTS:-100000}"

fixture_files "$files" "$npts" KSTNM=ABC
fix="python3 $top/tests/sessions/kebfixture.py"
$fix write "$work/op.keb" NPTS="$npts"
$fix write "$work/next.keb" NPTS="$npts" B="$npts" KSTNM=ABC KCMPNM=BHZ
mkdir -p "$work/out" "$work/np"
cat >"$work/anchor.py" <<'PY'
# The NumPy anchors: argument the case.
import glob, os, sys
import numpy as np
case = sys.argv[1]
f32 = np.float32

def load(name):
    raw = open(name, "rb").read()
    return raw[:632], np.frombuffer(raw, ">f4", offset=632).astype(f32)

def setup():
    return {"files": [(os.path.basename(n),) + load(n) for n in sorted(glob.glob("in/*.keb"))]}

def dif5(x, d):
    y = np.empty(len(x) - 2, f32)
    y[1:-1] = (x[:-4] - f32(8) * x[1:-3] + f32(8) * x[3:-1] - x[4:]) / f32(12 * d)
    y[0], y[-1] = (x[2] - x[0]) / f32(2 * d), (x[-1] - x[-3]) / f32(2 * d)
    return y

def work(s):
    other = load(case.split()[1])[1] if " " in case else None
    out = []
    for name, h, x in s["files"]:
        if case == "add":
            y = np.add(x, f32(1), out=x)
        elif case == "mul":
            y = np.multiply(x, f32(-2), out=x)
        elif case == "sqrt":
            y = np.sqrt(np.abs(x, out=x), out=x)
        elif case == "int":
            y = np.cumsum((x[:-1] + x[1:]) * f32(0.5), dtype=f32)
        elif case == "dif":
            y = dif5(x, 1.0)
        elif case.startswith("addf"):
            y = np.add(x, other, out=x)
        else:
            y = np.concatenate((x, other))
        out.append((name, h, y, (y.min(), y.max(), y.mean())))
    s["out"] = out

def finish(s):
    for name, h, y, _ in s["out"]:
        with open(os.path.join("np", name), "wb") as f:
            f.write(h + y.astype(">f4").tobytes())
PY

method "whole = a whole KEB run (read, the command, WRITE) against a whole NumPy run (read, the same work, write) of the same files; warm = the command repeated inside one process on each side; CPU s pinned to core $core, medians of $runs"
printf '%d files of %d samples\n' "$files" "$npts"
printf '%-10s %8s %8s %6s | %9s %9s %6s\n' command "KEB s" "NumPy s" ratio "KEB warm" "NumPy wm" ratio
read_line="wild echo off\nread dir in/ *.keb"
for c in "ADD|add 1|add" "MUL|mul -2|mul" "ABS, SQRT|abs\nsqrt|sqrt" "INT|int|int" "DIF FIVE|dif five|dif" \
         "ADDF|addf op.keb|addf op.keb" "MERGE|merge next.keb|merge next.keb"; do
  IFS='|' read -r name line pycase <<<"$c"
  read -r kw aw < <(whole_pair "$read_line\n$line\nwrite dir out/ over" "${py_run[@]}" "$work/anchor.py" whole "$pycase")
  same_samples out/f0000.keb np/f0000.keb 1e-5
  if [[ "$name" == MERGE ]]; then
    printf '%-10s %8.3f %8.3f %6s | %9s %9s %6s\n' "$name" "$kw" "$aw" "$(ratio "$kw" "$aw")" - - -
    continue
  fi
  read -r kk ak < <(warm_pair "$read_line" "$line" "$reps" "${py_run[@]}" "$work/anchor.py" warm "$reps" "$pycase")
  printf '%-10s %8.3f %8.3f %6s | %9.4f %9.4f %6s\n' "$name" "$kw" "$aw" "$(ratio "$kw" "$aw")" "$kk" "$ak" "$(ratio "$kk" "$ak")"
done
