#!/usr/bin/env bash
# Benchmark of TRANSFER on one long trace: a KEB file of NPTS samples (by
# default a day at 100 Hz, 8640000; DELTA 0.01, a chirp plus noise), a
# pole-zero file of 2 zeros and 5 poles and a RESP file of one pole-zero
# stage and five FIR stages of 64 to 72 taps. Each of
#   TRANSFER FROM POLEZERO SUBTYPE pz TO NONE FREQLIMITS 0.005 0.01 40 45
#   TRANSFER FROM EVALRESP FNAME resp TO NONE FREQLIMITS 0.005 0.01 40 45
# is timed as a run of KEB that reads the file, corrects it and writes it,
# minus a run that only reads and writes, median of RUNS (5) rounds. The
# anchors are the same deconvolutions in NumPy in the same rounds
# (np.fromfile, the response on the grid of the next power of two, the same
# tapers, rfft and irfft; for the RESP file the response of SciPy's
# freqs_zpk and freqz at 65536 frequencies interpolated linearly onto the
# grid, as the RESP source does); the outputs must agree within 1e-5 of the
# peak. Prints both ratios to NumPy and the peak resident size of each KEB
# run (/usr/bin/time). Not part of the tests.
#
#   bench/transfer_long.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
npts="${NPTS:-8640000}"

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

# One KEB run of the line between READ and WRITE: its seconds, then its
# peak resident size in MB.
once() {
  local t0 t1
  t0=$(now)
  printf 'read long.keb\n%s\nwrite out%s.keb\nquit\n' "$1" "$2" |
    (cd "$work" && KEBAUX="$top/kebaux" /usr/bin/time -f %M -o "$work/rss" "$keb") >"$work/log"
  t1=$(now)
  if grep -q ERROR "$work/log"; then grep ERROR "$work/log" >&2; exit 1; fi
  echo "$(elapsed "$t0" "$t1") $(awk '{ printf "%.0f", $1 / 1024 }' "$work/rss")"
}
: >"$work/times"
cat >"$work/anchor.py" <<'PY'
# The NumPy anchors of one round: prints their seconds, keeps their outputs.
import os, sys, time
import numpy as np
top, work = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(top, "tests", "response"))
import respfixture

def taper(f, fqh, fql):
    if fql > fqh:
        return np.where(f < fqh, 1.0, np.where(f > fql, 0.0, (1 + np.cos(np.pi * (f - fqh) / (fql - fqh))) / 2))
    return np.where(f < fql, 0.0, np.where(f > fqh, 1.0, (1 - np.cos(np.pi * (f - fql) / (fqh - fql))) / 2))

def correct(response, scale):
    x = np.fromfile(os.path.join(work, "long.keb"), ">f4", offset=632).astype(np.float64)
    nfft = 1
    while nfft < len(x):
        nfft *= 2
    f = np.fft.rfftfreq(nfft, float(np.float32(0.01)))
    h = response(f)
    inv = np.where(np.abs(h) ** 2 > 2.0 ** -126, 1 / np.where(h == 0, 1, h), 0)
    return np.fft.irfft(np.fft.rfft(x, nfft) * inv * taper(f, 0.01, 0.005) * taper(f, 40, 45), nfft)[:len(x)] * scale

def polezero(f):
    s = 2j * np.pi * f
    zeros = [0, 0]
    poles = [-0.037 + 0.037j, -0.037 - 0.037j, -251.3, -131.0 + 467.3j, -131.0 - 467.3j]
    return 6.0e8 * np.prod([s - z for z in zeros], axis=0) / np.prod([s - p for p in poles], axis=0)

stages = respfixture.read(os.path.join(work, "resp"))[0]["stages"]

def resp(f):
    # The RESP source's grids: 65536 frequencies and the output frequencies
    # by repeated addition of their steps (the last kept at the top).
    n = min(len(f), 65536)
    fe = np.add.accumulate(np.concatenate(([0.0], np.full(n - 1, f[-1] / (n - 1)))))
    h = respfixture.response(stages, fe)
    x = np.minimum(np.add.accumulate(np.concatenate(([0.0], np.full(len(f) - 1, fe[-1] / (len(f) - 1))))), fe[-1])
    return np.interp(x, fe, h.real) + 1j * np.interp(x, fe, h.imag)

for key, response, scale in (("pz", polezero, 1.0), ("ev", resp, 1e9)):
    t0 = time.perf_counter()
    y = correct(response, scale)
    print(f"np{key} {time.perf_counter() - t0}")
    np.save(os.path.join(work, f"np{key}.npy"), y)
PY
for ((r = 0; r < runs; ++r)); do
  echo "base $(once "" base)" >>"$work/times"
  echo "pz $(once "transfer from polezero subtype pz to none freqlimits 0.005 0.01 40 45" pz)" >>"$work/times"
  echo "ev $(once "transfer from evalresp fname resp to none freqlimits 0.005 0.01 40 45" ev)" >>"$work/times"
  /usr/bin/python3 "$work/anchor.py" "$top" "$work" >>"$work/times"
done

/usr/bin/python3 - "$work" <<'PY'
import os, sys
import numpy as np
work = sys.argv[1]
rows = [l.split() for l in open(os.path.join(work, "times")) if l.strip()]
col = lambda k, i=1: [float(r[i]) for r in rows if r[0] == k]
base = col("base")
for name, key in (("POLEZERO", "pz"), ("EVALRESP", "ev")):
    keb = np.median([t - b for t, b in zip(col(key), base)])
    anchor = np.median(col("np" + key))
    y = np.load(os.path.join(work, f"np{key}.npy"))
    got = np.fromfile(os.path.join(work, f"out{key}.keb"), ">f4", offset=632).astype(np.float64)
    err = np.max(np.abs(got - y)) / np.max(np.abs(y))
    print(f"TRANSFER FROM {name} of {len(y)} samples: KEB {keb:.3f} s, NumPy {anchor:.3f} s, "
          f"ratio {keb / anchor:.2f} (medians of {len(base)}); peak RSS {max(col(key, 2)):.0f} MB "
          f"(read and write alone {max(col('base', 2)):.0f} MB); largest difference {err:.2e} of the peak "
          f"({'within' if err <= 1e-5 else 'OUTSIDE'} 1e-5)")
PY
