#!/usr/bin/env python3
"""The display of a refused line (ERROR 1001) echoes the line and puts its
pointer under the word that was refused, wherever the line came from: typed
at a terminal, piped in (the prompt is not followed by the typed line, so
the display starts a line of its own), run from a macro, after output that
left a line open, inside SPE and SSS.

    test_caret_columns.py KEB KEBAUX
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "graphics"))
from termtest import WaitSession, check, failures  # noqa: E402

KEB, AUX = sys.argv[1], sys.argv[2]
LABEL = "ERROR 1001 interpreting command:"

# A refused line and the word its pointer must mark.
REFUSED = [
    ("cut b nan e 5", "nan"),
    ("interpolate delta 0", "0"),
    ("xlim 1 nan", "nan"),
    ("Cut B NAN", "NAN"),
    ("cut   b   nan e 5", "nan"),
    ("cut b 1234567890.125 e nan", "nan"),
    ("cut b (add 1 2) e nan", "nan"),
]


def displays(out):
    """Each display: the line before it, its echo line and its pointer line."""
    lines = out.replace("\r", "").split("\n")
    return [(lines[i - 1] if i else "", lines[i], lines[i + 1])
            for i in range(len(lines) - 1) if LABEL in lines[i]]


def pointed(echo, pointer):
    """The word of the echo line that stands above the pointer's "^"."""
    col = pointer.find("^")
    if col < 0 or col >= len(echo) or echo[col] == " ":
        return None
    start = echo.rfind(" ", 0, col) + 1
    end = echo.find(" ", col)
    return echo[start:end if end >= 0 else len(echo)]


def checkdisplays(where, out, wanted):
    found = displays(out)
    check(len(found) == len(wanted), "%s: %d displays, %d lines refused:\n%s" % (where, len(found), len(wanted), out))
    for (_, echo, pointer), word in zip(found, wanted):
        echo = echo.replace("\a", "")
        check(echo.startswith(" " + LABEL), "%s: the display starts its line: %r" % (where, echo))
        check(pointed(echo, pointer) == word, "%s: the pointer marks %r:\n%s\n%s" % (where, word, echo, pointer))


def piped(lines, work):
    proc = subprocess.run([KEB], input="\n".join(lines) + "\nquit\n", capture_output=True, text=True, cwd=work,
                          env=dict(os.environ, KEBAUX=AUX), timeout=120)
    return proc.stdout


work = tempfile.mkdtemp()
try:
    words = [w for _, w in REFUSED]
    typed = [line for line, _ in REFUSED]

    # Typed lines from a pipe: each display follows its prompt on a new line.
    out = piped(["funcgen"] + typed, work)
    checkdisplays("piped", out, words)
    check("KEB> \n\a " + LABEL in out, "piped: the prompt ends its line before the display:\n%s" % out)
    # A number longer than a cell is echoed as typed, an inline value whole.
    check(LABEL + "  cut b 1234567890.125 e nan\n" in out and LABEL + "  cut b 3.0000000E+00 e nan\n" in out,
          "piped: numbers echoed whole:\n%s" % out)

    # From macros: the refused line first, after a message, after a
    # program's output (each macro ends at its refused line).
    macros = []
    for k, (line, _) in enumerate(REFUSED):
        before = [[], ["message before"], ["sc echo program"]][k % 3]
        with open(os.path.join(work, "m%d" % k), "w") as f:
            f.write("\n".join(before + [line]) + "\n")
        macros.append("macro m%d" % k)
    out = piped(["funcgen"] + macros, work)
    checkdisplays("macro", out, words)
    check("before\n\n" not in out and "program\n\n" not in out and "before\nKEB> \n" not in out,
          "macro: no empty line after output:\n%s" % out)

    # Inside the sub-processes.
    out = piped(["funcgen", "spe", "cor number nan", "quitspe", "sss", "timewindow nan 1", "quitsub"], work)
    checkdisplays("spe and sss", out, ["nan", "nan"])
finally:
    shutil.rmtree(work, ignore_errors=True)

# At a terminal the typed line is echoed and ends its line: the display
# follows it with no line between.
with WaitSession(KEB, AUX, 0, xvfb=False) as s:
    s.run("funcgen")
    for line, word in REFUSED:
        out = s.run(line).decode("utf-8", "replace")
        checkdisplays("terminal %r" % line, out, [word])
        check("\n\n" not in out.replace("\r", ""), "terminal: no empty line before the display: %r" % out)

sys.exit(1 if failures else 0)
