#!/usr/bin/env python3
"""MERGE and INTERPOLATE of day- and week-long traces through the program,
checked against the sample times B + i DELTA worked out in double precision
from the single-precision header numbers.

    long_traces_merge.py KEB KEBAUX

The fixtures are made with NumPy in a temporary folder: four consecutive
100 Hz days (B 0, 8,640,000 samples, days 100 to 103 of 2021, samples
1, 2, ... and -1, -2, ...), pieces of three samples on day 101, and a 40 Hz
week. Each case runs the program once on them, writes the result
and compares NPTS, B, E (MERGE), the samples and the warnings with what
exact arithmetic gives:

- MERGE: a piece that begins within what the header numbers can tell
  apart (below) from the time after the file's last sample follows on;
  otherwise the zeros between file and piece are the samples missing
  between the two times, to the nearest interval; the piece starts at that
  index; four consecutive days merged in sequence (days 102 and 103 are
  copies of 100 and 101) line up with no zero; warning 1807 comes when
  the piece moves by more than the header numbers behind the two times can
  tell apart (the file's B, DELTA taken once per sample up to the piece,
  the piece's B: half the spacing of single-precision numbers at each).
- INTERPOLATE: the grid B' + j DELTA' holds as many times as lie at or
  before the last sample (and, without NPTS, no more than the file's NPTS
  intervals hold); a grid time that is an old sample's time gives that
  sample unchanged.
"""
import concurrent.futures
import datetime
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import kebfixture  # noqa: E402

KEB, AUX = sys.argv[1], sys.argv[2]
f32 = kebfixture.f32
DAY = 8_640_000  # samples of a 100 Hz day
WEEK = 24_192_000  # samples of a 40 Hz week
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def write_trace(path, y, delta, b=0.0, jday=100):
    h = kebfixture.fresh()
    h.update(NPTS=len(y), DELTA=delta, B=b, E=f32(b + (len(y) - 1) * f32(delta)),
             NZYEAR=2021, NZJDAY=jday, NZHOUR=0, NZMIN=0, NZSEC=0, NZMSEC=0, KSTNM="STA",
             DEPMIN=float(y.min()), DEPMAX=float(y.max()), DEPMEN=float(y.mean()))
    with open(path, "wb") as f:
        f.write(kebfixture.pack(h, []))
        f.write(np.asarray(y, dtype=">f4").tobytes())


def read_trace(path):
    with open(path, "rb") as f:
        head = kebfixture.unpack(f.read(632))
    y = np.fromfile(path, dtype=">f4", offset=632)
    return head, y


def halfspacing(x):
    a = np.float32(abs(x))
    return 0.5 * (float(np.nextafter(a, np.float32(np.inf))) - float(a))


def run(folder, lines):
    env = dict(os.environ, KEBAUX=AUX)
    proc = subprocess.run([KEB], input="\n".join(lines + ["quit"]) + "\n", cwd=folder, env=env,
                          capture_output=True, text=True, timeout=600)
    return proc.stdout + proc.stderr


def when(jday, seconds):
    """Year, day, hour, minute, second, millisecond of 2021 day jday plus seconds."""
    t = datetime.datetime(2021, 1, 1) + datetime.timedelta(days=jday - 1, seconds=seconds)
    return [t.year, t.timetuple().tm_yday, t.hour, t.minute, t.second, t.microsecond // 1000]


# The times of the day files and the pieces, from their header numbers.
DT = f32(0.01)
AFTER = DAY * DT  # the time after day 100's last sample, from its reference


def merge_expect(piece_b, n_piece, n1=DAY, days=1):
    """Zeros, the piece's first index and warning 1807's shift (or None)
    for a piece at B piece_b on the day `days` after day 100 merged after
    a file of n1 samples from day 100's midnight. A piece within what the
    header numbers can tell apart from the time after the file's last
    sample follows on."""
    own = days * 86400.0 + f32(piece_b)
    after = n1 * DT
    if abs(own - after) <= halfspacing(0.0) + n1 * halfspacing(DT) + halfspacing(piece_b):
        return 0, n1, None
    fill = max(0, int(np.floor((own - after) / DT + 0.5)))
    place = n1 + fill
    shift = place * DT - own
    apart = halfspacing(0.0) + place * halfspacing(DT) + halfspacing(piece_b)
    return fill, place, shift if abs(shift) > apart else None


def case_merge(folder, name, operand, piece_b, second):
    result = "m_" + operand
    out = run(folder, ["read d100.keb", "merge " + operand, "write " + result])
    head, y = read_trace(os.path.join(folder, result))
    os.remove(os.path.join(folder, result))
    fill, place, shift = merge_expect(piece_b, len(second))
    n = place + len(second)
    check(head["NPTS"] == n and len(y) == n, f"{name}: NPTS {head['NPTS']}, expected {n}")
    check(head["B"] == 0.0, f"{name}: B {head['B']}")
    # E is the last sample's time worked out in double precision, rounded
    # once to single precision.
    last = (n - 1) * DT
    check(head["E"] == f32(last), f"{name}: E {head['E']!r}, last sample at {last!r}")
    if len(y) == n:
        check(np.array_equal(y[:DAY], np.arange(1, DAY + 1, dtype=np.float32)), f"{name}: first day's samples")
        check(not y[DAY:place].any(), f"{name}: {fill} zeros at {DAY}")
        check(np.array_equal(y[place:], second), f"{name}: the piece's samples at index {place}")
    gap = "Gap between files filled with zeros" in out
    check(gap == (fill > 0), f"{name}: gap warning {gap} for {fill} zeros:\n{out}")
    if fill > 0:
        after = round(AFTER * 100) / 100  # shown to ten milliseconds past 10000 s
        end1 = " END1: " + " ".join(map(str, when(100, after)))
        beg2 = " BEG2: " + " ".join(map(str, when(101, round(f32(piece_b) * 1000) / 1000)))
        check(end1 in out and beg2 in out, f"{name}: {end1!r} and {beg2!r} in:\n{out}")
    moved = "Piece moved" in out
    check(moved == (shift is not None), f"{name}: warning 1807 {moved}, shift {shift}:\n{out}")
    if shift is not None:
        text = "Piece moved to the nearest sample of d100.keb: %s by %g s" % (operand, shift)
        check(text in out, f"{name}: {text!r} in:\n{out}")


def case_days(folder, days):
    """Days 100, 101, ... merged in sequence: each day's midnight is where
    the samples before it end, to what the header numbers can tell apart
    (DELTA's rounding makes three days end 0.58 of an interval short), so
    no zero comes between them and no sample moves."""
    lines = ["read d100.keb"] + [f"merge d{100 + k}.keb" for k in range(1, days)] + ["write m_days"]
    out = run(folder, lines)
    head, y = read_trace(os.path.join(folder, "m_days"))
    os.remove(os.path.join(folder, "m_days"))
    n1 = DAY
    for k in range(1, days):
        fill, place, shift = merge_expect(0.0, DAY, n1=n1, days=k)
        check(fill == 0 and shift is None, f"days: day {100 + k} expected {fill} zeros, shift {shift}")
        n1 = place + DAY
    check(head["NPTS"] == n1 and len(y) == n1, f"days: NPTS {head['NPTS']}, expected {n1}")
    check(head["E"] == f32((n1 - 1) * DT), f"days: E {head['E']!r}")
    if len(y) == n1:
        ramp = np.arange(1, DAY + 1, dtype=np.float32)
        same = all(np.array_equal(y[k * DAY:(k + 1) * DAY], ramp if k % 2 == 0 else -ramp) for k in range(days))
        check(same, "days: every day's samples at their own indexes")
    check("Gap between files" not in out and "Piece moved" not in out and "ERROR" not in out,
          f"days: no gap, no move:\n{out}")


def case_interpolate(folder, name, source, options, n_old, dt_old, expected):
    result = "i_" + "_".join(options.split()) + "_" + source
    out = run(folder, ["read " + source, "interpolate " + options, "write " + result])
    head, y = read_trace(os.path.join(folder, result))
    os.remove(os.path.join(folder, result))
    _, old = read_trace(os.path.join(folder, source))
    npts, b, d = head["NPTS"], head["B"], head["DELTA"]
    check(npts == expected and len(y) == expected, f"{name}: NPTS {npts}, expected {expected}")
    last_old = (n_old - 1) * dt_old
    last_new = b + (npts - 1) * d
    check(last_new <= last_old, f"{name}: the last grid time {last_new!r} past the last sample {last_old!r}")
    check("outside" not in out and "ERROR" not in out, f"{name}:\n{out}")
    # Grid times that are old sample times give those samples unchanged
    # (worked out a block at a time: j DELTA' is exact in double).
    if len(y) == npts:
        same = True
        for start in range(0, npts, 1 << 22):
            j = np.arange(start, min(npts, start + (1 << 22)), dtype=np.float64)
            i = (b + j * d) / dt_old
            on = (i == np.round(i)) & (i < len(old))
            same = same and np.array_equal(y[start:start + len(j)][on], old[i[on].astype(np.int64)])
        check(same, f"{name}: samples at old sample times")
    return out, head, y, old


def main():
    with tempfile.TemporaryDirectory(prefix="keblong.") as folder:
        first = np.arange(1, DAY + 1, dtype=np.float32)
        write_trace(os.path.join(folder, "d100.keb"), first, 0.01, jday=100)
        write_trace(os.path.join(folder, "d101.keb"), -first, 0.01, jday=101)
        write_trace(os.path.join(folder, "d102.keb"), first, 0.01, jday=102)
        write_trace(os.path.join(folder, "d103.keb"), -first, 0.01, jday=103)
        piece = np.array([7.0, 8.0, 9.0], dtype=np.float32)
        # Operand, its B on day 101, and its samples.
        pieces = {"d101.keb": (0.0, -first)}
        for name, b in (("p5.keb", 0.05), ("p003.keb", 0.003)):
            write_trace(os.path.join(folder, name), piece, 0.01, b=b, jday=101)
            pieces[name] = (b, piece)
        week = (np.arange(WEEK) % 100003 + 1).astype(np.float32)
        write_trace(os.path.join(folder, "w.keb"), week, 0.025)
        del week

        merges = [
            ("consecutive days", "d101.keb"),
            ("a piece 5 samples after the end", "p5.keb"),
            ("a piece moved 5 ms", "p003.keb"),
        ]
        # Name, INTERPOLATE's options, source, its NPTS and DELTA, expected NPTS.
        day, wk = ("d100.keb", DAY, DT), ("w.keb", WEEK, f32(0.025))
        interpolations = [
            ("day at 0.005", "delta 0.005", day, 2 * DAY - 1),
            ("day at 0.02", "delta 0.02", day, DAY // 2),
            ("day from 86399, 300 points", "delta 0.005 begin 86399 npts 300", day, 198),
            ("week at 0.0125", "delta 0.0125", wk, 2 * WEEK - 1),
            ("week at 0.05", "delta 0.05", wk, WEEK // 2),
        ]

        def merge(case):
            name, operand = case
            case_merge(folder, name, operand, *pieces[operand])

        def interpolate(case):
            name, options, (source, n_old, dt_old), expected = case
            out, head, y, _ = case_interpolate(folder, name, source, options, n_old, dt_old, expected)
            if "begin" in options:
                check("Number of points cut to end of data" in out, f"{name}: warning 2009:\n{out}")
                # A straight line stays one: the samples are 1 + t / DELTA.
                t = head["B"] + np.arange(head["NPTS"]) * head["DELTA"]
                check(len(y) == len(t) and np.abs(y - (1.0 + t / dt_old)).max() <= 1.0,
                      f"{name}: samples off the line")

        # The runs are independent sessions of their own: three at a time.
        jobs = ([(case_days, 4)] + [(merge, c) for c in merges] +
                [(interpolate, c) for c in interpolations])
        with concurrent.futures.ThreadPoolExecutor(3) as pool:
            for done in [pool.submit(f, folder, c) if f is case_days else pool.submit(f, c) for f, c in jobs]:
                done.result()

    if failures:
        print(f"{len(failures)} failures")
        return 1
    print("long traces: MERGE and INTERPOLATE agree with the exact sample times")
    return 0


if __name__ == "__main__":
    sys.exit(main())
