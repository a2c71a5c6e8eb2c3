#!/usr/bin/env python3
"""PLOT's "Waiting" prompt at a terminal, with the X11 device on a private
Xvfb server.

    test_plot_wait.py KEB KEBAUX

Three files, WAIT PLOTS ON: two prompts (after frames 1 and 2); "g" to the
first draws frame 3 without a prompt; "k" to the first ends the command
without error (KEBERROR FALSE); WAIT PLOTS EVERY adds a prompt after the
last frame.
"""
import os
import pty
import subprocess
import sys
import tempfile

KEB, AUX = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "graphics"))
from termtest import check, failures, readuntil as readfor, start_xvfb  # noqa: E402


def readuntil(master, token):
    return readfor(master, token, timeout=30.0)


def main():
    server, display = start_xvfb("800x600x24")
    work = tempfile.mkdtemp()
    try:
        for i in (1, 2, 3):
            subprocess.run([sys.executable, os.path.join(HERE, "..", "sessions", "kebfixture.py"), "write",
                            os.path.join(work, "f%d.keb" % i), "KSTNM=S%d" % i, "KCMPNM=BHZ", "NWFID=%d" % i],
                           check=True)
        master, slave = pty.openpty()
        env = dict(os.environ, KEBAUX=AUX, DISPLAY=display, KEBGRAPHICSDEVICE="kgf")
        proc = subprocess.Popen([KEB], stdin=slave, stdout=slave, stderr=slave, cwd=work, env=env)
        os.close(slave)
        readuntil(master, b"KEB>")

        def send(line):
            os.write(master, line.encode() + b"\n")

        send("setdevice xwindows")
        readuntil(master, b"KEB>")
        send("read f1.keb f2.keb f3.keb")
        readuntil(master, b"KEB>")
        # Plain answers: a prompt after frames 1 and 2, none after 3.
        send("plot")
        out = readuntil(master, b"Waiting")
        send("")
        out += readuntil(master, b"Waiting")
        send("")
        out += readuntil(master, b"KEB>")
        check(out.count(b"Waiting") == 2, "two prompts for three frames: %r" % out)
        # "g" to the first prompt draws the rest unprompted.
        send("plot")
        out = readuntil(master, b"Waiting")
        send("g")
        out += readuntil(master, b"KEB>")
        check(out.count(b"Waiting") == 1, "g draws frame 3 without a prompt: %r" % out)
        # "k" ends the command without error.
        send("plot")
        out = readuntil(master, b"Waiting")
        send("k")
        out += readuntil(master, b"KEB>")
        send("getbb keberror")
        out = readuntil(master, b"KEB>")
        check(b"FALSE" in out, "k ends PLOT without error: %r" % out)
        # EVERY: a prompt after the last frame too.
        send("wait plots every")
        readuntil(master, b"KEB>")
        send("plot")
        out = b""
        for _ in range(3):
            out += readuntil(master, b"Waiting")
            send("")
        out += readuntil(master, b"KEB>")
        check(out.count(b"Waiting") == 3, "EVERY waits after the last frame: %r" % out)
        send("quit")
        proc.wait(timeout=30)
        os.close(master)
    finally:
        server.terminate()
        server.wait()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
