#!/usr/bin/env bash
# Benchmark of the filter, correlation and spectrogram commands on a day of
# noise at 100 samples a second (8,640,000 samples per file; NPTS to
# change), each against anchors doing the same work on the same files:
#   BANDPASS BUTTER 4 poles 0.1-2 Hz, one pass, and the same with PASSES 2
#     (forward, then backward, no padding): a small C program of fused biquad
#     sections in single precision (biquad_day.c), whose written samples
#     are checked against KEB's, and scipy.signal.sosfilt (float32), both
#     on SciPy's Butterworth sections;
#   CORRELATE of two days and of a day with itself: a small C program with
#     FFTW in single precision (correlate_day.c: the master's r2c transform
#     once, each other file's, the product with the master's conjugate and
#     the c2r transform back, of the same length as KEB's), whose written
#     samples are checked against KEB's, and an rfft/irfft product of the
#     same length in SciPy (scipy.fft, float32 in, complex64 spectra);
#   SPECTROGRAM METHOD PDS (windows of 2 s every 1 s) on the KGF device:
#     scipy.signal.spectrogram (nperseg 200, noverlap 100, nfft 1024).
# Two figures for each:
#   whole: a KEB run that reads the files, runs the command and writes the
#     result (WRITE, or the KGF file of the frame) against a whole run of
#     the anchor (its start, imports, reading, work, writing); the Python
#     anchors' start with the import of NumPy and SciPy alone is printed
#     beside them, since every Python whole run includes it;
#   warm: one command repeated inside one KEB run (the run with REPS + 1
#     less the run with one, over REPS) against one repetition inside the
#     anchor's process; for CORRELATE, whose result cannot be correlated
#     again, and SPECTROGRAM, which leaves a 3-D file, the repetition on each
#     side is the reading and the command.
# CPU seconds, pinned to one core, medians of RUNS (5); the peak memory of
# the KEB whole run beside them. KEB's whole runs include WRITE as it is.
# Needs libfftw3-dev for the CORRELATE anchor, and says so when it is
# missing. Not part of the tests.
#
#   bench/day_signal.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
npts="${NPTS:-8640000}"
reps="${REPS:-2}"

noise_files 2 "$npts"
c_anchor biquad_day
need_package libfftw3-dev
c_anchor correlate_day -lfftw3f -lm
/usr/bin/python3 -c '
import sys
import numpy as np
from scipy import signal
np.savetxt(sys.argv[1], signal.butter(4, [0.1, 2.0], "bandpass", fs=100.0, output="sos")[:, [0, 1, 2, 4, 5]])
' "$work/sos.txt"
cat >"$work/anchor.py" <<'PY'
# The Python anchors of day_signal.sh: argument the case.
import sys
import numpy as np
from scipy import fft, signal

case = sys.argv[1]
HEADER = 632


def load(name):
    raw = open(name, "rb").read()
    return raw[:HEADER], np.frombuffer(raw, dtype=">f4", offset=HEADER).astype(np.float32)


def save(name, header, y):
    with open(name, "wb") as f:
        f.write(header + y.astype(">f4").tobytes())


def setup():
    s = {"sos": signal.butter(4, [0.1, 2.0], "bandpass", fs=100.0, output="sos").astype(np.float32)}
    if case.startswith("bandpass"):
        s["h"], s["x"] = load("f00.keb")
    return s


def rcorr(a, b):
    nfft = 8
    while nfft < 2 * len(a) - 1:
        nfft *= 2
    a, b = np.asarray(a, np.float32), np.asarray(b, np.float32)
    return fft.irfft(np.conj(fft.rfft(a, nfft)) * fft.rfft(b, nfft), nfft)[: 2 * len(a) - 1]


def work(s):
    if case == "bandpass1":
        s["y"] = signal.sosfilt(s["sos"], s["x"])
    elif case == "bandpass2":
        s["y"] = signal.sosfilt(s["sos"], signal.sosfilt(s["sos"], s["x"])[::-1])[::-1]
    elif case == "correlate2":
        (h, x), (_, y) = load("f00.keb"), load("f01.keb")
        s["out"] = [(h, rcorr(x, x)), (h, rcorr(x, y))]
    elif case == "correlate1":
        h, x = load("f00.keb")
        s["out"] = [(h, rcorr(x, x))]
    else:
        _, x = load("f00.keb")
        s["y"] = signal.spectrogram(x, fs=100.0, nperseg=200, noverlap=100, nfft=1024)[2]


def finish(s):
    if case == "spectrogram":
        np.save("spg.npy", s["y"])
    elif case.startswith("correlate"):
        for i, (h, y) in enumerate(s["out"]):
            save(f"c{i}.keb", h, y)
    else:
        save("out.keb", s["h"], s["y"])
PY

size_mb=$(awk -v n="$npts" 'BEGIN { print n * 4 / 1048576 }')
imports=$(pinned_cpu /dev/null /usr/bin/python3 -c 'import numpy, scipy.fft, scipy.signal')
method "whole = a whole KEB run (read, the command, write) against a whole run of the anchor doing the same (C programs in single precision: fused biquad sections, and FFTW for CORRELATE; or Python with NumPy/SciPy: sosfilt in float32, CORRELATE's transforms in single precision with scipy.fft, SPECTROGRAM with scipy.signal on float32); every Python whole run includes Python's start and the import of NumPy and SciPy, $imports s alone; warm = one repetition inside one process on each side; CPU s pinned to core $core, medians of $runs"
printf 'samples per file: %d (%.1f MB)\n' "$npts" "$size_mb"
printf '%-30s %-7s %8s %8s %6s | %9s %9s %6s | %7s\n' case anchor "KEB s" "anch. s" ratio "KEB warm" "anch.warm" ratio "peak MB"
# One case: name, the files read, the command lines, the writes, its
# Python case and its C anchor's (bandpass1, bandpass2, correlate or none).
report() {
  local name="$1" files="$2" lines="$3" writes="$4" pycase="$5" ccase="${6:-}" kw kk kb aw ak f
  local cwhole=() cwarm=() outs=()
  kb=$(printf 'read %s\n%b\n%b\nquit\n' "$files" "$lines" "$writes" | (cd "$work" && KEBAUX="$top/kebaux" /usr/bin/time -f %M "$keb" 2>&1 >/dev/null) | tail -1)
  local setup="read $files" repeat="$lines"
  if [[ "$pycase" == correlate* || "$pycase" == spectrogram ]]; then
    setup="" repeat="read $files\n$lines"
  fi
  case "$ccase" in
    bandpass*)
      cwhole=(./biquad_day whole sos.txt "${ccase#bandpass}" f00.keb cout.keb)
      cwarm=(./biquad_day warm sos.txt "${ccase#bandpass}" f00.keb 3)
      outs=("out.keb cout.keb") ;;
    correlate)
      # The master is the first file; each result beside KEB's c0.keb, c1.keb.
      cwhole=(./correlate_day whole)
      cwarm=(./correlate_day warm 3)
      local i=0
      for f in $files; do
        cwhole+=("$f" "cc$i.keb")
        cwarm+=("$f")
        outs+=("c$i.keb cc$i.keb")
        i=$((i + 1))
      done ;;
  esac
  if [[ -n "$ccase" ]]; then
    read -r kw aw < <(whole_pair "read $files\n$lines\n$writes" "${cwhole[@]}")
    for f in "${outs[@]}"; do same_samples $f 1e-3; done
    read -r kk ak < <(warm_pair "$setup" "$repeat" "$reps" "${cwarm[@]}")
    printf '%-30s %-7s %8.3f %8.3f %6s | %9.4f %9.4f %6s | %7.0f\n' "$name" "C" "$kw" "$aw" "$(ratio "$kw" "$aw")" \
      "$kk" "$ak" "$(ratio "$kk" "$ak")" "$((kb / 1024))"
  fi
  read -r kw aw < <(whole_pair "read $files\n$lines\n$writes" "${py_run[@]}" "$work/anchor.py" whole "$pycase")
  read -r kk ak < <(warm_pair "$setup" "$repeat" "$reps" "${py_run[@]}" "$work/anchor.py" warm 3 "$pycase")
  printf '%-30s %-7s %8.3f %8.3f %6s | %9.4f %9.4f %6s | %7.0f\n' "$name" "Python" "$kw" "$aw" "$(ratio "$kw" "$aw")" \
    "$kk" "$ak" "$(ratio "$kk" "$ak")" "$((kb / 1024))"
}
report "BANDPASS BU 4 poles 0.1 2" f00.keb "bandpass butter npoles 4 corners 0.1 2 passes 1" "write out.keb" bandpass1 bandpass1
report "BANDPASS ... PASSES 2" f00.keb "bandpass butter npoles 4 corners 0.1 2 passes 2" "write out.keb" bandpass2 bandpass2
report "CORRELATE two days" "f00.keb f01.keb" "correlate master 1" "write c0.keb c1.keb" correlate2 correlate
report "CORRELATE a day with itself" f00.keb "correlate master 1" "write c0.keb" correlate1 correlate
report "SPECTROGRAM METHOD PDS (KGF)" f00.keb "setdevice kgf\nspectrogram method pds" "" spectrogram
