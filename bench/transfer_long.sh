#!/usr/bin/env bash
# Benchmark of TRANSFER on one long trace: a KEB file of NPTS samples (by
# default a day at 100 Hz, 8640000; DELTA 0.01, a chirp plus noise), a
# pole-zero file of 2 zeros and 5 poles and a RESP file of one pole-zero
# stage and five FIR stages of 64 to 72 taps, with
#   TRANSFER FROM POLEZERO SUBTYPE pz TO NONE FREQLIMITS 0.005 0.01 40 45
#   TRANSFER FROM EVALRESP FNAME resp TO NONE FREQLIMITS 0.005 0.01 40 45
# against the same deconvolutions in NumPy (the samples of the same file,
# the response on the grid of the next power of two, the same tapers, rfft
# and irfft; for the RESP file the response of SciPy's freqs_zpk and freqz
# at 65536 frequencies interpolated linearly onto the grid, as the RESP
# source does). Two figures:
#   whole: a KEB run that reads the file, corrects it and writes it against
#     a Python run that reads the same file, corrects it and writes it;
#   warm: one TRANSFER repeated inside one KEB run (the run with REPS + 1
#     less the run with one, over REPS) against one correction repeated
#     inside the Python process.
# CPU seconds, pinned to one core, medians of RUNS (5); the outputs of the
# whole runs must agree within 1e-5 of the peak; the peak resident size of
# each KEB run beside them. KEB's whole runs include WRITE as it is. Not
# part of the tests.
#
#   bench/transfer_long.sh [KEB-BINARY]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${RUNS:-5}"
npts="${NPTS:-8640000}"
reps="${REPS:-2}"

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

cat >"$work/anchor.py" <<'PY'
# The NumPy anchors: arguments the repository and the case (pz or ev).
import os, sys
import numpy as np
top, key = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(top, "tests", "response"))
import respfixture

def taper(f, fqh, fql):
    if fql > fqh:
        return np.where(f < fqh, 1.0, np.where(f > fql, 0.0, (1 + np.cos(np.pi * (f - fqh) / (fql - fqh))) / 2))
    return np.where(f < fql, 0.0, np.where(f > fqh, 1.0, (1 - np.cos(np.pi * (f - fql) / (fqh - fql))) / 2))

def polezero(f):
    s = 2j * np.pi * f
    zeros = [0, 0]
    poles = [-0.037 + 0.037j, -0.037 - 0.037j, -251.3, -131.0 + 467.3j, -131.0 - 467.3j]
    return 6.0e8 * np.prod([s - z for z in zeros], axis=0) / np.prod([s - p for p in poles], axis=0)

def resp(f):
    # The RESP source's grids: 65536 frequencies and the output frequencies
    # by repeated addition of their steps (the last kept at the top).
    stages = respfixture.read("resp")[0]["stages"]
    n = min(len(f), 65536)
    fe = np.add.accumulate(np.concatenate(([0.0], np.full(n - 1, f[-1] / (n - 1)))))
    h = respfixture.response(stages, fe)
    x = np.minimum(np.add.accumulate(np.concatenate(([0.0], np.full(len(f) - 1, fe[-1] / (len(f) - 1))))), fe[-1])
    return np.interp(x, fe, h.real) + 1j * np.interp(x, fe, h.imag)

def setup():
    raw = open("long.keb", "rb").read()
    return {"h": raw[:632], "x": np.frombuffer(raw, ">f4", offset=632).astype(np.float64)}

def work(s):
    response, scale = (polezero, 1.0) if key == "pz" else (resp, 1e9)
    x = s["x"]
    nfft = 1
    while nfft < len(x):
        nfft *= 2
    f = np.fft.rfftfreq(nfft, float(np.float32(0.01)))
    h = response(f)
    inv = np.where(np.abs(h) ** 2 > 2.0 ** -126, 1 / np.where(h == 0, 1, h), 0)
    s["y"] = np.fft.irfft(np.fft.rfft(x, nfft) * inv * taper(f, 0.01, 0.005) * taper(f, 40, 45), nfft)[:len(x)] * scale

def finish(s):
    with open(f"np{key}.keb", "wb") as out:
        out.write(s["h"] + s["y"].astype(">f4").tobytes())
PY

method "whole = a whole KEB run (read, TRANSFER, WRITE) against a whole NumPy run (read, the deconvolution, write) of the same file; warm = one TRANSFER or deconvolution repeated inside one process on each side; CPU s pinned to core $core, medians of $runs"
printf '%-10s %8s %8s %6s | %9s %9s %6s | %7s %7s %9s\n' source "KEB s" "NumPy s" ratio "KEB warm" "NumPy wm" ratio "peak MB" "r+w MB" "largest"
peak() {
  printf 'read long.keb\n%b\nwrite x.keb\nquit\n' "$1" | (cd "$work" && KEBAUX="$top/kebaux" /usr/bin/time -f %M "$keb" 2>&1 >/dev/null) | tail -1
}
base_kb=$(peak "")
for key in pz ev; do
  if [[ $key == pz ]]; then
    line="transfer from polezero subtype pz to none freqlimits 0.005 0.01 40 45"
    name=POLEZERO
  else
    line="transfer from evalresp fname resp to none freqlimits 0.005 0.01 40 45"
    name=EVALRESP
  fi
  read -r kw aw < <(whole_pair "read long.keb\n$line\nwrite out$key.keb" "${py_run[@]}" "$work/anchor.py" whole "$top" "$key")
  read -r kk ak < <(warm_pair "read long.keb" "$line" "$reps" "${py_run[@]}" "$work/anchor.py" warm 2 "$top" "$key")
  kb=$(peak "$line")
  err=$(/usr/bin/python3 -c '
import sys
import numpy as np
y = np.fromfile(sys.argv[1], ">f4", offset=632).astype(np.float64)
got = np.fromfile(sys.argv[2], ">f4", offset=632).astype(np.float64)
print(f"{np.max(np.abs(got - y)) / np.max(np.abs(y)):.2e}")' "$work/np$key.keb" "$work/out$key.keb")
  awk -v e="$err" 'BEGIN { if (e > 1e-5) { print "outputs differ by " e " of the peak" > "/dev/stderr"; exit 1 } }'
  printf '%-10s %8.3f %8.3f %6s | %9.3f %9.3f %6s | %7d %7d %9s\n' "$name" "$kw" "$aw" "$(ratio "$kw" "$aw")" \
    "$kk" "$ak" "$(ratio "$kk" "$ak")" "$((kb / 1024))" "$((base_kb / 1024))" "$err"
done
