#!/usr/bin/env python3
"""PLOTSTACK's "Waiting" prompt between pages at a terminal, with the X11
device on a private Xvfb server.

    check_plotstack_wait.py KEB KEBAUX

Five files with PERPLOT 2 make three pages: a prompt after the first two
and none after the last; "k" ends the command without error; "g" draws the
rest without waiting; one page (PERPLOT off) never waits.
"""
import os
import pty
import subprocess
import sys
import tempfile

KEB, AUX = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "graphics"))
from termtest import check, failures, readuntil, start_xvfb  # noqa: E402

PROMPT = b"KEB/SSS>"


def main():
    server, display = start_xvfb("800x600x24")
    work = tempfile.mkdtemp()
    try:
        for i in range(1, 6):
            subprocess.run([sys.executable, os.path.join(HERE, "..", "sessions", "kebfixture.py"), "write",
                            os.path.join(work, "f%d.keb" % i), "KSTNM=S%d" % i, "KCMPNM=BHZ", "NWFID=%d" % i,
                            "DIST=%d" % (10 * i)], check=True)
        master, slave = pty.openpty()
        env = dict(os.environ, KEBAUX=AUX, DISPLAY=display, KEBGRAPHICSDEVICE="xwindows")
        proc = subprocess.Popen([KEB], stdin=slave, stdout=slave, stderr=slave, cwd=work, env=env)
        os.close(slave)
        readuntil(master, b"KEB>", 30.0)

        def send(line):
            os.write(master, line.encode() + b"\n")

        def answered(command, replies):
            send(command)
            out = b""
            for r in replies:
                out += readuntil(master, b"Waiting", 30.0)
                send(r)
            return out + readuntil(master, PROMPT, 30.0)

        send("read f1.keb f2.keb f3.keb f4.keb f5.keb")
        readuntil(master, b"KEB>", 30.0)
        send("sss")
        readuntil(master, PROMPT, 30.0)
        out = answered("plotstack sum off perplot 2", ["", ""])
        check(out.count(b"Waiting") == 2, "three pages: two prompts: %r" % out)
        out = answered("plotstack", ["k"])
        send("getbb keberror")
        out = readuntil(master, PROMPT, 30.0)
        check(b"FALSE" in out, "k ends PLOTSTACK without error: %r" % out)
        out = answered("plotstack", ["g"])
        check(out.count(b"Waiting") == 1, "g draws the rest without waiting: %r" % out)
        out = answered("plotstack perplot off", [])
        check(b"Waiting" not in out, "one page: no prompt: %r" % out)
        send("quit")
        proc.wait(timeout=30)
        os.close(master)
    finally:
        server.terminate()
        server.wait()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
