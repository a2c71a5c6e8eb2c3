#!/usr/bin/python3
"""Checks a stack written by WRITESTACK against NumPy.

  check_stack.py STACK T1 T2 NORM [MODEL] FILE[:WEIGHT[:POLARITY[:DELAYT[:DELAYN]]]] ...

STACK is the file WRITESTACK wrote, T1 T2 the time window, NORM 1 when the
sum was normalised by the weights. MODEL, when given, is velocity model 1
as refr,VAPP,T0VM,TVM or nmo,VAPP,T0VM,TVM; each file's delay from it is
computed here from DIST of its header. POLARITY is n or r. The reference is
formed in single precision as the stack is: every weighted sample rounded
before it is added, the files in the order given. Each file's samples go
to the places their times name: its shift (delays and model delay) is added
to B in double, and a time within a ten-thousandth of a sample of the
window's grid is on it (the times are given in single precision); other
places are cut toward zero. Prints "ok STACK" when the
header (B 0, NPTS, DELTA, IFTYPE, extrema and mean) and every sample agree
within 1e-6 relative, else what differs.
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import kebfixture  # noqa: E402

f32 = np.float32


def read(path):
    data = open(path, "rb").read()
    h = kebfixture.unpack(data)
    y = np.frombuffer(data, ">f4", count=h["NPTS"], offset=632).astype(np.float32)
    return h, y


def model_delay(model, dist):
    kind, vapp, t0, tref = model.split(",")
    vapp, t0, tref, x = f32(vapp), f32(t0), f32(tref), f32(dist)
    if kind == "refr":
        return f32((float(tref) - float(t0)) - abs(float(x)) / float(vapp))
    square = f32(t0 * t0 + f32(x * x) / f32(vapp * vapp))
    return f32(float(tref) - math.sqrt(float(square)))


def whole(v):
    """The samples in v intervals: cut toward zero, but on the grid when
    within a ten-thousandth of a sample of it."""
    return round(v) if abs(v - round(v)) < 1e-4 else math.trunc(v)


def main():
    stack, t1, t2, norm = sys.argv[1], f32(sys.argv[2]), f32(sys.argv[3]), sys.argv[4] == "1"
    rest = sys.argv[5:]
    model = None
    if rest and "," in rest[0]:
        model, rest = rest[0], rest[1:]
    entries = []
    for spec in rest:
        parts = spec.split(":") + [""] * 4
        name = parts[0]
        h, y = read(name)
        entries.append((h, y, f32(parts[1] or 1), parts[2] != "r", f32(parts[3] or 0), f32(parts[4] or 0)))
    delta = f32(entries[0][0]["DELTA"])
    length = whole((float(t2) - float(t1)) / float(delta)) + 1
    factor = f32(1.0)
    if norm:
        total = f32(0.0)
        for e in entries:
            total = f32(total + e[2])
        factor = f32(1.0 / float(total))
    ref = np.zeros(length, np.float32)
    for h, y, wt, normal, dlyt, dlyn in entries:
        w = f32(wt * factor)
        if not normal:
            w = -w
        dlyvm = model_delay(model, h["DIST"]) if model else f32(0.0)
        shift = float(dlyt) + float(dlyn) * float(delta) + float(dlyvm)
        b, e, d = h["B"] + shift, h["E"] + shift, float(h["DELTA"])
        s = whole((float(t1) - b) / d)
        stop = whole((float(t2) - b) / d) + 1
        n = whole((e - b) / d) + 1
        if s > n or stop < 1:
            continue
        wo, fo = (-s, 0) if s < 0 else (0, s)
        count = min(min(n, stop) - fo, length - wo, len(y) - fo)
        if count > 0:
            ref[wo:wo + count] += (w * y[fo:fo + count]).astype(np.float32)
    h, got = read(stack)
    problems = []
    for key, want in (("B", 0.0), ("NPTS", length), ("DELTA", float(delta)), ("IFTYPE", 1)):
        if h[key] != want:
            problems.append(f"{key} {h[key]} not {want}")
    if len(got) == length:
        scale = max(float(np.max(np.abs(ref))), 1e-30)
        worst = float(np.max(np.abs(got.astype(np.float64) - ref))) / scale
        if worst > 1e-6:
            problems.append(f"samples differ by {worst:.3g} relative")
        for key, want in (("DEPMIN", got.min()), ("DEPMAX", got.max()), ("DEPMEN", got.astype(np.float64).mean())):
            if abs(h[key] - want) > 1e-6 * max(scale, 1.0):
                problems.append(f"{key} {h[key]} not {want}")
    print(f"ok {stack}" if not problems else f"{stack}: " + "; ".join(problems))


if __name__ == "__main__":
    main()
