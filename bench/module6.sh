#!/usr/bin/env bash
# Benchmark of module 6 on FILES (10) files of NPTS (2^20) samples: FFT
# followed by IFFT, BANDPASS NPOLES 4 PASSES 2 (corners 1 and 5 Hz at 100
# samples a second), and FIR F with 101 coefficients, against NumPy/SciPy
# doing the same on the same files (numpy.fft.rfft and irfft;
# scipy.signal.sosfilt forward, then over the reversed result; the FIR as
# scipy.signal.fftconvolve, float32). Two figures:
#   whole: a KEB run that reads the files, runs the command and writes them
#     against a Python run that reads the same files, does the same and
#     writes them;
#   warm: the command repeated inside one KEB run (the run with REPS + 1
#     less the run with one, over REPS) against the same work repeated
#     inside the Python process.
# CPU seconds, pinned to one core, medians of RUNS (5). KEB's whole runs
# include WRITE as it is. Not part of the tests.
#
#   bench/module6.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
reps="${REPS:-3}"
files="${FILES:-10}"
npts="${NPTS:-1048576}"

noise_files "$files" "$npts"
/usr/bin/python3 - "$work" <<'PY'
import os, sys
import numpy as np
taps = np.full(101, 1.0 / 201)
with open(os.path.join(sys.argv[1], "fir101"), "w") as f:
    f.write("FIR-FILT bench\n 0.01 101\n" + "\n".join(f"{v:.9e}" for v in taps) + "\n")
PY
mkdir -p "$work/out" "$work/np"
cat >"$work/anchor.py" <<'PY'
# The NumPy/SciPy anchors: argument the case (fft, bandpass, fir).
import glob, os, sys
import numpy as np
from scipy import signal
case = sys.argv[1]
sos = signal.butter(4, [1, 5], "bandpass", fs=100, output="sos").astype(np.float32)
taps = np.full(101, 1.0 / 201, dtype=np.float32)

def setup():
    files = []
    for name in sorted(glob.glob("f*.keb")):
        raw = open(name, "rb").read()
        files.append((name, raw[:632], np.frombuffer(raw, ">f4", offset=632).astype(np.float32)))
    return {"files": files}

def work(s):
    out = []
    for name, h, x in s["files"]:
        if case == "fft":
            n = 1 << (len(x) - 1).bit_length()
            y = np.fft.irfft(np.fft.rfft(x, n), n)[:len(x)]
        elif case == "bandpass":
            y = signal.sosfilt(sos, signal.sosfilt(sos, x)[::-1])[::-1]
        else:
            y = signal.fftconvolve(x, taps, "same")
        out.append((name, h, y))
    s["out"] = out

def finish(s):
    for name, h, y in s["out"]:
        with open(os.path.join("np", name), "wb") as f:
            f.write(h + y.astype(">f4").tobytes())
PY
method "whole = a whole KEB run (read, the command, WRITE) against a whole Python run (read, the same work, write) of the same files; warm = the command repeated inside one process on each side; CPU s pinned to core $core, medians of $runs"
printf '%d files of %d samples\n' "$files" "$npts"
printf '%-28s %-22s %8s %8s %6s | %8s %8s %6s\n' command anchor "KEB s" "anch. s" ratio "KEB warm" "anch.wm" ratio
for c in fft bandpass fir; do
  case $c in
    fft) line="fft\nifft"; name="FFT + IFFT"; anchor="numpy rfft + irfft" ;;
    bandpass) line="bandpass butter corners 1 5 npoles 4 passes 2"; name="BANDPASS NPOLES 4 PASSES 2"; anchor="scipy sosfilt twice" ;;
    fir) line="fir f $work/fir101"; name="FIR F, 101 coefficients"; anchor="scipy fftconvolve" ;;
  esac
  read -r kw aw < <(whole_pair "read f*.keb\n$line\nwrite dir out over" "${py_run[@]}" "$work/anchor.py" whole "$c")
  read -r kk ak < <(warm_pair "read f*.keb" "$line" "$reps" "${py_run[@]}" "$work/anchor.py" warm "$reps" "$c")
  printf '%-28s %-22s %8.3f %8.3f %6s | %8.3f %8.3f %6s\n' "$name" "$anchor" "$kw" "$aw" "$(ratio "$kw" "$aw")" "$kk" "$ak" "$(ratio "$kk" "$ak")"
done
