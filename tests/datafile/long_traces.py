#!/usr/bin/env python3
"""Day- and week-long traces (and a short one far from zero), exact to the
sample.

  long_traces.py KEB KEBAUX [ROW|TRACE ...]

Writes the long traces below with NumPy into a temporary folder, runs the
rows of CASES on them (one KEB session per trace, each row reading the
trace again) and checks what every row wrote against B + i DELTA worked
out here in double precision (Python floats), rounded once to single
precision where a header field holds the result: NPTS, B, E, the time
markers a row names, which samples were taken (sample i holds i modulo
2**20, so a window's first and last samples tell their indices), the
warnings printed, and E as LISTHDR E shows it where a row lists it (the
command's own value, before WRITE). Only the rows named (and the rows of the traces named)
are run when any are given.

A row is a dict: "trace" (a key of TRACES), "lines" (commands; {IN} is the
trace's file, {OUT} the file the row writes, {DIR} the folder) and
"expect", a function of the trace that gives what the written file must
hold: "first" and "npts" (the samples of the trace taken), "delta" and "b"
when they are not the trace's own and its first sample's (an exact double
the file holds rounded once, counted from the file's reference time), "T0"
and "T1" (the index of the sample a marker must name), "values" (a
function of the index giving the sample expected, when the samples are no
longer the trace's own; None: not looked at) and "warn" (a text, or a
list of texts, that must be printed, {FILE} standing for a file's name;
None: no warning at all). A cut whose first sample's time the header's B
cannot hold within half a sample must say the shift. E is checked in every row: the
file's last sample's time from its own B, DELTA and NPTS, rounded once.
"""
import datetime
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np

sys.dont_write_bytecode = True  # imports write nothing into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import kebfixture  # noqa: E402  (the header layout, written with struct)

MOD = 1 << 20
DAY = 86400.0
REFERENCE = {"NZYEAR": 2021, "NZJDAY": 100, "NZHOUR": 0, "NZMIN": 0, "NZSEC": 0, "NZMSEC": 0}


def f32(x):
    return float(np.float32(x))


class Trace:
    """An evenly spaced trace of `npts` samples at `rate` Hz from `begin`."""

    def __init__(self, rate, npts, begin):
        self.rate, self.npts = rate, npts
        self.delta = f32(1.0 / rate)
        self.b = f32(begin)

    def time(self, i, shift=0.0):
        """Sample i's time from a reference time `shift` seconds after the
        trace's own."""
        return (self.b - shift) + i * self.delta

    @property
    def end(self):
        return self.time(self.npts - 1)

    def write(self, path):
        h = kebfixture.fresh()
        h.update(REFERENCE)
        h.update(NPTS=self.npts, DELTA=self.delta, B=self.b, E=f32(self.end), KSTNM="LONG", KCMPNM="HHZ",
                 DEPMIN=0.0, DEPMAX=float(MOD - 1), DEPMEN=0.0)
        with open(path, "wb") as f:
            f.write(kebfixture.pack(h, []))
            step = 1 << 22
            for start in range(0, self.npts, step):
                i = np.arange(start, min(start + step, self.npts), dtype=np.int64)
                f.write((i % MOD).astype(">f4").tobytes())


TRACES = {
    "day100": Trace(100, 8_640_000, 0.0),
    "day100k3": Trace(100, 8_640_000, 3 * DAY),
    "day100far": Trace(100, 8_640_000, 1_000_000.375),
    "day200": Trace(200, 17_280_000, 0.0),
    "day250": Trace(250, 21_600_000, 0.0),
    "week40": Trace(40, 7 * 24 * 3600 * 40, 0.0),
    # Short, but so far from zero that B is held to 64 s.
    "far1e9": Trace(3, 2000, 1e9),
}


def nint(x):
    return int(x + 0.5) if x >= 0 else int(x - 0.5)


def cut(t, start, stop, count=None, fillz=False):
    """A cut window of trace t: the nearest samples of the DELTA grid to
    its two times (or `count` samples from the start), as the indices of
    the trace and the warning a window beyond the data gives (with fillz,
    CUTERR FILLZ: zeros past the trace's end, no warning)."""
    origin = nint(t.b / t.delta)
    first = nint(start / t.delta) - origin
    last = first + count - 1 if count is not None else nint(stop / t.delta) - origin
    warn = []
    values = {}
    if first < 0:
        first = 0
        warn.append("Start cut before beginning of data")
    if last > t.npts - 1 and fillz:
        values["values"] = lambda i: (first + i) % MOD if first + i < t.npts else 0
    elif last > t.npts - 1:
        last = t.npts - 1
        warn.append("Stop cut after end of data")
    # B as the header holds it lies more than half a sample from the first
    # sample's time: the shift is said.
    b = t.time(first)
    if abs(f32(b) - b) > t.delta / 2:
        warn.append("Begin moved to the nearest time the header holds in file %s by %g s"
                    % ("{FILE}", f32(b) - b))
    return dict({"first": first, "npts": last - first + 1, "warn": warn or None}, **values)


def window(t, start, stop):
    """The samples of a measurement window: from the one at or before its
    start to the one at or before its stop, inside the trace."""
    first = max(int(math.trunc((start - t.b) / t.delta)), 0)
    last = min(int(math.trunc((stop - t.b) / t.delta)), t.npts - 1)
    return first, last


def whole(t, **more):
    return dict({"first": 0, "npts": t.npts, "warn": None}, **more)


def ptp_window(t):
    first, last = window(t, t.end - 0.5, t.end)
    return whole(t, T0=first, T1=last)


CASES = [
    # Windows measured from the last sample.
    {"name": "cut_end_200", "trace": "day200", "lines": ["CUT E -0.5 E 0", "READ {IN}", "WRITE KEB {OUT}"],
     "expect": lambda t: cut(t, t.end - 0.5, t.end)},
    {"name": "cut_end_100_b3days", "trace": "day100k3", "lines": ["CUT E -0.5 E 0", "READ {IN}", "WRITE KEB {OUT}"],
     "expect": lambda t: cut(t, t.end - 0.5, t.end)},
    {"name": "cut_end_week40", "trace": "week40", "lines": ["CUT E -1 E 0", "READ {IN}", "WRITE KEB {OUT}"],
     "expect": lambda t: cut(t, t.end - 1.0, t.end)},
    {"name": "cutim_end_200", "trace": "day200", "lines": ["CUT OFF", "READ {IN}", "CUTIM E -0.5 E 0", "WRITE KEB {OUT}"],
     "expect": lambda t: cut(t, t.end - 0.5, t.end)},
    {"name": "cutim_end_100_b3days", "trace": "day100k3",
     "lines": ["CUT OFF", "READ {IN}", "CUTIM E -0.5 E 0", "WRITE KEB {OUT}"],
     "expect": lambda t: cut(t, t.end - 0.5, t.end)},
    # Times and counts as typed.
    {"name": "cut_typed_start_200", "trace": "day200", "lines": ["CUT B 86399.95 E 0", "READ {IN}", "WRITE KEB {OUT}"],
     "expect": lambda t: cut(t, t.b + 86399.95, t.end)},
    {"name": "cutim_typed_start_200", "trace": "day200",
     "lines": ["CUT OFF", "READ {IN}", "CUTIM B 86399.95 E 0", "WRITE KEB {OUT}"],
     "expect": lambda t: cut(t, t.b + 86399.95, t.end)},
    {"name": "cut_count_200", "trace": "day200", "lines": ["CUT B 0 N 16777217", "READ {IN}", "WRITE KEB {OUT}"],
     "expect": lambda t: cut(t, t.b, None, count=16777217)},
    {"name": "cut_end_100_far_b", "trace": "day100far", "lines": ["CUT E -0.5 E 0", "READ {IN}", "WRITE KEB {OUT}"],
     "expect": lambda t: cut(t, t.end - 0.5, t.end)},
    {"name": "cut_typed_100_far_b", "trace": "day100far",
     "lines": ["CUT Z 1086400.3 N 3", "READ {IN}", "WRITE KEB {OUT}"],
     "expect": lambda t: cut(t, 1086400.3, None, count=3)},
    {"name": "mtw_markvalue_100_far_b", "trace": "day100far",
     "lines": ["CUT OFF", "READ {IN}", "MTW E -0.5 E 0", "MARKVALUE GE %d TO T0" % ((8_640_000 - 1) % MOD),
               "WRITE KEB {OUT}", "MTW OFF"],
     "expect": lambda t: whole(t, T0=t.npts - 1)},
    {"name": "cut_typed_far_b", "trace": "day100k3", "lines": ["CUT Z 345599.95 Z 345600", "READ {IN}", "WRITE KEB {OUT}"],
     "expect": lambda t: cut(t, 345599.95, 345600.0)},
    # B held to 64 s: a cut on READ, by CUTIM, and on reading XDR (which
    # reads only a window that keeps every stored sample).
    {"name": "cut_far_1e9", "trace": "far1e9", "lines": ["CUT B 100.4 B 300.2", "READ {IN}", "WRITE KEB {OUT}"],
     "expect": lambda t: cut(t, t.b + 100.4, t.b + 300.2)},
    {"name": "cut_far_1e9_held", "trace": "far1e9", "lines": ["CUT B 0 B 300.2", "READ {IN}", "WRITE KEB {OUT}"],
     "expect": lambda t: cut(t, t.b, t.b + 300.2)},
    {"name": "cutim_far_1e9", "trace": "far1e9",
     "lines": ["CUT OFF", "READ {IN}", "CUTIM B 100.4 B 300.2", "WRITE KEB {OUT}"],
     "expect": lambda t: cut(t, t.b + 100.4, t.b + 300.2)},
    {"name": "cut_xdr_far_1e9", "trace": "far1e9",
     "lines": ["CUT OFF", "READ {IN}", "WRITE XDR {DIR}/far.xdr", "CUTERR FILLZ", "CUT B 100.4 B 1000",
               "READ XDR {DIR}/far.xdr", "CUTERR USEBE", "WRITE KEB {OUT}"],
     "expect": lambda t: cut(t, t.b + 100.4, t.b + 1000, fillz=True)},
    # The measurement window: its last sample is the trace's.
    {"name": "mtw_markvalue_200", "trace": "day200",
     "lines": ["CUT OFF", "READ {IN}", "MTW E -0.5 E 0", "MARKVALUE GE %d TO T0" % ((17_280_000 - 1) % MOD),
               "WRITE KEB {OUT}", "MTW OFF"],
     "expect": lambda t: whole(t, T0=t.npts - 1)},
    {"name": "mtw_markptp_week40", "trace": "week40",
     "lines": ["CUT OFF", "READ {IN}", "MTW E -0.5 E 0", "MARKPTP LENGTH 1 TO T0", "WRITE KEB {OUT}", "MTW OFF"],
     "expect": ptp_window},
    # The readers and writers.
    {"name": "read_write_250", "trace": "day250", "lines": ["CUT OFF", "READ {IN}", "WRITE KEB {OUT}"],
     "expect": whole},
    {"name": "xdr_write_read_200", "trace": "day200",
     "lines": ["CUT OFF", "READ {IN}", "WRITE XDR {DIR}/day.xdr", "READ XDR {DIR}/day.xdr", "WRITE KEB {OUT}"],
     "expect": whole},
    {"name": "vdf_write_read_250", "trace": "day250",
     "lines": ["CUT OFF", "READ {IN}", "WRITE VDF {DIR}/day.vdf", "READVDF {DIR}/day.vdf", "WRITE KEB {OUT}"],
     "expect": whole},
    {"name": "vdf_write_read_200", "trace": "day200",
     "lines": ["CUT OFF", "READ {IN}", "WRITE VDF {DIR}/day.vdf", "READVDF {DIR}/day.vdf", "WRITE KEB {OUT}"],
     "expect": whole},
    # The two-point rules of DIF and INT: one sample fewer, B half an
    # interval later (worked out in double, rounded once).
    {"name": "dif_200", "trace": "day200", "lines": ["CUT OFF", "READ {IN}", "DIF TWO", "LISTHDR E", "WRITE KEB {OUT}"],
     "expect": lambda t: {"first": 0, "npts": t.npts - 1, "b": t.b + t.delta * 0.5, "values": None, "warn": None}},
    {"name": "int_200", "trace": "day200", "lines": ["CUT OFF", "READ {IN}", "INT", "LISTHDR E", "WRITE KEB {OUT}"],
     "expect": lambda t: {"first": 0, "npts": t.npts - 1, "b": t.b + t.delta * 0.5, "values": None, "warn": None}},
    # A day made rather than read.
    {"name": "funcgen_200", "trace": "day200",
     "lines": ["FUNCGEN IMPULSE NPTS 17280000 DELTA 0.005 BEGIN 0",
               "CHNHDR NZYEAR 2021 NZJDAY 100 NZHOUR 0 NZMIN 0 NZSEC 0 NZMSEC 0", "LISTHDR E", "WRITE KEB {OUT}"],
     "expect": lambda t: {"first": 0, "npts": 17280000, "b": 0.0, "delta": f32(0.005), "values": None,
                          "warn": None}},
    # E of whole traces after the commands that move or make samples.
    {"name": "chnhdr_allt_200", "trace": "day200", "lines": ["CUT OFF", "READ {IN}", "CHNHDR ALLT -86400", "WRITE KEB {OUT}"],
     "expect": whole},
    {"name": "chnhdr_allt_typed_250", "trace": "day250",
     "lines": ["CUT OFF", "READ {IN}", "CHNHDR ALLT 0.0123", "WRITE KEB {OUT}"],
     "expect": lambda t: whole(t, b=t.b + 0.0123)},
    {"name": "synchronize_100_b3days", "trace": "day100k3",
     "lines": ["CUT OFF", "READ {IN}", "SYNCHRONIZE", "WRITE KEB {OUT}"],
     "expect": whole},
    {"name": "synchronize_200", "trace": "day200",
     "lines": ["CUT OFF", "READ {IN}", "CHNHDR B -0.0234", "SYNCHRONIZE", "WRITE KEB {OUT}"],
     "expect": lambda t: whole(t, b=0.0)},
    {"name": "decimate_week40", "trace": "week40",
     "lines": ["CUT OFF", "READ {IN}", "DECIMATE 3 FILTER OFF", "WRITE KEB {OUT}"],
     "expect": lambda t: {"first": 0, "npts": (t.npts + 2) // 3, "delta": f32(t.delta * np.float32(3)),
                          "values": lambda i: (3 * i) % MOD, "warn": None}},
    {"name": "stretch_100", "trace": "day100",
     "lines": ["CUT OFF", "READ {IN}", "STRETCH 2 FILTER OFF", "WRITE KEB {OUT}"],
     "expect": lambda t: {"first": 0, "npts": 2 * t.npts - 1, "delta": f32(t.delta / np.float32(2)),
                          "values": lambda i: (i // 2) % MOD if i % 2 == 0 else 0, "warn": None}},
    # A count typed beyond 2**24 (the samples themselves are the other rows').
    {"name": "interpolate_npts_100", "trace": "day100",
     "lines": ["CUT OFF", "READ {IN}", "INTERPOLATE DELTA 0.005 NPTS 17279997", "WRITE KEB {OUT}"],
     "expect": lambda t: {"first": 0, "npts": 17279997, "delta": f32(0.005), "values": None, "warn": None}},
    {"name": "addf_250", "trace": "day250", "lines": ["CUT OFF", "READ {IN}", "ADDF {IN}", "WRITE KEB {OUT}"],
     "expect": lambda t: whole(t, values=lambda i: 2 * (i % MOD))},
    {"name": "subf_100_b3days", "trace": "day100k3", "lines": ["CUT OFF", "READ {IN}", "SUBF {IN}", "WRITE KEB {OUT}"],
     "expect": lambda t: whole(t, values=lambda i: 0)},
]

WARNING_WORDS = ("WARNING", "Warning", "Could not", "ERROR")
MARK = "ROW=="


def run_session(keb, kebaux, folder, rows, path):
    lines = []
    for row in rows:
        lines.append("MESSAGE '%s %s'" % (MARK, row["name"]))
        out = os.path.join(folder, row["name"] + ".keb")
        for line in row["lines"]:
            lines.append(line.format(IN=path, OUT=out, DIR=folder))
    lines.append("MESSAGE '%s end'" % MARK)
    lines.append("QUIT")
    env = dict(os.environ, KEBAUX=kebaux)
    res = subprocess.run([keb], input="\n".join(lines) + "\n", capture_output=True, text=True, cwd=folder,
                         env=env, timeout=1200)
    if res.returncode != 0:
        raise SystemExit("KEB ended with status %d:\n%s\n%s" % (res.returncode, res.stdout, res.stderr))
    printed, name = {}, None
    for line in res.stdout.splitlines():
        if MARK + " " in line:
            name = line.split(MARK + " ", 1)[1].strip()
            printed[name] = []
        elif name is not None:
            printed[name].append(line)
    return printed


def reference(h):
    """A header's reference time in seconds (the traces' own with None)."""
    h = h or REFERENCE
    days = (datetime.date(h["NZYEAR"], 1, 1) - datetime.date(2000, 1, 1)).days + h["NZJDAY"] - 1
    ms = (((days * 24 + h["NZHOUR"]) * 60 + h["NZMIN"]) * 60 + h["NZSEC"]) * 1000 + h["NZMSEC"]
    return ms / 1000.0


def read_result(path):
    with open(path, "rb") as f:
        h = kebfixture.unpack(f.read(632))
        n = h["NPTS"]

        def sample(i):
            f.seek(632 + 4 * i)
            return float(np.frombuffer(f.read(4), dtype=">f4")[0])

        picks = [0, 1, n // 2, n - 2, n - 1] if n > 2 else list(range(n))
        return h, {i: sample(i) for i in picks}


def check(row, t, h, samples, printed):
    want = row["expect"](t)
    faults = []

    def same(what, got, expected):
        if got != expected:
            faults.append("%s %r, not %r" % (what, got, expected))

    # A command may move the reference time (the absolute times staying):
    # times are then counted from the file's own.
    shift = reference(h) - reference(None)
    same("NPTS", h["NPTS"], want["npts"])
    delta = f32(want.get("delta", t.delta))
    same("DELTA", h["DELTA"], delta)
    b = f32(want["b"] if "b" in want else t.time(want["first"], shift))
    same("B", h["B"], b)
    # E is the last sample's time from the file's own B, DELTA and NPTS;
    # a row that lists E shows the command's own value, before WRITE.
    e = f32(b + (want["npts"] - 1) * delta)
    same("E", h["E"], e)
    listed = [line.split("=", 1)[1].strip() for line in printed if line.strip().startswith("e =")]
    if listed:
        same("E listed", listed[-1], "%.6e" % e)
    for marker in ("T0", "T1"):
        if marker in want:
            same(marker, h[marker], f32(t.time(want[marker], shift)))
    value = want.get("values", lambda i: (want["first"] + i) % MOD)
    for i, got in samples.items() if value else ():
        same("sample %d" % i, got, float(value(i)))
    said = [line for line in printed if any(w in line for w in WARNING_WORDS)]
    if want["warn"] is None:
        if said:
            faults.append("warned %r" % said)
    for warning in [want["warn"]] if isinstance(want["warn"], str) else want["warn"] or []:
        pattern = r"\S+".join(re.escape(part) for part in warning.split("{FILE}"))
        if not any(re.search(pattern, line) for line in said):
            faults.append("no warning %r" % warning)
    return faults


def main():
    keb, kebaux = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    names = set(sys.argv[3:])
    rows = [r for r in CASES if not names or r["name"] in names or r["trace"] in names]
    unknown = names - {r["name"] for r in rows} - set(TRACES)
    if unknown:
        raise SystemExit("no rows %s" % sorted(unknown))
    failed = 0
    folder = tempfile.mkdtemp(prefix="keblong")
    try:
        for key, t in TRACES.items():
            mine = [r for r in rows if r["trace"] == key]
            if not mine:
                continue
            path = os.path.join(folder, key + ".keb")
            t.write(path)
            printed = run_session(keb, kebaux, folder, mine, path)
            for row in mine:
                out = os.path.join(folder, row["name"] + ".keb")
                if not os.path.exists(out):
                    faults = ["wrote nothing: %r" % printed.get(row["name"])]
                else:
                    h, samples = read_result(out)
                    faults = check(row, t, h, samples, printed.get(row["name"], []))
                    os.remove(out)
                print("%-26s %s" % (row["name"], "ok" if not faults else "FAILED"))
                for fault in faults:
                    print("    " + fault)
                if faults:
                    print("    printed: %r" % printed.get(row["name"]))
                failed += bool(faults)
            for name in os.listdir(folder):
                os.remove(os.path.join(folder, name))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if failed:
        raise SystemExit("%d of %d rows failed" % (failed, len(rows)))


if __name__ == "__main__":
    main()
