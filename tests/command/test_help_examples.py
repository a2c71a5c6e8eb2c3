#!/usr/bin/env python3
"""The EXAMPLES of help pages are commands the program takes as typed.

    test_help_examples.py KEB KEBAUX page ...

For each page named, the lines of its EXAMPLES section typed at the main
prompt ("KEB> ") run in a fresh program, in a temporary directory where
three short data files are in memory and the KGF device is on. The data the
examples name need not exist: a missing file is the example's business. What
fails the test is a line the command parser refuses: an illegal option, a
value out of range, a word taken for an inline function, or an explanation
written on the command line after the command.

The pages listed are those read against their commands; an example that
waits for a key or a cursor, sleeps, prints on a printer or starts the
computing engine is not listed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

KEB, AUX, PAGES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3:]

SETUP = ["funcgen impulse", "write a.z", "read a.z a.z a.z", "setdevice kgf"]

# What the parser prints when it refuses a command line.
REFUSED = re.compile(r"ERROR interpreting command|ILLEGAL OPTION|OUTSIDE ALLOWED RANGE|"
                     r"Unknown inline function|ERROR 1001")


def examples(page):
    """The lines typed at the main prompt in the EXAMPLES section."""
    lines, inside = [], False
    with open(os.path.join(AUX, "help", page), encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if re.match(r"^[A-Z][A-Z ]*$", line):
                inside = line == "EXAMPLES"
                continue
            m = re.match(r"^\s*KEB> (.*)$", line)
            if inside and m:
                lines.append(m.group(1))
    return lines


failures = []
for page in PAGES:
    typed = examples(page)
    if not typed:
        failures.append("%s: no example typed at the main prompt" % page)
        continue
    run = tempfile.mkdtemp(prefix="keb-help-")
    try:
        env = dict(os.environ, KEBAUX=AUX)
        # Each line is echoed before it runs, so that a refusal names it.
        script = "".join("%s\nmessage '<<%d>>'\n" % (line, i) for i, line in enumerate(SETUP + typed))
        out = subprocess.run([KEB], input=script + "quit\n", cwd=run, env=env, capture_output=True,
                             text=True, timeout=120).stdout
    finally:
        shutil.rmtree(run, ignore_errors=True)
    pieces = re.split(r"<<(\d+)>>", out)
    # pieces: output of line 0, "0", output of line 1, "1", ...
    for k in range(0, len(pieces) - 1, 2):
        i = int(pieces[k + 1])
        if REFUSED.search(pieces[k]):
            failures.append("%s: %r refused:\n%s" % (page, (SETUP + typed)[i], pieces[k].strip()))
    if len(pieces) // 2 != len(SETUP) + len(typed):
        failures.append("%s: the run ended early:\n%s" % (page, out[-2000:]))

for f in failures:
    print("FAIL", f)
print("%d page(s), %d failure(s)" % (len(PAGES), len(failures)))
sys.exit(1 if failures else 0)
