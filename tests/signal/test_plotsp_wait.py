#!/usr/bin/env python3
"""PLOTSP's "Waiting" prompt at a terminal, with the X11 device on a private
Xvfb server.

    test_plotsp_wait.py KEB KEBAUX

Two spectral files, two components each: three prompts for four frames;
"k" to the first ends the command without error and leaves the files as
they were (a conversion for the plot never reaches memory); "g" draws the
rest without prompts.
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
        for i in (1, 2):
            subprocess.run([sys.executable, os.path.join(HERE, "..", "sessions", "kebfixture.py"), "write",
                            os.path.join(work, "f%d.keb" % i), "KSTNM=S%d" % i, "KCMPNM=BHZ", "NWFID=%d" % i,
                            "NPTS=64"], check=True)
        master, slave = pty.openpty()
        env = dict(os.environ, KEBAUX=AUX, DISPLAY=display, KEBGRAPHICSDEVICE="kgf")
        proc = subprocess.Popen([KEB], stdin=slave, stdout=slave, stderr=slave, cwd=work, env=env)
        os.close(slave)
        readuntil(master, b"KEB>")

        def run(line, token=b"KEB>"):
            os.write(master, line.encode() + b"\n")
            return readuntil(master, token)

        run("setdevice xwindows")
        run("read f1.keb f2.keb")
        run("fft rlim")
        run("write over")
        out = run("plotsp amph", b"Waiting")
        out += run("", b"Waiting")
        out += run("", b"Waiting")
        out += run("")
        check(out.count(b"Waiting") == 3, "three prompts for four frames: %r" % out)
        out = run("plotsp amph", b"Waiting")
        out += run("k")
        out += run("getbb keberror")
        check(out.count(b"Waiting") == 1 and b"FALSE" in out, "k ends PLOTSP without error: %r" % out)
        out = run("plotsp", b"Waiting")
        out += run("g")
        check(out.count(b"Waiting") == 1, "g draws the rest without prompts: %r" % out)
        # The files in memory are what was written before the plots.
        run("write f1.plotted f2.plotted")
        for i in (1, 2):
            with open(os.path.join(work, "f%d.keb" % i), "rb") as a, \
                    open(os.path.join(work, "f%d.plotted" % i), "rb") as b:
                check(a.read() == b.read(), "file %d unchanged by the plots" % i)
        run("quit", b"")
        proc.wait(timeout=30)
        os.close(master)
    finally:
        server.terminate()
        server.wait()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
