#!/usr/bin/env python3
"""CONTOUR's and IMAGE's "Waiting" prompt at a terminal, with the X11 device
on a private Xvfb server.

    test_contour_wait.py KEB KEBAUX

Three 3-D data files, WAIT PLOTS ON: two prompts (after frames 1 and 2);
"g" to the first draws frame 3 without a prompt; "k" to the first ends the
command without error (KEBERROR FALSE); then IMAGE GREY after IMAGE COLOR.
"""
import os
import pty
import subprocess
import sys
import tempfile

KEB, AUX = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "graphics"))
sys.path.insert(0, os.path.join(HERE, "..", "sessions"))
import kebfixture  # noqa: E402
from termtest import check, failures, readuntil as readfor, start_xvfb  # noqa: E402


def readuntil(master, token):
    return readfor(master, token, timeout=60.0)


def main():
    server, display = start_xvfb("800x600x24")
    work = tempfile.mkdtemp()
    try:
        values = ",".join("%g" % ((i % 7) * (i // 7)) for i in range(49))
        for i in (1, 2, 3):
            kebfixture.write(os.path.join(work, "g%d.keb" % i),
                             ["KSTNM=S%d" % i, "KCMPNM=BHZ", "NWFID=%d" % i, "IFTYPE=51", "NXSIZE=7",
                              "NYSIZE=7", "XMINIMUM=0", "XMAXIMUM=6", "YMINIMUM=0", "YMAXIMUM=6",
                              "DATA=" + values])
        master, slave = pty.openpty()
        env = dict(os.environ, KEBAUX=AUX, DISPLAY=display, KEBGRAPHICSDEVICE="kgf")
        proc = subprocess.Popen([KEB], stdin=slave, stdout=slave, stderr=slave, cwd=work, env=env)
        os.close(slave)
        readuntil(master, b"KEB>")

        def send(line):
            os.write(master, line.encode() + b"\n")

        send("setdevice xwindows")
        readuntil(master, b"KEB>")
        send("read g1.keb g2.keb g3.keb")
        readuntil(master, b"KEB>")
        for command in ("contour", "image color"):
            send(command)
            out = readuntil(master, b"Waiting")
            send("")
            out += readuntil(master, b"Waiting")
            send("")
            out += readuntil(master, b"KEB>")
            check(out.count(b"Waiting") == 2, "%s: two prompts for three frames: %r" % (command, out))
            send(command)
            out = readuntil(master, b"Waiting")
            send("g")
            out += readuntil(master, b"KEB>")
            check(out.count(b"Waiting") == 1, "%s: g draws frame 3 without a prompt: %r" % (command, out))
            send(command)
            out = readuntil(master, b"Waiting")
            send("k")
            out += readuntil(master, b"KEB>")
            send("getbb keberror")
            out = readuntil(master, b"KEB>")
            check(b"FALSE" in out, "%s: k ends the command without error: %r" % (command, out))
        send("image grey")
        out = readuntil(master, b"Waiting")
        send("g")
        out += readuntil(master, b"KEB>")
        check(b"ERROR" not in out, "IMAGE GREY after COLOR: %r" % out)
        send("quit")
        proc.wait(timeout=60)
        os.close(master)
    finally:
        server.terminate()
        server.wait()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
