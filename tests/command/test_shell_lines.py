#!/usr/bin/env python3
"""Lines bound for the shell, typed at the prompt and read from a macro:
each runs what `sh -c` runs of the line as typed, or is refused with its
number and runs nothing.

    test_shell_lines.py KEB KEBAUX

Each case runs in a fresh folder holding a.txt, b.txt, an empty folder
dest and `logargv`, a stub first on PATH that appends its arguments to
argv.log, with one file of five samples in memory. A case of the shell is run once through the program and once
through `sh -c` (with the shell's form of the line where the program's
needs "@" before "&" or "%"); the two folders must then hold the same
files with the same contents. A refused case must leave the folder as it
was, print its error and set NUMERROR to its number.

Besides the table, lines of "$" words next to escapes are drawn from a
fixed seed and compared with `sh -c` of their shell form: outside a "$"
word an escape gives the character after it, a "$" word goes as typed.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

KEB, AUX = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

STUB = """#!/bin/sh
printf '%s' "$#" >> argv.log
for a in "$@"; do printf ' [%s]' "$a" >> argv.log; done
echo >> argv.log
"""

# (line as typed, what sh -c runs, or the number it is refused with).
# None as the shell's form: the same line. A third entry False: the case is
# typed at the prompt only (in a macro a line beginning "*" is a comment).
CASES = [
    ("printf x | logargv piped", None),
    ("logargv a; logargv b", None),
    ("logargv a @&@& logargv b", "logargv a && logargv b"),
    ("false || logargv c", None),
    ("logargv x 2>@&1 > out.txt", "logargv x 2>&1 > out.txt"),
    ("printf hi > out.txt; cat < a.txt >> out.txt", None),
    ("logargv 'a b' \"c d\" e\\ f", None),
    # "$" words that name no macro argument reach the shell as typed.
    ("cp a.txt b.txt $DEST", None),
    ("logargv $HOME", None),
    ('logargv "$HOME" ${HOME} $HOME$', None),
    ("logargv $", None),
    ("logargv @$HOME", "logargv $HOME"),
    # Lines beginning with a character other than a letter.
    ("[ -f a.txt ] @&@& logargv made", "[ -f a.txt ] && logargv made"),
    ("{ logargv braced; }", None),
    ("~/logargv tilde", None),
    ("< a.txt logargv lt", None),
    ("> made.txt", None),
    ("2>/dev/null logargv r > f", None),
    ("! logargv negated", None),
    ("./logargv dot", None),
    ("-x", 1120),
    ("=x", 1120),
    ("* x", 1123, False),
    ("?x", 1123),
    # A command of the program first: nothing goes to the shell.
    ("setbb v 1; logargv after", 1124),
    ("getbb v; logargv after", 1124),
    ("rm -f a.txt", 1125),
    # Header references: read, or refused when one could not be read.
    ("logargv &1,npts& &1,kstnm&", "logargv 5 UNDEFINED"),
    ("logargv &1,nosuch&", 1121),
    ("logargv &2,npts&", 1121),
    ("logargv a && logargv b", 1121),
    # Escapes give their character wherever they stand.
    ("logargv c@%d 50@%", "logargv c%d 50%"),
    ("logargv 50%", None),
    ("logargv @@x", "logargv @x"),
    ("logargv user@@host", "logargv user@host"),
    # A "$" word goes as typed, an escape in it or right after it too.
    ("cp a.txt b$DEST@x", None),
    ("logargv $USER@host:/tmp", None),
    ("logargv a$HOME@x", None),
    ('set -- 1 2; logargv "$@"', None),
    # rm followed by a tab is refused as rm followed by a blank.
    ("rm\ta.txt", 1125),
    ("  rm\t\ta.txt", 1125),
]


def shell_form(line):
    """What sh -c is to run of a typed line: outside a "$" word each escape
    gives the character after it; a "$" word, up to the blank that ends it,
    goes as typed, escapes in it included. None for a line whose "$" word
    holds a mark no escape takes (it would open a reference)."""
    out, i = [], 0
    while i < len(line):
        c = line[i]
        if c == "$":
            j = i + 1
            while j < len(line) and line[j] != " ":
                if line[j] == "@":
                    j += 1 if j + 1 < len(line) and line[j + 1] == " " else 2
                    continue
                if line[j] in "%&$()":
                    return None
                j += 1
            out.append(line[i:j])
            i = j
        elif c == "@" and i + 1 < len(line):
            out.append(line[i + 1])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def generated(count, seed):
    """Lines of "$" words next to escapes: an escape before the word, in it,
    after it, in double quotes, as the word's last character, beside
    escapes of their own in other words."""
    rng = random.Random(seed)
    words = ["$DEST", "${DEST}", "$HOME", "$@", "$1", "$#", "$USER", "$"]
    escapes = ["@x", "@@x", "@%y", "@@", "@:", "@/tmp", "@.", ""]
    plain = ["a", "b.txt", "c@%d", "@@e", "50@%", "h"]
    lines = []
    while len(lines) < count:
        parts = []
        for _ in range(rng.randint(1, 3)):
            w = rng.choice(words) + rng.choice(escapes)
            before = rng.choice(["", "", "b", "x="])
            quoted = rng.random() < 0.25
            parts.append('"%s%s"' % (before, w) if quoted else before + w)
            if rng.random() < 0.5:
                parts.append(rng.choice(plain))
        rng.shuffle(parts)
        line = "logargv " + " ".join(parts)
        if line not in lines and shell_form(line) is not None:
            lines.append(line)
    return lines


GENERATED = [(line, shell_form(line)) for line in generated(24, 123)]


def fresh():
    d = tempfile.mkdtemp(prefix="kebsh")
    with open(os.path.join(d, "logargv"), "w") as f:
        f.write(STUB)
    os.chmod(os.path.join(d, "logargv"), 0o755)
    for name in ("a.txt", "b.txt"):
        with open(os.path.join(d, name), "w") as f:
            f.write(name + "\n")
    os.mkdir(os.path.join(d, "dest"))
    return d


def environment(d):
    env = dict(os.environ)
    env.update(PATH=d + ":" + env.get("PATH", "/usr/bin:/bin"), HOME=d, DEST="dest", KEBAUX=AUX)
    return env


def contents(d):
    found = {}
    for root, dirs, files in os.walk(d):
        for name in dirs + files:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, d)
            if os.path.isdir(path):
                found[rel] = None
            else:
                with open(path, "rb") as f:
                    found[rel] = f.read().replace(d.encode(), b"$TMP")
    return found


def run_keb(line, in_macro):
    d = fresh()
    if in_macro:
        with open(os.path.join(d, "m"), "w") as f:
            f.write(line + "\n")
        typed = "macro m\n"
    else:
        typed = line + "\n"
    typed = "funcgen impulse npts 5\n" + typed + "getbb numerror\nquit\n"
    out = subprocess.run([KEB], input=typed.encode(), cwd=d, env=environment(d), stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=60).stdout.decode(errors="replace")
    found = contents(d)
    if in_macro:
        del found["m"]
    shutil.rmtree(d)
    return out, found


def run_sh(line):
    d = fresh()
    subprocess.run(["sh", "-c", line], cwd=d, env=environment(d), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    found = contents(d)
    shutil.rmtree(d)
    return found


failures = 0


def fail(message):
    global failures
    failures += 1
    print("FAIL: " + message)


d = fresh()
untouched = contents(d)
shutil.rmtree(d)
for case in CASES + GENERATED:
    line, want = case[0], case[1]
    places = (False, True) if len(case) < 3 or case[2] else (False,)
    for in_macro in places:
        where = "macro" if in_macro else "prompt"
        out, got = run_keb(line, in_macro)
        if isinstance(want, int):
            # A macro stops at the refusal, and says so with error 1016.
            recorded = 1016 if in_macro else want
            if "ERROR %d:" % want not in out or "numerror = %d" % recorded not in out:
                fail("%s at the %s: error %d expected:\n%s" % (line, where, want, out))
            if got != untouched:
                fail("%s at the %s: refused, yet the folder changed: %r" % (line, where, got))
        else:
            expected = run_sh(want if want is not None else line)
            if got != expected:
                fail("%s at the %s: the program left %r\n  sh -c left %r\n%s" % (line, where, got, expected, out))
            if "numerror = 0" not in out:
                fail("%s at the %s: NUMERROR is not 0:\n%s" % (line, where, out))

sys.exit(1 if failures else 0)
