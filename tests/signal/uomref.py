#!/usr/bin/python3
"""Reference results of the unary operations, computed with NumPy and SciPy
from the samples of the input file, for the sessions that drive the
program. Each check prints one line: "OP ok" and what was compared, or what
differs.

  uomref.py random FILE N LO HI SEED [FIELD=VALUE ...]
      A KEB file of N uniform random samples in [LO, HI) (float32), with
      the header fields given (kebfixture.py's writer).
  uomref.py func OP IN OUT     SQR SQRT ABS LOG LOG10 EXP EXP10: every
      sample of OUT is f(IN) computed in float64 from the float32 samples
      and rounded to float32, to one float ulp; NPTS, B, E kept; DEPMIN,
      DEPMAX, DEPMEN those of the new samples.
  uomref.py int IN OUT         trapezoidal INT: scipy's cumulative_trapezoid;
      NPTS one less, B moved by DELTA / 2, E = B + (NPTS - 1) DELTA.
  uomref.py dif RULE IN OUT    TWO, THREE, FIVE: the finite differences;
      NPTS 1 or 2 less, B moved by DELTA / 2 or DELTA.
"""
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import kebfixture  # noqa: E402


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    h = kebfixture.unpack(data)
    n = h["NPTS"]
    y = np.array(struct.unpack(">%df" % n, data[632:632 + 4 * n]), dtype=np.float32)
    return h, y


def f32(x):
    return np.float32(x)


def ulps(a, b):
    """Distance in float32 steps (inf and -inf equal themselves)."""
    a = a.astype(np.float32)
    b = b.astype(np.float32)
    same = (a == b) | (np.isnan(a) & np.isnan(b))
    ia = a.view(np.int32).astype(np.int64)
    ib = b.view(np.int32).astype(np.int64)
    ia = np.where(ia < 0, -(ia & 0x7FFFFFFF), ia)
    ib = np.where(ib < 0, -(ib & 0x7FFFFFFF), ib)
    return np.where(same, 0, np.abs(ia - ib))


def extrema_ok(h, y):
    problems = []
    if h["DEPMIN"] != f32(np.min(y)):
        problems.append("DEPMIN %g, samples %g" % (h["DEPMIN"], np.min(y)))
    if h["DEPMAX"] != f32(np.max(y)):
        problems.append("DEPMAX %g, samples %g" % (h["DEPMAX"], np.max(y)))
    mean = np.mean(y.astype(np.float64))
    if abs(h["DEPMEN"] - mean) > 1e-5 * max(1.0, np.max(np.abs(y))):
        problems.append("DEPMEN %g, samples %g" % (h["DEPMEN"], mean))
    return problems


def report(name, problems, what):
    if problems:
        print(name, "differs:", "; ".join(problems))
    else:
        print(name, "ok:", what)


def header_ok(h, npts, b, e):
    problems = []
    if h["NPTS"] != npts:
        problems.append("NPTS %d, expected %d" % (h["NPTS"], npts))
    if h["B"] != f32(b):
        problems.append("B %.9g, expected %.9g" % (h["B"], f32(b)))
    if abs(h["E"] - e) > 1e-6 * max(1.0, abs(e)):
        problems.append("E %.9g, expected %.9g" % (h["E"], e))
    return problems


FUNCS = {
    "SQR": lambda x: x * x,
    "SQRT": np.sqrt,
    "ABS": np.abs,
    "LOG": np.log,
    "LOG10": np.log10,
    "EXP": np.exp,
    "EXP10": lambda x: np.power(10.0, x),
}


def check_func(op, inp, out):
    hi, x = load(inp)
    ho, y = load(out)
    with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
        want = FUNCS[op](x.astype(np.float64)).astype(np.float32)
    problems = header_ok(ho, hi["NPTS"], hi["B"], hi["E"])
    if len(y) == len(want):
        d = ulps(y, want)
        if np.max(d) > 1:
            k = int(np.argmax(d))
            problems.append("sample %d: %.9g, NumPy %.9g" % (k, y[k], want[k]))
    problems += extrema_ok(ho, y)
    report(op, problems, "%d samples within one ulp of NumPy, header" % len(y))


def check_int(inp, out):
    from scipy.integrate import cumulative_trapezoid

    hi, x = load(inp)
    ho, y = load(out)
    delta = float(hi["DELTA"])
    want = cumulative_trapezoid(x.astype(np.float64), dx=delta)
    n = len(want)
    b = f32(hi["B"] + delta * 0.5)
    e = float(f32(b + f32(n - 1) * f32(delta)))
    problems = header_ok(ho, n, b, e)
    if len(y) == n:
        tol = 1e-5 * np.max(np.abs(want)) + 1e-6
        k = int(np.argmax(np.abs(y - want)))
        if abs(y[k] - want[k]) > tol:
            problems.append("sample %d: %.9g, SciPy %.9g" % (k, y[k], want[k]))
    problems += extrema_ok(ho, y)
    report("INT", problems, "%d samples agree with cumulative_trapezoid, header" % len(y))


def check_dif(rule, inp, out):
    hi, x = load(inp)
    ho, y = load(out)
    d = float(hi["DELTA"])
    v = x.astype(np.float64)
    if rule == "TWO":
        want = (v[1:] - v[:-1]) / d
        b = f32(hi["B"] + d * 0.5)
    elif rule == "THREE":
        want = (v[2:] - v[:-2]) / (2 * d)
        b = f32(f32(hi["B"]) + f32(d))
    else:
        n = len(v)
        want = np.empty(n - 2)
        want[0] = (v[2] - v[0]) / (2 * d)
        want[-1] = (v[-1] - v[-3]) / (2 * d)
        i = np.arange(1, n - 3)
        want[1:-1] = 2 / (3 * d) * (v[i + 2] - v[i]) - 1 / (12 * d) * (v[i + 3] - v[i - 1])
    if rule == "FIVE":
        b = f32(f32(hi["B"]) + f32(d))
    n = len(want)
    e = float(f32(b + f32(n - 1) * f32(d)))
    problems = header_ok(ho, n, b, e)
    if len(y) == n:
        tol = 1e-5 * np.max(np.abs(want))
        k = int(np.argmax(np.abs(y - want)))
        if abs(y[k] - want[k]) > tol:
            problems.append("sample %d: %.9g, NumPy %.9g" % (k, y[k], want[k]))
    problems += extrema_ok(ho, y)
    report("DIF " + rule, problems, "%d samples agree with NumPy, header" % len(y))


def main():
    cmd, rest = sys.argv[1], sys.argv[2:]
    if cmd == "random":
        path, n, lo, hi, seed = rest[0], int(rest[1]), float(rest[2]), float(rest[3]), int(rest[4])
        rng = np.random.default_rng(seed)
        values = rng.uniform(lo, hi, n).astype(np.float32)
        data = "DATA=" + ",".join("%.9g" % v for v in values)
        kebfixture.write(path, [data] + rest[5:])
    elif cmd == "func":
        check_func(rest[0].upper(), rest[1], rest[2])
    elif cmd == "int":
        check_int(rest[0], rest[1])
    elif cmd == "dif":
        check_dif(rest[0].upper(), rest[1], rest[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
