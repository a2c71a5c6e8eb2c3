#!/usr/bin/env python3
"""MAT3C takes back what a header field can hold, and nothing else, for
every row of THeaderData that reaches a header, as MAT does: a script on
GNU Octave writes into each such row of each column a value of the class
a real header field cannot hold (NaN, an infinity, beyond single
precision) or can (the largest single, a large negative, a fraction,
undefined), from generated tables so that every row gets each kind; the
files written afterwards are read with Python's struct module:

  - a field given a value it cannot hold keeps the value read, and the
    warning of its file names it (in the rows' order);
  - a field given one it can hold has that value in single precision;
  - no other field of the header changes.

    test_mat3c_values.py KEB KEBAUX
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "sessions"))
import kebfixture  # noqa: E402

KEB, AUX = sys.argv[1], sys.argv[2]
FIXTURE = os.path.join(HERE, "..", "sessions", "kebfixture.py")

# The rows (from 1) that reach the header, and the fields they reach.
ROWS = [(5, "USER0"), (6, "USER1")] + [(7 + k, f"T{k}") for k in range(10)] + [(23, "CMPAZ")] + \
    [(25 + k, f"USER{2 + k}") for k in range(4)]
FLT_MAX = struct.unpack(">f", b"\x7f\x7f\xff\xff")[0]
REFUSED = [math.nan, math.inf, -math.inf, 1e39, -2 * FLT_MAX]
TAKEN = [FLT_MAX, -1e30, 0.25, -12345.0]

FAULTS = []


def check(ok, what):
    if not ok:
        FAULTS.append(what)
        print("FAIL:", what)


def octave(v):
    """A double as Octave reads it back exactly."""
    if math.isnan(v):
        return "NaN"
    if math.isinf(v):
        return "Inf" if v > 0 else "-Inf"
    return repr(v)


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def main():
    fails = []
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "m"))
        os.makedirs(os.path.join(work, "tmp"))
        start = {name: float(10 + k) for k, (_, name) in enumerate(ROWS) if name != "CMPAZ"}
        for wfid, (name, kcmpnm, cmpinc, cmpaz) in enumerate((("z", "BHZ", 0, 0), ("n", "BHN", 90, 0),
                                                            ("e", "BHE", 90, 90)), 1):
            subprocess.run([sys.executable, FIXTURE, "write", os.path.join(work, name + ".keb"), "KSTNM=AAA",
                            f"KCMPNM={kcmpnm}", f"NWFID={wfid}", f"CMPINC={cmpinc}", f"CMPAZ={cmpaz}", "DATA=1,2,3"]
                           + [f"{k}={v}" for k, v in start.items()], check=True)
        # Column c of row r: refused values in columns 1 and 3, taken ones
        # in column 2, each table walked along the rows.
        plan = {}
        lines = []
        for i, (row, _) in enumerate(ROWS):
            for col in (1, 2, 3):
                v = TAKEN[i % len(TAKEN)] if col == 2 else REFUSED[(i + col) % len(REFUSED)]
                plan[(row, col)] = v
                lines.append(f"THeaderData({row}, {col}) = {octave(v)};")
        with open(os.path.join(work, "m", "BAZ.m"), "w") as f:
            f.write("global THeaderData TMatlabString\n" + "\n".join(lines) + "\n"
                    "fid = fopen('columns', 'w');\n"
                    "for c = 1:3, fprintf(fid, '%s\\n', strtrim(TMatlabString(136 * (c - 1) + 9:136 * (c - 1) + 16))); end\n"
                    "fclose(fid);\n")
        before = {n: kebfixture.unpack(open(os.path.join(work, n + ".keb"), "rb").read()) for n in "zne"}
        env = dict(os.environ, KEBAUX=AUX, KEBMAT=os.path.join(work, "m"), TMPDIR=os.path.join(work, "tmp"))
        env.pop("LD_LIBRARY_PATH", None)
        run = subprocess.run([KEB], cwd=work, env=env, input="read z.keb n.keb e.keb\nmat3c\nwrite over\nquit\n",
                             capture_output=True, text=True, timeout=300)
        check(run.returncode == 0, f"KEB ended with {run.returncode}: {run.stderr}")
        columns = open(os.path.join(work, "columns")).read().split()
        files = {"BHZ": "z", "BHN": "n", "BHE": "e"}
        check(sorted(columns) == sorted(files), f"the columns hold {columns}")
        for col, kcmpnm in enumerate(columns, 1):
            name = files.get(kcmpnm)
            if name is None:
                continue
            old = before[name]
            new = kebfixture.unpack(open(os.path.join(work, name + ".keb"), "rb").read())
            refused = []
            for row, field in ROWS:
                v = plan[(row, col)]
                if math.isfinite(v) and abs(v) <= FLT_MAX:
                    check(new[field] == f32(v), f"{name}.keb {field}: {new[field]}, given {v}")
                else:
                    refused.append(field.lower())
                    check(new[field] == old[field], f"{name}.keb {field}: {new[field]}, given {v}, was {old[field]}")
            changed = [k for k in old if k not in dict(ROWS).values() and old[k] != new[k]]
            check(not changed, f"{name}.keb: other fields changed: {changed}")
            said = [line for line in run.stdout.splitlines() if f"file {name}.keb:" in line]
            if refused:
                check(len(said) == 1 and said[0].endswith(f"file {name}.keb: " + " ".join(refused)),
                      f"{name}.keb: the warning says {said}, not {refused}")
            else:
                check(not said, f"{name}.keb: a warning though every value fits: {said}")
    fails.extend(FAULTS)
    for fault in fails:
        print(fault)
    if not fails:
        print("ok")
    return 1 if fails else 0


sys.exit(main())
