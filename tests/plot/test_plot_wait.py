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
import sys

KEB, AUX = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "graphics"))
from termtest import WaitSession, check, failures  # noqa: E402


def main():
    with WaitSession(KEB, AUX, 3, device="kgf") as k:
        k.run("setdevice xwindows")
        k.run("read f1.keb f2.keb f3.keb")
        # Plain answers: a prompt after frames 1 and 2, none after 3.
        out = k.answered("plot", ["", ""])
        check(out.count(b"Waiting") == 2, "two prompts for three frames: %r" % out)
        # "g" to the first prompt draws the rest unprompted.
        out = k.answered("plot", ["g"])
        check(out.count(b"Waiting") == 1, "g draws frame 3 without a prompt: %r" % out)
        # "k" ends the command without error.
        k.answered("plot", ["k"])
        out = k.run("getbb keberror")
        check(b"FALSE" in out, "k ends PLOT without error: %r" % out)
        # EVERY: a prompt after the last frame too.
        k.run("wait plots every")
        out = k.answered("plot", ["", "", ""])
        check(out.count(b"Waiting") == 3, "EVERY waits after the last frame: %r" % out)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
