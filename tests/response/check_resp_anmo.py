#!/usr/bin/env python3
"""TRANSFER FROM EVALRESP on the real RESP file of IU ANMO 00 BHZ (test
data beside this script): traces dated in three of its epochs, each
deconvolved by the program, against SciPy's deconvolution from the stages
the test's own reader finds in the file. Skipped (status 77) when the file
is absent."""
import atexit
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

top = os.path.dirname(os.path.dirname(here))
candidates = [os.path.join(here, "data", "RESP.IU.ANMO.00.BHZ"),
              os.path.join(top, "..", "shared", "data", "resp", "RESP.IU.ANMO.00.BHZ"),
              os.path.join(top, "..", "..", "shared", "data", "resp", "RESP.IU.ANMO.00.BHZ")]
resp = next((c for c in candidates if os.path.exists(c)), None)
if resp is None:
    print("skipped: RESP.IU.ANMO.00.BHZ not found")
    sys.exit(77)

keb = os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), "keb")
tmp = tempfile.mkdtemp()
atexit.register(shutil.rmtree, tmp, True)
shutil.copy(resp, os.path.join(tmp, "anmo.resp"))
chans = respfixture.read(resp)
rng = np.random.default_rng(17)
traces = (("a.keb", 1999, 100, 0), ("b.keb", 2005, 100, 2), ("c.keb", 2013, 100, 6))
lines = []
for name, year, day, epoch in traces:
    x = np.cumsum(rng.standard_normal(3000)) * 1000
    kebfixture.write(os.path.join(tmp, name),
                     ["DELTA=0.05", "KSTNM=ANMO", "KCMPNM=BHZ", "KNETWK=IU", "KHOLE=00", "NZYEAR=%d" % year,
                      "NZJDAY=%d" % day, "NZHOUR=12", "NZMIN=0", "NZSEC=0", "NZMSEC=0", "NWFID=%d" % year,
                      "DATA=" + ",".join(repr(float(v)) for v in x.astype(np.float32))])
    lines += ["read %s" % name, "transfer from evalresp fname anmo.resp to none", "write r%s" % name]
run = subprocess.run([keb], input="\n".join(lines + ["quit"]) + "\n", text=True, cwd=tmp,
                     capture_output=True)
failures = 0 if run.returncode == 0 and "ERROR" not in run.stdout else 1
if failures:
    print(run.stdout, run.stderr)


def load(name):
    data = open(os.path.join(tmp, name), "rb").read()
    h = kebfixture.unpack(data)
    return np.frombuffer(data[632:632 + 4 * h["NPTS"]], ">f4").astype(np.float64)


dt = float(np.float32(0.05))
for name, year, day, epoch in traces:
    c = chans[epoch]
    assert c["start"] <= "%d,%03d" % (year, day) and (c["end"] is None or "%d,%03d" % (year, day) < c["end"])
    want = respfixture.deconvolve(load(name), dt, lambda f: respfixture.response(c["stages"], f))
    err = np.max(np.abs(load("r" + name) - want)) / np.max(np.abs(want))
    print(name, "epoch", c["start"], "ok" if err <= 1e-5 else err)
    failures += err > 1e-5
sys.exit(1 if failures else 0)
