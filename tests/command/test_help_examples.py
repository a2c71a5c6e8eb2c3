#!/usr/bin/env python3
"""The EXAMPLES of help pages are commands the program takes as typed.

    test_help_examples.py KEB KEBAUX page ...

For each page named, the lines of its EXAMPLES section typed at the main
prompt ("KEB> ") run after INITIALIZE, with three short data files in memory
and the KGF device on; one program in a temporary directory runs the pages
one after the other. The data the examples name need not exist: a missing
file is the example's business. What
fails the test is a line the command parser refuses: an illegal option, a
value out of range, a word taken for an inline function, or an explanation
written on the command line after the command.

The pages listed are those read against their commands; an example that
waits for a key or a cursor, sleeps, prints on a printer or starts the
computing engine, or ends the program, is not listed.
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
typed = {page: examples(page) for page in PAGES}
# The script: for each page INITIALIZE, the set-up and its examples, each
# line followed by a marker that names it, so that a refusal is placed.
lines = []
for page in PAGES:
    if not typed[page]:
        failures.append("%s: no example typed at the main prompt" % page)
    for line in ["initialize"] + SETUP + typed[page]:
        lines.append((page, line))
script = "".join("%s\nmessage '<<%d>>'\n" % (line, i) for i, (_, line) in enumerate(lines))
run = tempfile.mkdtemp(prefix="keb-help-")
try:
    out = subprocess.run([KEB], input=script + "quit\n", cwd=run, env=dict(os.environ, KEBAUX=AUX),
                         capture_output=True, text=True, timeout=240).stdout
finally:
    shutil.rmtree(run, ignore_errors=True)
pieces = re.split(r"<<(\d+)>>", out)
# pieces: the output of line 0, "0", the output of line 1, "1", ...
for k in range(0, len(pieces) - 1, 2):
    page, line = lines[int(pieces[k + 1])]
    if REFUSED.search(pieces[k]):
        failures.append("%s: %r refused:\n%s" % (page, line, pieces[k].strip()))
if len(pieces) // 2 != len(lines):
    failures.append("the run ended early, after %r:\n%s" % (lines[len(pieces) // 2 - 1] if len(pieces) > 1 else None,
                                                          out[-2000:]))

for f in failures:
    print("FAIL", f)
print("%d page(s), %d failure(s)" % (len(PAGES), len(failures)))
sys.exit(1 if failures else 0)
