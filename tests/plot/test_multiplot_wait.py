#!/usr/bin/env python3
"""The "Waiting" prompt between the frames of PLOT1 and PLOTPM at a
terminal, with the X11 device on a private Xvfb server.

    test_multiplot_wait.py KEB KEBAUX

Four files: PLOT1 PERPLOT 1 prompts after frames 1 to 3 and not after the
last; "k" ends it without error. PLOTPM (two pairs) prompts once, between
its two frames; with WAIT PLOTS EVERY also after the last.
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
        for i in (1, 2, 3, 4):
            subprocess.run([sys.executable, os.path.join(HERE, "..", "sessions", "kebfixture.py"), "write",
                            os.path.join(work, "f%d.keb" % i), "KSTNM=S%d" % i, "KCMPNM=BHZ", "NWFID=%d" % i],
                           check=True)
        master, slave = pty.openpty()
        env = dict(os.environ, KEBAUX=AUX, DISPLAY=display, KEBGRAPHICSDEVICE="xwindows")
        proc = subprocess.Popen([KEB], stdin=slave, stdout=slave, stderr=slave, cwd=work, env=env)
        os.close(slave)
        readuntil(master, b"KEB>")

        def send(line):
            os.write(master, line.encode() + b"\n")

        def answered(command, replies):
            send(command)
            out = b""
            for r in replies:
                out += readuntil(master, b"Waiting")
                send(r)
            return out + readuntil(master, b"KEB>")

        send("read f1.keb f2.keb f3.keb f4.keb")
        readuntil(master, b"KEB>")
        out = answered("plot1 perplot 1", ["", "", ""])
        check(out.count(b"Waiting") == 3, "PLOT1: three prompts for four frames: %r" % out)
        out = answered("plot1", ["k"])
        send("getbb keberror")
        out = readuntil(master, b"KEB>")
        check(b"FALSE" in out, "k ends PLOT1 without error: %r" % out)
        out = answered("plotpm", [""])
        check(out.count(b"Waiting") == 1, "PLOTPM: one prompt for two frames: %r" % out)
        send("wait plots every")
        readuntil(master, b"KEB>")
        out = answered("plotpm", ["", ""])
        check(out.count(b"Waiting") == 2, "PLOTPM with EVERY: a prompt after the last frame: %r" % out)
        send("quit")
        proc.wait(timeout=30)
        os.close(master)
    finally:
        server.terminate()
        server.wait()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
