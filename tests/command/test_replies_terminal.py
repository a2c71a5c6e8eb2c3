#!/usr/bin/env python3
"""The prompts that ask for a reply, at a terminal: they still ask, and the
reply typed is taken (a script piped into the program gets the empty reply
instead; the sessions show that).

    test_replies_terminal.py KEB KEBAUX

1. An ambiguous inline-function word (TITLE 'Filtered (s)') asks to choose;
   <cr> gives up, and the next line typed is a command again.
2. The correction dialogue: CHANGE mends the value and the command runs;
   S shows the command's help page and asks again; E gives up.
3. A macro argument without value is asked for by name.
4. INSTALLMACRO over an installed macro asks before replacing it; a copy
   that fails after YES keeps the installed macro.
5. PAUSE without a period waits for a line and drops it: the line typed at
   its prompt is not run.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "graphics"))
from termtest import WaitSession, check, failures, setsize  # noqa: E402

KEB, AUX = sys.argv[1], sys.argv[2]


def text(raw):
    return raw.decode("utf-8", "replace").replace("\r", "")


def session(aux=AUX):
    return WaitSession(KEB, aux, 0, xvfb=False)


with session() as s:
    s.run("funcgen sine 0.2 0 n 2000 d 0.01")
    out = text(s.run("title 'Filtered (s)'", b"<cr>."))
    check("is an AMBIGUOUS OPTION." in out, "the ambiguous word asks at a terminal: %r" % out)
    s.run("")
    s.run("mul 2")
    out = text(s.run("listhdr depmax"))
    check("depmax = 2.000000e+00" in out, "the line after the reply runs: %r" % out)

with session() as s:
    setsize(s.master, 100)  # the help page on one screen
    s.run("correction on")
    out = text(s.run("pause period x message Done", b"(or type HELP)"))
    check("NEED AN" in out, "the bad value is shown: %r" % out)
    out = text(s.run("c 0.001"))
    check("Done" in out, "CHANGE mends the value and PAUSE runs: %r" % out)
    s.run("pause bogus", b"(or type HELP)")
    out = text(s.run("s", b"(or type HELP)"))
    check("PAUSE" in out, "S shows the help page of PAUSE and asks again: %r" % out)
    out = text(s.run("e"))
    check("KEB>" in out, "E gives up")

with session() as s:
    with open(os.path.join(s.work, "pos"), "w") as f:
        f.write('message "1=[$1$]"\n')
    out = text(s.run("macro pos", b"1?"))
    check("1?" in out, "the missing argument is asked for: %r" % out)
    out = text(s.run("one"))
    check("1=[one]" in out, "the reply is the argument: %r" % out)

with session() as s:
    out = text(s.run("setbb sta (reply 'Station [ABC]')", b"Station [ABC]"))
    check("Empty reply taken" not in out, "REPLY waits at a terminal: %r" % out)
    s.run("XYZ")
    out = text(s.run("getbb sta"))
    check("sta = XYZ" in out, "the line typed is REPLY's answer: %r" % out)

with session() as s:
    s.run("funcgen")
    out = text(s.run("pause", b"Pausing"))
    check("Empty reply taken" not in out, "PAUSE waits at a terminal: %r" % out)
    s.run("mul 2")
    out = text(s.run("listhdr depmax"))
    check("depmax = 1.000000e+00" in out, "the line typed at PAUSE is its reply, not a command: %r" % out)

aux = tempfile.mkdtemp()
try:
    for name in ("messages", "clstd", "clspe", "clsss", "csspickprefs"):
        shutil.copy(os.path.join(AUX, name), aux)
    os.mkdir(os.path.join(aux, "macros"))
    with session(aux) as s:
        with open(os.path.join(s.work, "mymac"), "w") as f:
            f.write('message "installed"\n')
        s.run("installmacro mymac")
        out = text(s.run("installmacro mymac", b"overwrite this file?"))
        check("already exists" in out, "replacing an installed macro asks: %r" % out)
        out = text(s.run("no"))
        check("ERROR  109" in out, "NO keeps it: %r" % out)
        s.run("installmacro mymac", b"overwrite this file?")
        out = text(s.run("yes"))
        check("ERROR" not in out, "YES replaces it: %r" % out)
        # A copy that fails after YES (the name now a folder, which cannot
        # be read) leaves the installed macro as it was, nothing beside it.
        os.remove(os.path.join(s.work, "mymac"))
        os.mkdir(os.path.join(s.work, "mymac"))
        s.run("installmacro mymac", b"overwrite this file?")
        out = text(s.run("yes"))
        check("ERROR 1111" in out, "a failed copy is reported: %r" % out)
        with open(os.path.join(aux, "macros", "mymac")) as f:
            kept = f.read()
        check(kept == 'message "installed"\n', "the installed macro is kept: %r" % kept)
        left = sorted(os.listdir(os.path.join(aux, "macros")))
        check(left == ["mymac"], "nothing left beside it: %r" % left)
finally:
    shutil.rmtree(aux, ignore_errors=True)

sys.exit(1 if failures else 0)
