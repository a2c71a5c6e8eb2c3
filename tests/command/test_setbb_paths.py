#!/usr/bin/env python3
"""SETBB stores one text for a value whichever way the line is read: a line
of one name and one plain value is stored straight from its text, a line
of two pairs goes the general way through the tokeniser, and both must
store the same text.

    test_setbb_paths.py KEB KEBAUX

The cases are drawn as the product of command words (upper, lower and
mixed case), names (short, long, long and beginning with an E) and values
(short and long numbers, words, a header reference, a blackboard
reference and inline functions, whose texts are long numbers). For each,
`CW NAME VALUE` and `CW NAME2 VALUE DUMMY 1` run in one program and
GETBB must show NAME and NAME2 with the same value.
"""
import itertools
import os
import shutil
import subprocess
import sys
import tempfile

KEB, AUX = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

WORDS = ["SETBB", "setbb", "SetBB", "sETBB"]
NAMES = ["v", "longname12", "e1234567x"]
VALUES = ["1", "12345678", "123456789", "1234567890.125", "-0.000012345", "1.000000e-02", "1e5", "word",
          "longerword1", "&1,delta&", "&1,npts&", "%big%", "(ADD 1 2)", "(DIVIDE 1 3)", "(MULTIPLY 2.5 1e6)",
          "(INTEGER 7.9)", "3.0000000E+00"]

typed = ["funcgen impulse npts 5 delta 0.01", "setbb big 9876543210.5"]
pairs = []
for k, (word, name, value) in enumerate(itertools.product(WORDS, NAMES, VALUES)):
    one, two = "%s%d" % (name, k), "%s%dt" % (name, k)
    typed.append("%s %s %s" % (word, one, value))
    typed.append("%s %s %s DUMMY 1" % (word, two, value))
    pairs.append((one, two, "%s %s %s" % (word, name, value)))

d = tempfile.mkdtemp(prefix="kebsetbb")
try:
    typed += ["getbb %s %s" % pair[:2] for pair in pairs] + ["quit"]
    out = subprocess.run([KEB], input="\n".join(typed).encode(), cwd=d, env=dict(os.environ, KEBAUX=AUX),
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300).stdout
finally:
    shutil.rmtree(d)

shown = {}
for line in out.decode(errors="replace").splitlines():
    if " = " in line:
        name, value = line.split(" = ", 1)
        shown[name.split()[-1].lower()] = value

failures = 0
for one, two, case in pairs:
    a, b = shown.get(one.lower()), shown.get(two.lower())
    if a is None or b is None or a != b:
        failures += 1
        print("FAIL: %s: one pair stored %r, two pairs %r" % (case, a, b))
sys.exit(1 if failures else 0)
