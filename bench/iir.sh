#!/usr/bin/env bash
# Benchmark of IIR filtering: a 4-pole Butterworth band-pass 1-5 Hz at 100
# samples/s, two passes (forward and backward), over 10^7 samples. KEB's
# xapiir (single precision, Release build) is timed against SciPy's
# sosfiltfilt on the same samples in float64 and float32. Each side is a
# process pinned to one core that filters once untimed and then REPS (3)
# times, its median CPU seconds taken; RUNS (5) such processes of each side
# run in alternating order and their median is printed. The driver's output
# is checked against sosfilt forward-reverse-forward-reverse without
# padding (relative rms below 1e-4). Not part of the tests.
#
#   bench/iir.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$top/bench/drivers.sh"
runs="${RUNS:-5}"
reps="${REPS:-3}"
npts="${NPTS:-10000000}"
method "warm = xapiir inside the bench driver against scipy.signal.sosfiltfilt inside Python, the same filtering of the same samples; each side a process pinned to core $core timing REPS=$reps repetitions after one untimed (getrusage, user + system CPU s, its median), the two sides' processes in alternating order, medians of $runs; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

driver="$(build_driver iir_bench)"
cat >"$work/anchor.py" <<'PY'
import sys
import numpy as np
from scipy import signal
from py_usage import timed

mode, work = sys.argv[1], sys.argv[2]
sos = signal.butter(4, [1, 5], "bandpass", fs=100, output="sos")
if mode == "make":
    np.random.default_rng(1).standard_normal(int(sys.argv[3])).astype(np.float32).tofile(f"{work}/in.f32")
elif mode == "time":
    x = np.fromfile(f"{work}/in.f32", dtype=np.float32)
    x64 = x.astype(np.float64)
    sos32 = sos.astype(np.float32)
    reps = int(sys.argv[3])
    timed("SciPy sosfiltfilt float64", lambda: signal.sosfiltfilt(sos, x64), reps)
    timed("SciPy sosfiltfilt float32", lambda: signal.sosfiltfilt(sos32, x), reps)
else:
    x = np.fromfile(f"{work}/in.f32", dtype=np.float32)
    y = np.fromfile(f"{work}/out.f32", dtype=np.float32)
    ref = signal.sosfilt(sos, x.astype(np.float64))
    ref = signal.sosfilt(sos, ref[::-1])[::-1]
    err = np.sqrt(np.mean((y - ref) ** 2) / np.mean(ref ** 2))
    if not err < 1e-4:
        sys.exit(f"xapiir differs from sosfilt forward-reverse: relative rms {err:.3g}")
    print(f"{err:.2e}")
PY
anchor() { (cd "$work" && /usr/bin/python3 anchor.py "$@"); }
anchor make "$work" "$npts"
keb_side() { taskset -c "$core" "$driver" "$work/in.f32" "$work/out.f32" "$reps"; }
scipy_side() { (cd "$work" && taskset -c "$core" /usr/bin/python3 anchor.py time "$work" "$reps"); }
alternate_sides keb_side scipy_side
err="$(anchor check "$work")"

keb="$(cpu_median "KEB xapiir float32")"
s64="$(cpu_median "SciPy sosfiltfilt float64")"
s32="$(cpu_median "SciPy sosfiltfilt float32")"
echo "samples: $npts, CPU s of one filtering (medians of $runs); xapiir output vs sosfilt f-r-f-r: relative rms $err"
printf 'KEB xapiir (float32):         %8.3f s\n' "$keb"
printf 'SciPy sosfiltfilt (float64):  %8.3f s   ratio KEB/SciPy %s\n' "$s64" "$(ratio "$keb" "$s64")"
printf 'SciPy sosfiltfilt (float32):  %8.3f s   ratio KEB/SciPy %s\n' "$s32" "$(ratio "$keb" "$s32")"
