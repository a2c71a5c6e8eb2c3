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
import sys

KEB, AUX = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "graphics"))
from termtest import WaitSession, check, failures  # noqa: E402


def main():
    with WaitSession(KEB, AUX, 2, fields=["NPTS=64"], device="kgf") as k:
        k.run("setdevice xwindows")
        k.run("read f1.keb f2.keb")
        k.run("fft rlim")
        k.run("write over")
        out = k.answered("plotsp amph", ["", "", ""])
        check(out.count(b"Waiting") == 3, "three prompts for four frames: %r" % out)
        out = k.answered("plotsp amph", ["k"])
        out += k.run("getbb keberror")
        check(out.count(b"Waiting") == 1 and b"FALSE" in out, "k ends PLOTSP without error: %r" % out)
        out = k.answered("plotsp", ["g"])
        check(out.count(b"Waiting") == 1, "g draws the rest without prompts: %r" % out)
        # The files in memory are what was written before the plots.
        k.run("write f1.plotted f2.plotted")
        for i in (1, 2):
            with open(os.path.join(k.work, "f%d.keb" % i), "rb") as a, \
                    open(os.path.join(k.work, "f%d.plotted" % i), "rb") as b:
                check(a.read() == b.read(), "file %d unchanged by the plots" % i)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
