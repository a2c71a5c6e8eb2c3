#!/usr/bin/env python3
"""TRANSFER FROM EVALRESP's DATE and TIME, read in decimal with or without
leading zeros, choose the epoch of a RESP file whose epochs change on days
37, 40, 45, 50 and 80 of 2007 and at 08:30:00 and 09:09:09 on day 80: each
trace (its header at 2007/001 00:00:00, so that a DATE or TIME not taken
shows as the first epoch) is corrected by the program, and the epoch its
samples show (each epoch a gain of its own) is the one Python's datetime
puts the date and time in. Days and times that do not exist are refused
and leave the trace as it was."""
import atexit
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "sessions"))
import kebfixture  # noqa: E402
import respfixture  # noqa: E402

keb = os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), "keb")
tmp = tempfile.mkdtemp()
atexit.register(shutil.rmtree, tmp, True)

# Epoch starts (year, day, h, m, s); each epoch ends where the next begins.
starts = [(2007, 1, 0, 0, 0), (2007, 37, 0, 0, 0), (2007, 40, 0, 0, 0), (2007, 45, 0, 0, 0),
          (2007, 50, 0, 0, 0), (2007, 80, 0, 0, 0), (2007, 80, 8, 30, 0), (2007, 80, 9, 9, 9)]
gains = [10.0 * (k + 1) for k in range(len(starts))]


def stamp(t):
    return "%d,%03d,%02d:%02d:%02d" % t


def when(t):
    y, d, h, m, s = t
    return datetime.datetime(y, 1, 1) + datetime.timedelta(days=d - 1, hours=h, minutes=m, seconds=s)


epochs = [dict(sta="STA", net="XX", loc="00", cha="BHZ", start=stamp(t),
               end=stamp(starts[k + 1]) if k + 1 < len(starts) else None,
               stages=[dict(n=1, kind="A", units="M", a0=1.0, zeros=[], poles=[], gain=gains[k])])
          for k, t in enumerate(starts)]
respfixture.write(os.path.join(tmp, "resp.f"), epochs)

# DATE and TIME as typed, and the day and time they name in decimal (None:
# refused as a day or time that does not exist).
CASES = [
    ("2007/045", None, (2007, 45, 0, 0, 0)),
    ("2007/45", None, (2007, 45, 0, 0, 0)),
    ("2007/050", None, (2007, 50, 0, 0, 0)),
    ("2007/080", None, (2007, 80, 0, 0, 0)),
    ("2007/0040", None, (2007, 40, 0, 0, 0)),
    ("2007/039", None, (2007, 39, 0, 0, 0)),
    ("2007/009", None, (2007, 9, 0, 0, 0)),
    ("2007/080", "08:30:00", (2007, 80, 8, 30, 0)),
    ("2007/080", "08:29:59", (2007, 80, 8, 29, 59)),
    ("2007/080", "09:09:09", (2007, 80, 9, 9, 9)),
    ("2007/080", "09:09:08", (2007, 80, 9, 9, 8)),
    ("2007/80", "9:9:9", (2007, 80, 9, 9, 9)),
    ("2008/366", "23:59:59", (2008, 366, 23, 59, 59)),
    ("2007/366", None, None),
    ("2007/000", None, None),
    ("2007/080", "08:60:00", None),
    ("2007/080", "24:00:00", None),
]

rng = np.random.default_rng(11)
x = (np.cumsum(rng.standard_normal(256)) * 100).astype(np.float32)
kebfixture.write(os.path.join(tmp, "a.keb"),
                 ["DELTA=0.05", "KSTNM=STA", "KCMPNM=BHZ", "KNETWK=XX", "KHOLE=00", "NZYEAR=2007", "NZJDAY=1",
                  "NZHOUR=0", "NZMIN=0", "NZSEC=0", "NZMSEC=0", "NWFID=1",
                  "DATA=" + ",".join(repr(float(v)) for v in x)])
lines = []
for k, (date, time, _) in enumerate(CASES):
    options = "date %s" % date + (" time %s" % time if time else "")
    lines += ["read a.keb", "transfer from evalresp fname resp.f %s to none" % options, "write r%d.keb" % k]
run = subprocess.run([keb], input="\n".join(lines + ["quit"]) + "\n", text=True, cwd=tmp, capture_output=True)
failures = 0 if run.returncode == 0 else 1
if failures:
    print(run.stdout, run.stderr)


def load(name):
    data = open(os.path.join(tmp, name), "rb").read()
    h = kebfixture.unpack(data)
    return np.frombuffer(data[632:632 + 4 * h["NPTS"]], ">f4").astype(np.float64)


refusals = run.stdout.count("OUTSIDE ALLOWED RANGE")
for k, (date, time, named) in enumerate(CASES):
    y = load("r%d.keb" % k)
    if named is None:
        got, want = ("unchanged" if np.array_equal(y, x) else "changed"), "unchanged"
    else:
        at = when(named)
        epoch = max(i for i, t in enumerate(starts) if when(t) <= at)
        # FROM a gain g TO NONE in nanometres: x * 1e9 / g.
        ratio = float(np.median(y / x)) / 1e9
        got = min(range(len(gains)), key=lambda i: abs(ratio * gains[i] - 1.0))
        got = stamp(starts[got]) if abs(ratio * gains[got] - 1.0) < 1e-5 else "ratio %g" % ratio
        want = stamp(starts[epoch])
    ok = got == want
    failures += not ok
    print("date %-9s time %-9s epoch %s%s" % (date, time or "-", got, "" if ok else " (want %s)" % want))
want_refusals = sum(1 for c in CASES if c[2] is None)
if refusals != want_refusals:
    print("%d lines refused as out of range, want %d" % (refusals, want_refusals))
    failures += 1
sys.exit(1 if failures else 0)
