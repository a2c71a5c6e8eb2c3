#!/usr/bin/env python3
"""The device and frame commands driven through the program.

    test_device_commands.py KEB KEBAUX KGFTOPS

1. On a private Xvfb: BEGINDEVICES KGF, then BEGINDEVICES XW turns the KGF
   device off and the X11 device on (a frame writes no KGF file and maps a
   window); ENDFRAME PRINT with only the X11 device on warns (2402) and
   still ends the frame.
2. BEGINFRAME PRINT lp2 and ENDFRAME: lpr (a recording stand-in first on
   PATH) gets -P, lp2 and a PostScript file that Ghostscript renders; a
   printer name of several words stays one argument; BEGINFRAME PRINT
   while a frame is open prints that frame on its own printer, keeps the
   new name for the new frame and says that it ended the open frame.
3. At a terminal LISTHDR of three files stops with "Waiting"; after WAIT
   TEXT OFF it lists them whole.
"""
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from termtest import check, failures, readuntil, setsize, start_xvfb

KEB, AUX, KGFTOPS = (os.path.abspath(a) for a in sys.argv[1:4])


def session(work, env, lines, between=None):
    """Runs the program on the lines; between(i) is called after line i was
    read (the prompt of the next one is seen)."""
    p = subprocess.Popen([KEB], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         cwd=work, env=env)
    out = b""
    for i, line in enumerate(lines):
        p.stdin.write((line + "\n").encode())
        p.stdin.flush()
        if between:
            # Wait for the prompt after this line: the first prompt and one
            # for each line read.
            end = time.time() + 60
            fd = p.stdout.fileno()
            while out.count(b"KEB> ") < i + 2 and time.time() < end:
                ready, _, _ = select.select([fd], [], [], 0.2)
                if ready:
                    chunk = os.read(fd, 4096)
                    if not chunk:
                        break
                    out += chunk
            between(i)
    p.stdin.close()
    out += p.stdout.read()
    p.wait(timeout=60)
    return out.decode("utf-8", "replace")


def x11_devices():
    server, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory() as work:
            env = dict(os.environ, KEBAUX=AUX, DISPLAY=display, KEBGRAPHICSDEVICE="kgf")
            windows = {}

            def look(i):
                if i == 3:
                    tree = subprocess.run(["xwininfo", "-display", display, "-root", "-children"],
                                          capture_output=True, text=True).stdout
                    windows["tree"] = tree

            lines = ["begindevices kgf", "begindevices xw", "beginframe", "report devices",
                     "endframe print", "endframe", "quit"]
            out = session(work, env, lines, look)
            check(not any(f.endswith(".kgf") for f in os.listdir(work)),
                  "no KGF file after BEGINDEVICES XW: %s" % os.listdir(work))
            check("1 child" in windows.get("tree", ""), "one window on the display: %r" % windows.get("tree"))
            check(out.count("WARNING: PRINT needs the KGF device; not printed") == 1,
                  "ENDFRAME PRINT without KGF warns once:\n" + out)
            check("ERROR" not in out, "no error:\n" + out)
    finally:
        server.terminate()
        server.wait()


def printing():
    with tempfile.TemporaryDirectory() as work:
        bindir = os.path.join(work, "bin")
        os.mkdir(bindir)
        shutil.copy(KGFTOPS, bindir)
        with open(os.path.join(bindir, "lpr"), "w") as f:
            f.write("#!/bin/sh\n"
                    "n=$(ls \"$0\".*.args 2>/dev/null | wc -l)\n"
                    "for a in \"$@\"; do echo \"$a\"; done > \"$0.$n.args\"\n"
                    "for a in \"$@\"; do last=$a; done\n"
                    "cp \"$last\" \"$0.$n.ps\"\n")
        os.chmod(os.path.join(bindir, "lpr"), 0o755)
        env = dict(os.environ, KEBAUX=AUX, KEBGRAPHICSDEVICE="kgf", PATH=bindir + ":/usr/bin:/bin")
        # The third frame begins while the second is open: the second is
        # printed on its own printer, the third on the one named for it.
        out = session(work, env, ["beginframe print lp2", "endframe", "beginframe",
                                  "endframe print 'office printer 2'", "beginframe print lp3",
                                  "beginframe print lp4", "endframe", "quit"])
        check("ERROR" not in out, "printing without errors:\n" + out)
        check(out.count("WARNING") == 1 and "WARNING: A frame was open; BEGINFRAME ended it" in out,
              "the frame ended by BEGINFRAME is said once:\n" + out)
        for n, printer in ((0, "lp2"), (1, "office printer 2"), (2, "lp3"), (3, "lp4")):
            base = os.path.join(bindir, "lpr.%d" % n)
            if not os.path.exists(base + ".args"):
                check(False, "lpr run %d" % n)
                continue
            with open(base + ".args") as f:
                args = f.read().split("\n")[:-1]
            check(args[:2] == ["-P", printer] and len(args) == 3, "lpr arguments %r" % args)
            gs = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", base + ".ps"],
                                capture_output=True, text=True)
            check(gs.returncode == 0 and not gs.stderr, "Ghostscript renders print %d: %s" % (n, gs.stderr))


def terminal_listing(waitoff):
    with tempfile.TemporaryDirectory() as work:
        pid, master = pty.fork()
        if pid == 0:
            os.chdir(work)
            os.environ["KEBAUX"] = AUX
            os.execv(KEB, [KEB])
        setsize(master, 23)
        readuntil(master, b"KEB> ", 60)
        for line in ["funcgen impulse", "write a.keb", "read a.keb a.keb a.keb"]:
            os.write(master, (line + "\n").encode())
            readuntil(master, b"KEB> ", 60)
        if waitoff:
            os.write(master, b"wait text off\n")
            readuntil(master, b"KEB> ", 60)
        os.write(master, b"listhdr\n")
        out = readuntil(master, b"KEB> " if waitoff else b"Waiting", 60).decode("utf-8", "replace")
        if waitoff:
            check("Waiting" not in out and out.count("FILE: a.keb") == 3,
                  "after WAIT TEXT OFF the listing runs whole:\n" + out)
        else:
            check("Waiting" in out, "the listing waits at a terminal:\n" + out)
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(master)


x11_devices()
printing()
terminal_listing(False)
terminal_listing(True)
if failures:
    sys.exit(1)
print("ok")
