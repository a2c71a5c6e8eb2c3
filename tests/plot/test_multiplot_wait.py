#!/usr/bin/env python3
"""The "Waiting" prompt between the frames of PLOT1 and PLOTPM at a
terminal, with the X11 device on a private Xvfb server.

    test_multiplot_wait.py KEB KEBAUX

Four files: PLOT1 PERPLOT 1 prompts after frames 1 to 3 and not after the
last; "k" ends it without error. PLOTPM (two pairs) prompts once, between
its two frames; with WAIT PLOTS EVERY also after the last.
"""
import os
import sys

KEB, AUX = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "graphics"))
from termtest import WaitSession, check, failures  # noqa: E402


def main():
    with WaitSession(KEB, AUX, 4) as k:
        k.run("read f1.keb f2.keb f3.keb f4.keb")
        out = k.answered("plot1 perplot 1", ["", "", ""])
        check(out.count(b"Waiting") == 3, "PLOT1: three prompts for four frames: %r" % out)
        k.answered("plot1", ["k"])
        out = k.run("getbb keberror")
        check(b"FALSE" in out, "k ends PLOT1 without error: %r" % out)
        out = k.answered("plotpm", [""])
        check(out.count(b"Waiting") == 1, "PLOTPM: one prompt for two frames: %r" % out)
        k.run("wait plots every")
        out = k.answered("plotpm", ["", ""])
        check(out.count(b"Waiting") == 2, "PLOTPM with EVERY: a prompt after the last frame: %r" % out)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
