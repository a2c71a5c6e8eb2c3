#!/usr/bin/env python3
"""Lines refused over memory read from CSS tables and changed since (not
yet committed to the workset), whatever reconciliation mode is in force or
given on the line: the line prints its numbered error, and what the probe
prints (DEPMAX of every file, after a further MUL and READ MORE) and the
set the probe's WRITECSS writes (tables with their load dates masked,
samples byte for byte) are what a run without the line gives. A line that
reconciled memory with the workset before it found its error would take
the uncommitted MUL away.

    check_refused_keep_work.py KEB KEBAUX
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "sessions"))
import kebfixture  # noqa: E402

KEB, AUX = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

T = ["DELTA=0.01", "NZYEAR=2020", "NZJDAY=100", "NZHOUR=1", "NZMIN=2", "NZSEC=3", "NZMSEC=4", "KCMPNM=BHZ"]
FILES = {
    "a.keb": T + ["KSTNM=STA0", "DATA=1,2,3,4,5,6"],
    "b.keb": T + ["KSTNM=STA1", "DATA=-1,0,1,0,-1,0"],
    "c.keb": T + ["KSTNM=STA2", "DATA=0,5,-2,7,1,1"],
    "f2.keb": T + ["KSTNM=STA3", "DATA=2,4,8,16,8,4"],
}
# Memory from three CSS tables, then changed and not committed.
CSS = ["readcss dir data/css set1.wfdisc", "mul 3"]
# The same after an accepted READ MORE that set a mode that stays in force.
ROLLBACK = CSS + ["read more rollback f2.keb", "mul 3"]
RECALL = CSS + ["read more recalltrace f2.keb", "mul 3"]
PROBE = ["lh depmax", "mul 2", "read more f2.keb", "lh depmax", "writecss out/s"]

# name, the state, the refused line, its error (and what it names).
CASES = [
    # A mode word on a READDB line that is refused.
    ("READDB RECALLTRACE of a bad word", CSS, "readdb recalltrace zzq", 3001),
    ("READDB ROLLBACK of a bad word", CSS, "readdb rollback zzq", 3001),
    ("READDB MORE ROLLBACK with no server", CSS, "readdb more rollback staname ST1", 3009),
    # Lines that reconcile before they find their error.
    ("CUTIM ROLLBACK past the data", CSS, "cutim rollback 1000 2000", 1405, "Unusable window: Z 1000 Z 2000"),
    ("CUTIM ROLLBACK of a NaN offset", CSS, "cutim rollback b nan e 5", 1405, "Unusable window: b nan e 5"),
    ("READGSE MORE ROLLBACK of no file", CSS, "readgse more rollback data/nosuch.msg", 76),
    ("READSUDS MORE ROLLBACK of no file", CSS, "readsuds more rollback data/nosuch.sud", 76),
    ("READCSS MORE RECALLTRACE of samples that do not open", CSS,
     "readcss more recalltrace dir data/cssbad bad.wfdisc", 76),
    ("READ MORE RECALLTRACE of no file", CSS, "read more recalltrace zzq", 1301),
    ("READTABLE MORE ROLLBACK of no file", CSS, "readtable more rollback zzq", None),
    # The mode left in force by an accepted line.
    ("CUTIM past the data under ROLLBACK", ROLLBACK, "cutim b 1000 e 2000", 1405, "Unusable window: B 1000 E 2000"),
    ("READGSE MORE of no file under ROLLBACK", ROLLBACK, "readgse more data/nosuch.msg", 76),
    ("READSUDS MORE of no file under RECALLTRACE", RECALL, "readsuds more data/nosuch.sud", 76),
    ("WRITECSS into no folder under RECALLTRACE", RECALL, "writecss nofolder/s", 101),
    ("MERGE of no list under ROLLBACK", ROLLBACK, "merge", 1803),
]


def run(folder, lines):
    p = subprocess.run([KEB], input="\n".join(lines) + "\nquit\n", cwd=folder, capture_output=True,
                       text=True, errors="replace", timeout=120,
                       env=dict(os.environ, KEBAUX=AUX, DISPLAY="", HOME=folder))
    return p.stdout, p.stderr


def prepare(folder):
    for name, fields in FILES.items():
        kebfixture.write(os.path.join(folder, name), fields)
    for sub in ("data/css", "data/cssbad", "out"):
        os.makedirs(os.path.join(folder, sub))
    run(folder, ["read a.keb b.keb c.keb", "writecss data/css/set1"])
    # A table whose rows name sample files that are not there.
    with open(os.path.join(folder, "data/css/set1.wfdisc")) as f:
        rows = f.read()
    with open(os.path.join(folder, "data/cssbad/bad.wfdisc"), "w") as f:
        f.write(rows.replace(" data/css ", " nowhere  "))


def written(folder):
    """The set the probe wrote: tables with their load dates masked, the
    samples as they are."""
    out = {}
    top = os.path.join(folder, "out")
    for n in sorted(os.listdir(top)):
        data = open(os.path.join(top, n), "rb").read()
        if not n.endswith(".w"):
            data = re.sub(rb"\b(19|20)\d{6}\b", b"LDDATE", data)
        out[n] = data
    return out


def session(state, line):
    """What the line prints, what the probe prints, the set it wrote."""
    folder = tempfile.mkdtemp(prefix="kebkeepwork")
    try:
        prepare(folder)
        lines = state + ["message 'XXLINE'"] + ([line] if line else []) + ["message 'XXPROBE'"] + PROBE
        text, errors = run(folder, lines)
        cut = text.find("XXPROBE")
        # What goes to the error stream is the line's (the probe prints none).
        return text[text.find("XXLINE"):cut] + errors, text[cut:], written(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def check(case, bases):
    name, state, line, number = case[:4]
    failures = []
    said, probed, files = session(state, line)
    _, base_probed, base_files = bases[tuple(state)]
    wanted = "ERROR" if number is None else "ERROR %4d" % number if number < 1000 else "ERROR %d" % number
    if wanted not in said:
        failures.append("%s: %r does not print %s:\n%s" % (name, line, wanted, said))
    if len(case) > 4 and case[4] not in said:
        failures.append("%s: %r does not say %r:\n%s" % (name, line, case[4], said))
    if "depmax" not in base_probed or not base_files:
        failures.append("%s: the probe lists no DEPMAX or writes no set:\n%s" % (name, base_probed))
    if probed != base_probed:
        failures.append("%s: after %r the probe prints\n%s\nand without it\n%s" % (name, line, probed, base_probed))
    if files != base_files:
        differ = sorted(n for n in set(files) | set(base_files) if files.get(n) != base_files.get(n))
        failures.append("%s: after %r WRITECSS writes other files: %s" % (name, line, differ))
    return failures


def main():
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        # The runs without the line, once for each state.
        states = sorted({tuple(c[1]) for c in CASES})
        bases = dict(zip(states, pool.map(lambda s: session(list(s), None), states)))
        failures = [f for found in pool.map(lambda c: check(c, bases), CASES) for f in found]
    for f in failures:
        print(f)
    print("%d cases, %d failures" % (len(CASES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
