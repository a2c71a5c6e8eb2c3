#!/usr/bin/env python3
"""WRITEGSE's count unit against samples far below the largest of a trace.

  check_gse_zero_counts.py KEB KEBAUX [SEED]

Traces of a table (a spike among small samples, a decaying sine, small
values of both signs beside one large, whole numbers, tiny values alone)
and random traces whose magnitudes spread over many decades (from a
fixed seed, or the one given) are read and written by WRITEGSE in INT and in CM6 form.
Each message is decoded here from the GSE 2.0 rules (the INT lines, or
CM6 through gse_ref.py, times the count unit of the comment line): every
sample must come back within half a count, and for each trace the warning
must give the message file, the station, the channel and how many non-zero
samples came back as zero, and none when none did.
"""
import os
import random
import re
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "sessions"))
sys.path.insert(0, HERE)
import gse_ref  # noqa: E402
import kebfixture  # noqa: E402

KEB, KEBAUX = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
SEED = int(sys.argv[3]) if len(sys.argv) > 3 else 2718
FAILURES = []

WARNING = re.compile(r"^ WARNING: Non-zero samples written as zero counts, too small beside the trace's largest; "
                     r"file, station, channel and samples: (\S+) (\S+) (\S+) (\d+)$", re.M)


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL:", what)


def table():
    k = np.arange(1000)
    spike = (0.001 * (1 + k % 5)).astype(np.float32)
    spike[500] = 1e7
    decay = (1.5 * np.exp(-k / 60.0) * np.sin(0.3 * k)).astype(np.float32)
    mixed = np.array([-0.0001, 0.0, 0.2, 12345.678, 0.0004, -0.0004, 0.0006, -3.25, 0.0, 1e-9], np.float32)
    whole = np.arange(-50, 50, dtype=np.float32)
    tiny = (1e-12 * (1 + k % 7)).astype(np.float32)
    return [("SPK", spike), ("DEC", decay), ("MIX", mixed), ("WHL", whole), ("TNY", tiny)]


def generated(rnd):
    """Traces of log-uniform magnitudes over up to 14 decades, both signs,
    some zeros, one larger sample somewhere."""
    out = []
    for n in range(6):
        size = rnd.randrange(20, 400)
        top = rnd.uniform(-6, 9)
        spread = rnd.uniform(2, 14)
        values = [0.0 if rnd.random() < 0.05 else rnd.choice((1, -1)) * 10 ** rnd.uniform(top - spread, top)
                  for _ in range(size)]
        values[rnd.randrange(size)] = 10 ** (top + rnd.uniform(0, 1))
        out.append((f"R{n:02d}", np.array(values, np.float32)))
    return out


def write_keb(path, station, samples, wfid):
    h = kebfixture.fresh()
    h.update(KSTNM=station, KCMPNM="BHZ", NPTS=len(samples), DELTA=0.01, NZYEAR=2020, NZJDAY=10, NZHOUR=1,
             NZMIN=2, NZSEC=3, NZMSEC=0, NWFID=wfid)
    values = [float(v) for v in samples]
    h["DEPMIN"], h["DEPMAX"], h["DEPMEN"] = kebfixture.extrema(values)
    h["E"] = kebfixture.f32(0.01 * (len(values) - 1))
    with open(path, "wb") as f:
        f.write(kebfixture.pack(h, [values]))


def decode(path):
    """Station -> samples (float64) of each waveform block of a message."""
    lines = open(path).read().split("\n")
    traces = {}
    i = 0
    while i < len(lines):
        unit = 1.0
        m = re.match(r"\(KEB count unit (\S+)\)$", lines[i])
        if m:
            unit = float(m.group(1))
            i += 1
        if not lines[i].startswith("WID2 "):
            i += 1
            continue
        words = lines[i].split()
        station, form, nsamp = words[3], words[5], int(words[6])
        assert lines[i + 1] == "DAT2", lines[i + 1]
        j = i + 2
        body = []
        while not lines[j].startswith("CHK2"):
            body.append(lines[j])
            j += 1
        if form == "INT":
            counts = [int(v) for v in " ".join(body).split()]
        else:
            counts = gse_ref.integrate2(gse_ref.cm6_decode("".join(body)))
        check(len(counts) == nsamp, f"{path} {station}: {len(counts)} samples of {nsamp}")
        traces[station] = np.array(counts, np.float64) * unit, unit
        i = j + 1
    return traces


def main():
    print("seed", SEED)
    traces = table() + generated(random.Random(SEED))
    work = tempfile.mkdtemp(prefix="kebgse.")
    names = []
    for wfid, (station, samples) in enumerate(traces, start=1):
        names.append(f"{station.lower()}.keb")
        write_keb(os.path.join(work, names[-1]), station, samples, wfid)
    lines = [f"read {' '.join(names)}", "writegse i.gse", "writegse cm6 on c.gse", "quit"]
    res = subprocess.run([KEB], input="\n".join(lines) + "\n", text=True, cwd=work, capture_output=True,
                         env=dict(os.environ, KEBAUX=KEBAUX, XDG_STATE_HOME=work), timeout=300)
    out = res.stdout + res.stderr
    check(res.returncode == 0 and "ERROR" not in out, f"the run: {out[-800:]}")
    warned = {}
    for m in WARNING.finditer(out):
        key = (m.group(1), m.group(2))
        check(key not in warned and m.group(3) == "BHZ", f"warning {m.group(0)!r}")
        warned[key] = int(m.group(4))
    lost_somewhere = {name: 0 for name in ("i.gse", "c.gse")}
    for name in ("i.gse", "c.gse"):
        back = decode(os.path.join(work, name))
        for station, samples in traces:
            if station not in back:
                check(False, f"{name}: no waveform {station}: {out[-800:]}")
                continue
            values, unit = back[station]
            orig = samples.astype(np.float64)
            off = np.abs(values - orig)
            slack = np.spacing(np.abs(samples)).astype(np.float64) + 1e-12 * np.abs(orig)
            check(np.all(off <= 0.5 * unit + slack),
                  f"{name} {station}: off by {off.max():g} with a count of {unit:g}")
            lost = int(np.sum((orig != 0) & (values == 0)))
            lost_somewhere[name] += lost
            check(warned.get((name, station), 0) == lost,
                  f"{name} {station}: {lost} non-zero samples came back zero; warned {warned.get((name, station))}")
    check(all(lost_somewhere.values()), f"the traces lose no sample: {lost_somewhere}")
    check("SPK" in dict(traces) and warned.get(("i.gse", "SPK")) == 999, f"the spike's warning: {warned}")
    subprocess.run(["rm", "-rf", work], check=False)
    if FAILURES:
        sys.exit(f"{len(FAILURES)} check(s) failed (seed {SEED})")


if __name__ == "__main__":
    main()
