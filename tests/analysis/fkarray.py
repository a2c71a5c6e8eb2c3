#!/usr/bin/env python3
"""Array recordings for the tests of BBFK and BEAM, written as KEB data
files with tests/sessions/kebfixture.py, and the NumPy references the
tests compare the program with.

  fkarray.py planewave DIR   seven elements (a centre and a ring of 2.5 km)
                             a0.keb .. a6.keb recording a 1 Hz sinusoid under
                             a Gaussian envelope crossing at 0.1 s/km from
                             back azimuth 45 degrees; DELTA 0.05 s, 1200
                             samples; offsets in USER7, USER8 with KUSER1 REF
  fkarray.py beam DIR BEAM.keb BAZ VEL
                             whether the beam file equals a NumPy delay-and-sum
                             of DIR/a*.keb, and its largest value (near 1 when
                             the beam is steered at the plane wave)
"""
import glob
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import kebfixture  # noqa: E402

BAZ, SLOWNESS, DELTA, NPTS = 45.0, 0.1, 0.05, 1200


def ring():
    return [(0.0, 0.0)] + [(2.5 * math.sin(math.radians(a)), 2.5 * math.cos(math.radians(a)))
                           for a in range(0, 360, 60)]


def writefile(path, fields, data):
    h = kebfixture.fresh()
    h.update(fields)
    data = [kebfixture.f32(v) for v in data]
    h["NPTS"] = len(data)
    h["DEPMIN"], h["DEPMAX"], h["DEPMEN"] = kebfixture.extrema(data)
    h["E"] = kebfixture.f32(h["B"] + kebfixture.f32(h["DELTA"] * (len(data) - 1)))
    with open(path, "wb") as f:
        f.write(kebfixture.pack(h, [data]))


def read(path):
    raw = open(path, "rb").read()
    h = kebfixture.unpack(raw)
    n = h["NPTS"]
    return h, np.frombuffer(raw[632:632 + 4 * n], dtype=">f4").astype(np.float64)


def planewave(directory):
    baz = math.radians(BAZ)
    for k, (e, n) in enumerate(ring()):
        # A station further towards the source records the wave earlier.
        tau = -(e * math.sin(baz) + n * math.cos(baz)) * SLOWNESS
        t = np.arange(NPTS) * DELTA - 30.0 - tau
        data = np.exp(-t * t / 18.0) * np.sin(2 * math.pi * t)
        writefile(os.path.join(directory, "a%d.keb" % k),
                  dict(KSTNM="A%d" % k, KCMPNM="BHZ", NWFID=k + 1, DELTA=DELTA, B=0.0, KUSER1="REF",
                       USER7=e, USER8=n), data)


def delaysum(traces, east, north, baz, velocity, delta):
    """Delay-and-sum of aligned traces: each trace shifted by its delay
    rounded to the nearest sample (halves away from zero), averaged; one
    sample longer than the traces."""
    b = math.radians(baz)
    length = len(traces[0]) + 1
    beam = np.zeros(length)
    for x, e, n in zip(traces, east, north):
        t = (math.cos(b) * n + math.sin(b) * e) / velocity
        s = int(math.copysign(math.floor(abs(t / delta) + 0.5), t))
        for i in range(length):
            if 0 <= i - s < len(x):
                beam[i] += x[i - s]
    return beam / len(traces)


def main():
    cmd = sys.argv[1]
    if cmd == "planewave":
        planewave(sys.argv[2])
    elif cmd == "beam":
        files = sorted(glob.glob(os.path.join(sys.argv[2], "a*.keb")))
        heads, traces = zip(*(read(f) for f in files))
        ref = delaysum(traces, [h["USER7"] for h in heads], [h["USER8"] for h in heads],
                       float(sys.argv[4]), float(sys.argv[5]), heads[0]["DELTA"])
        _, beam = read(sys.argv[3])
        scale = np.max(np.abs(ref))
        print("beam of %d samples, NumPy delay-and-sum %s, largest value %.2f" % (
            len(beam), "agrees" if len(beam) == len(ref) and np.max(np.abs(beam - ref)) <= 1e-6 * scale
            else "differs", np.max(np.abs(beam))))
    else:
        sys.exit("fkarray: unknown command " + cmd)


if __name__ == "__main__":
    main()
