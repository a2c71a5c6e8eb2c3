#!/usr/bin/env bash
# Benchmark of TRANSFER on one long trace: a KEB file of NPTS (10^7) samples
# (DELTA 0.01, a chirp plus noise) and a pole-zero file of 2 zeros and 5
# poles; TRANSFER FROM POLEZERO SUBTYPE pz TO NONE FREQLIMITS 0.005 0.01 40 45
# is timed as a run of KEB that reads the file, corrects it and writes it,
# minus a run that only reads and writes, best of RUNS (3). The anchor is
# the same deconvolution in NumPy in the same run (np.fromfile, the
# pole-zero response on the grid of nfft 2^24, the same tapers, rfft and
# irfft); the outputs must agree within 1e-5 of the peak. A run of
# TRANSFER FROM EVALRESP (a RESP file of one pole-zero stage and five FIR
# stages of 64 to 72 taps) is timed the same way and reported beside the
# pole-zero time. Not part of the tests.
#
#   bench/transfer_long.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-3}"
npts="${NPTS:-10000000}"

/usr/bin/python3 - "$top" "$work" "$npts" <<'PY'
import os, sys
import numpy as np
top, work, npts = sys.argv[1], sys.argv[2], int(sys.argv[3])
sys.path.insert(0, os.path.join(top, "tests", "sessions"))
import kebfixture
t = np.arange(npts) * 0.01
x = (np.sin(2 * np.pi * (0.05 + 2e-7 * t) * t) + 0.2 * np.random.default_rng(1).standard_normal(npts)).astype(np.float32)
h = kebfixture.fresh()
h.update(NPTS=npts, DELTA=0.01, B=0.0, E=float(np.float32(0.01) * np.float32(npts - 1)),
         DEPMIN=float(x.min()), DEPMAX=float(x.max()), DEPMEN=float(x.mean()), KSTNM="LONG", KCMPNM="BHZ", NWFID=1)
with open(os.path.join(work, "long.keb"), "wb") as f:
    f.write(kebfixture.pack(h, []) + x.astype(">f4").tobytes())
with open(os.path.join(work, "pz"), "w") as f:
    f.write("CONSTANT 6.0e8\nZEROS 2\nPOLES 5\n-0.037 0.037\n-0.037 -0.037\n-251.3 0\n-131.0 467.3\n-131.0 -467.3\n")
sys.path.insert(0, os.path.join(top, "tests", "response"))
import respfixture
rng = np.random.default_rng(2)
stages = [dict(n=1, kind="A", units="M/S", a0=6.0e8, zeros=[0j, 0j],
               poles=[-0.037 + 0.037j, -0.037 - 0.037j, -251.3 + 0j, -131.0 + 467.3j, -131.0 - 467.3j], gain=1500.0)]
for n, taps, rate in ((2, 64, 3200.0), (3, 72, 1600.0), (4, 64, 800.0), (5, 68, 400.0), (6, 64, 200.0)):
    c = np.hanning(taps + 2)[1:-1]
    stages.append(dict(n=n, kind="D", num=list(c / c.sum()), den=[], rate=rate, corr=taps / 2 / rate, gain=1.0))
respfixture.write(os.path.join(work, "resp"), [dict(sta="LONG", net="BN", loc="00", cha="BHZ",
                                                    start="2000,001", end=None, stages=stages)])
PY

now() { date +%s.%N; }
best() { printf '%s\n' "$@" | sort -g | head -1; }
run() {  # the line between READ and WRITE; prints the best time
  local times=() t0 t1
  for ((r = 0; r < runs; ++r)); do
    t0=$(now)
    printf 'read long.keb\n%s\nwrite out.keb\nquit\n' "$1" | (cd "$work" && KEBAUX="$top/kebaux" "$keb") >"$work/log"
    t1=$(now)
    if grep -q ERROR "$work/log"; then grep ERROR "$work/log" >&2; exit 1; fi
    times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
  done
  best "${times[@]}"
}
base=$(run "")
tev=$(run "transfer from evalresp fname resp to none freqlimits 0.005 0.01 40 45")
ttr=$(run "transfer from polezero subtype pz to none freqlimits 0.005 0.01 40 45")

/usr/bin/python3 - "$work" "$base" "$ttr" "$tev" <<'PY'
import os, sys, time
import numpy as np
work, base, ttr, tev = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])

def taper(f, fqh, fql):
    if fql > fqh:
        return np.where(f < fqh, 1.0, np.where(f > fql, 0.0, (1 + np.cos(np.pi * (f - fqh) / (fql - fqh))) / 2))
    return np.where(f < fql, 0.0, np.where(f > fqh, 1.0, (1 - np.cos(np.pi * (f - fql) / (fqh - fql))) / 2))

t0 = time.perf_counter()
x = np.fromfile(os.path.join(work, "long.keb"), ">f4", offset=632).astype(np.float64)
nfft = 1 << 24
f = np.fft.rfftfreq(nfft, float(np.float32(0.01)))
s = 2j * np.pi * f
zeros = [0, 0]
poles = [-0.037 + 0.037j, -0.037 - 0.037j, -251.3, -131.0 + 467.3j, -131.0 - 467.3j]
h = 6.0e8 * np.prod([s - z for z in zeros], axis=0) / np.prod([s - p for p in poles], axis=0)
inv = np.where(np.abs(h) ** 2 > 2.0 ** -126, 1 / np.where(h == 0, 1, h), 0)
y = np.fft.irfft(np.fft.rfft(x, nfft) * inv * taper(f, 0.01, 0.005) * taper(f, 40, 45), nfft)[:len(x)]
tnp = time.perf_counter() - t0

got = np.fromfile(os.path.join(work, "out.keb"), ">f4", offset=632).astype(np.float64)
err = np.max(np.abs(got - y)) / np.max(np.abs(y))
tkeb = ttr - base
print(f"TRANSFER of {len(x)} samples (nfft {nfft}): KEB {tkeb:.3f} s, NumPy {tnp:.3f} s, ratio {tkeb / tnp:.2f}")
print(f"largest difference {err:.2e} of the peak ({'within' if err <= 1e-5 else 'OUTSIDE'} 1e-5)")
print(f"TRANSFER FROM EVALRESP (1 pole-zero, 5 FIR stages of 64-72 taps): KEB {tev - base:.3f} s, "
      f"pole-zero file {tkeb:.3f} s")
PY
