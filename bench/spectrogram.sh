#!/usr/bin/env bash
# Benchmark of SPECTROGRAM METHOD PDS on one hour of noise at 100 samples a
# second (360,000 samples: 3599 windows of 200 samples) drawn on the KGF
# device, against scipy.signal.spectrogram (nperseg 200, noverlap 100,
# nfft 1024) on the same samples. Two figures:
#   whole: a KEB run that reads the file and draws the spectrogram into its
#     KGF file, against a Python run that reads the same file, computes the
#     spectrogram and saves it;
#   warm: the reading and the spectrogram repeated inside one KEB run (the
#     run with REPS + 1 less the run with one, over REPS; SPECTROGRAM leaves
#     a 3-D file, so each repetition reads the file again) against the
#     same repeated inside the Python process.
# CPU seconds, pinned to one core, medians of RUNS (5). Not part of the
# tests.
#
#   bench/spectrogram.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
reps="${REPS:-5}"

noise_files 1 360000
cat >"$work/anchor.py" <<'PY'
import numpy as np
from scipy.signal import spectrogram

def setup():
    return {}

def work(s):
    x = np.frombuffer(open("f00.keb", "rb").read(), dtype=">f4", offset=632).astype(np.float32)
    s["y"] = spectrogram(x, fs=100.0, nperseg=200, noverlap=100, nfft=1024)[2]

def finish(s):
    np.save("spg.npy", s["y"])
PY
lines="read f00.keb\nsetdevice kgf\nspectrogram method pds"
keb_whole "$lines" >/dev/null
grep -q "Spectrogram dimensions are 512  by 3599 ." "$work/run.log" ||
  { echo "SPECTROGRAM did not give 3599 windows" >&2; cat "$work/run.log" >&2; exit 1; }
method "whole = a whole KEB run (read, SPECTROGRAM into the KGF file) against a whole Python run (read, scipy.signal.spectrogram, save); warm = the read and the spectrogram repeated inside one process on each side; CPU s pinned to core $core, medians of $runs"
read -r kw aw < <(whole_pair "$lines" "${py_run[@]}" "$work/anchor.py" whole)
read -r kk ak < <(warm_pair "" "$lines" "$reps" "${py_run[@]}" "$work/anchor.py" warm "$reps")
printf 'SPECTROGRAM METHOD PDS (KGF): whole %.3f s, SciPy %.3f s, ratio %s; warm %.4f s, SciPy %.4f s, ratio %s\n' \
  "$kw" "$aw" "$(ratio "$kw" "$aw")" "$kk" "$ak" "$(ratio "$kk" "$ak")"
