#!/usr/bin/env python3
"""The EXAMPLES of help pages are commands the program takes as typed.

    test_help_examples.py KEB KEBAUX page ...

For each page named, the lines of its EXAMPLES section typed at the main
prompt ("KEB> ") or a sub-process's ("KEB/SPE> ", "KEB/SSS> ", entered and
left around them) run after INITIALIZE, with three short data files in memory
and the KGF device on; one program in a temporary directory runs the pages
one after the other. The data the examples name need not exist: a missing
file is the example's business. What fails the test is a line the command
parser refuses (an illegal option, a value out of range, a word taken for an
inline function, an explanation written on the command line after the
command) or a word that is no command of the prompt's table, which goes to
the shell.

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
REFUSED = re.compile(r"ERROR 1001 interpreting command|ILLEGAL OPTION|OUTSIDE ALLOWED RANGE|"
                     r"Unknown inline function|ERROR 1001")


# The sub-processes an example's prompt names: how to enter one with what
# its commands need, and how to leave it.
SUBPROCESS = {"SPE": (["funcgen seismogram", "spe", "cor"], ["quitspe"]), "SSS": (["sss"], ["quitsss"])}


def examples(page):
    """The lines typed at a prompt in the EXAMPLES section, with the lines
    that enter and leave a sub-process around those typed at its prompt."""
    lines, inside, current = [], False, ""
    with open(os.path.join(AUX, "help", page), encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if re.match(r"^[A-Z][A-Z ]*$", line):
                inside = line == "EXAMPLES"
                continue
            m = re.match(r"^\s*KEB(?:/([A-Z]+))?> (.*)$", line)
            if not inside or not m or (m.group(1) or "") not in [""] + list(SUBPROCESS):
                continue
            prompt = m.group(1) or ""
            if prompt != current:
                if current:
                    lines += leaving(current, lines)
                if prompt:
                    lines += SUBPROCESS[prompt][0]
                current = prompt
            lines.append(m.group(2))
    if current:
        lines += leaving(current, lines)
    return lines


def leaving(prompt, lines):
    """The lines that leave the sub-process, unless the example left it."""
    leave = SUBPROCESS[prompt][1]
    return [] if lines and lines[-1].strip().lower() == leave[-1] else leave


failures = []
typed = {page: examples(page) for page in PAGES}
# The script: for each page INITIALIZE, the set-up and its examples, each
# line followed by a marker that names it, so that a refusal is placed.
lines = []
for page in PAGES:
    if not typed[page]:
        failures.append("%s: no example typed at a prompt" % page)
    for line in ["initialize"] + SETUP + typed[page]:
        lines.append((page, line))
# HELP is a command of every prompt: the item it has no page for is shown.
script = "".join("%s\nhelp '<<%d>>'\n" % (line, i) for i, (_, line) in enumerate(lines))
run = tempfile.mkdtemp(prefix="keb-help-")
try:
    result = subprocess.run([KEB], input=script + "quit\n", cwd=run, env=dict(os.environ, KEBAUX=AUX),
                            capture_output=True, text=True, timeout=240)
    out = result.stdout
finally:
    shutil.rmtree(run, ignore_errors=True)
# The marker is split at HELP's reply only: an example that turns ECHO on
# has the typed line, marker and all, repeated before it.
pieces = re.split(r"No help available for <<(\d+)>>", out)
# pieces: the output of line 0, "0", the output of line 1, "1", ...
for k in range(0, len(pieces) - 1, 2):
    page, line = lines[int(pieces[k + 1])]
    if REFUSED.search(pieces[k]):
        failures.append("%s: %r refused:\n%s" % (page, line, pieces[k].strip()))
# A word that is no command goes to the shell, which cannot find it.
for missing in re.findall(r"^.*: not found$", result.stderr, re.M):
    failures.append("a line is no command: %s" % missing)
if len(pieces) // 2 != len(lines):
    failures.append("the run ended early, after %r:\n%s" % (lines[len(pieces) // 2 - 1] if len(pieces) > 1 else None,
                                                          out[-2000:]))

for f in failures:
    print("FAIL", f)
print("%d page(s), %d failure(s)" % (len(PAGES), len(failures)))
sys.exit(1 if failures else 0)
