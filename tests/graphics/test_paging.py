#!/usr/bin/env python3
"""Paged listings at a terminal and off one.

    test_paging.py KEB KEBAUX

1. Standard input a pseudo-terminal, standard output a file: HELP READTABLE
   and LISTHDR of three files print whole, with no "More?" or "Waiting".
2. Both on a pseudo-terminal of 23 rows: HELP READTABLE stops with "More?"
   after 22 lines of the page.
"""
import os
import pty
import subprocess
import sys
import tempfile

from termtest import check, failures, readuntil, setsize

KEB, AUX = sys.argv[1], sys.argv[2]


def page_lines():
    with open(os.path.join(AUX, "help", "readtable"), encoding="utf-8") as f:
        return f.read().rstrip("\n").split("\n")


def run_redirected(work):
    master, slave = pty.openpty()
    setsize(slave, 23)
    outpath = os.path.join(work, "out.txt")
    script = ("help readtable\nfuncgen impulse\nwrite a.keb\nread a.keb a.keb a.keb\nlisthdr\nquit\n")
    with open(outpath, "w") as out:
        p = subprocess.Popen([KEB], stdin=slave, stdout=out, stderr=subprocess.STDOUT, cwd=work,
                             env=dict(os.environ, KEBAUX=AUX))
        os.close(slave)
        # Type the lines as a user would; the terminal echoes them to the
        # master side only.
        for line in script.split("\n")[:-1]:
            os.write(master, (line + "\n").encode())
        try:
            p.wait(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            check(False, "redirected run ended (it waited for a reply)")
    os.close(master)
    with open(outpath, encoding="utf-8", errors="replace") as f:
        text = f.read()
    check("More?" not in text, "no More? prompt with output redirected")
    check("Waiting" not in text, "no Waiting prompt with output redirected")
    for line in page_lines():
        check(line.rstrip() in text, "help line printed: %r" % line)
    check(text.count("FILE: a.keb") == 3, "three file headers listed, got %d" % text.count("FILE: a.keb"))
    check(text.count("DEPMEN") == 3, "every file listed whole")


def run_terminal(work):
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.environ["KEBAUX"] = AUX
        os.execv(KEB, [KEB])
    setsize(master, 23)
    readuntil(master, b"KEB> ")
    os.write(master, b"help readtable\n")
    out = readuntil(master, b"More?")
    check(b"More?" in out, "HELP pages at a 23-row terminal")
    text = out.decode("utf-8", "replace").replace("\r", "")
    shown = text[text.index("help readtable") + len("help readtable\n"):text.index("More?")]
    lines = shown.rstrip("\n").split("\n")
    # The listing opens with the message's own blank first line.
    if lines and not lines[0].strip():
        lines = lines[1:]
    check(len(lines) == 22, "22 lines before More?, got %d" % len(lines))
    check(lines and lines[0].strip() == page_lines()[0].strip(), "the page starts with its first line")
    os.write(master, b"q\n")
    readuntil(master, b"KEB> ")
    os.write(master, b"quit\n")
    readuntil(master, b"\x00", timeout=60)
    try:
        os.waitpid(pid, 0)
    except ChildProcessError:
        pass
    os.close(master)


with tempfile.TemporaryDirectory() as work:
    run_redirected(work)
with tempfile.TemporaryDirectory() as work:
    run_terminal(work)
sys.exit(1 if failures else 0)
