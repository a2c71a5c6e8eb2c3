#!/usr/bin/env python3
"""Inside SPE and SSS every word of the command tables is the program's:
a word of the active table runs, every other one is refused with the
number that says where it belongs, and none reaches the shell.

    test_subprocess_words.py KEB KEBAUX

The words are all those of clstd, clspe and clsss. Each is typed alone,
in lower case, at the sub-process's prompt, with a folder first on PATH
that holds a program of each word's name: a program that ran would leave
its name in ran.log. A word of the main table is refused with 1133 (SPE)
or 1134 (SSS), one only of the other sub-process's with 1130 or 1131. A
macro stops at such a word (1016) and runs nothing after it.
"""
import os
import shutil
import subprocess
import sys
import tempfile

KEB, AUX = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])


def table(name):
    with open(os.path.join(AUX, name)) as f:
        return {line.split()[1].lower() for line in f if len(line.split()) >= 2}


TABLES = {"main": table("clstd"), "spe": table("clspe"), "sss": table("clsss")}
ENTER = {"spe": "spe", "sss": "sss"}
LEAVE = {"spe": "quitspe", "sss": "quitsss"}
# The error of a word that belongs to a table other than the active one.
REFUSED = {
    ("spe", "main"): "ERROR 1133: Command of the main prompt, not of the spectral estimation subprocess; "
                     "type QUITSPE first: ",
    ("sss", "main"): "ERROR 1134: Command of the main prompt, not of the signal stacking subprocess; "
                     "type QUITSSS first: ",
    ("sss", "spe"): "ERROR 1130: Command of the spectral estimation subprocess; type SPE first: ",
    ("spe", "sss"): "ERROR 1131: Command of the signal stacking subprocess; type SSS first: ",
}

STUB = "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"$KEBTEST_LOG\"\n"

failures = 0


def fail(message):
    global failures
    failures += 1
    print("FAIL: " + message)


def run(folder, typed):
    stubs = os.path.join(folder, "stubs")
    env = dict(os.environ, KEBAUX=AUX, PATH=stubs + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
               KEBTEST_LOG=os.path.join(folder, "ran.log"))
    out = subprocess.run([KEB], input=("\n".join(typed) + "\nquit\n").encode(), cwd=folder, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300).stdout
    return out.decode(errors="replace")


def fresh():
    d = tempfile.mkdtemp(prefix="kebsub")
    stubs = os.path.join(d, "stubs")
    os.mkdir(stubs)
    for word in set().union(*TABLES.values()):
        path = os.path.join(stubs, word)
        with open(path, "w") as f:
            f.write(STUB)
        os.chmod(path, 0o755)
    return d


for sub in ("spe", "sss"):
    words = []
    for other in ("main", "spe", "sss"):
        if other == sub:
            continue
        for word in sorted(TABLES[other] - TABLES[sub]):
            # A word of the main table belongs there, whichever other
            # table holds it too.
            belongs = "main" if word in TABLES["main"] else other
            if word not in [w for w, _ in words]:
                words.append((word, belongs))
    d = fresh()
    try:
        out = run(d, ["funcgen impulse npts 5", ENTER[sub]] + [w for w, _ in words] + [LEAVE[sub]])
        lines = out.splitlines()
        for word, belongs in words:
            expected = REFUSED[(sub, belongs)] + word
            if not any(line.endswith(expected) for line in lines):
                fail("%s at the %s prompt: expected %r" % (word, sub.upper(), expected))
        if os.path.exists(os.path.join(d, "ran.log")):
            with open(os.path.join(d, "ran.log")) as f:
                fail("inside %s the shell ran: %s" % (sub.upper(), f.read()))
    finally:
        shutil.rmtree(d)

# In a macro such a word stops it, and the shell runs nothing of it.
d = fresh()
try:
    with open(os.path.join(d, "inspe"), "w") as f:
        f.write("spe\ncut -c1-3 ran.txt\nmessage after\n")
    out = run(d, ["funcgen impulse npts 5", "macro inspe", "quitspe"])
    want = [" ERROR 1133: Command of the main prompt, not of the spectral estimation subprocess; "
            "type QUITSPE first: cut",
            " ERROR 1016: Error in macro inspe, line 2", " Command line is: cut -c1-3 ran.txt"]
    lines = [line.replace("\a", "") for line in out.splitlines()]
    for w in want:
        if not any(line.endswith(w) for line in lines):
            fail("the macro at the SPE prompt: expected %r in\n%s" % (w, out))
    if " after" in lines or os.path.exists(os.path.join(d, "ran.log")):
        fail("the macro ran on after its refused line:\n%s" % out)
finally:
    shutil.rmtree(d)

sys.exit(1 if failures else 0)
