#!/usr/bin/env python3
"""PLOTSTACK's "Waiting" prompt between pages at a terminal, with the X11
device on a private Xvfb server.

    check_plotstack_wait.py KEB KEBAUX

Five files with PERPLOT 2 make three pages: a prompt after the first two
and none after the last; "k" ends the command without error; "g" draws the
rest without waiting; one page (PERPLOT off) never waits.
"""
import os
import sys

KEB, AUX = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "graphics"))
from termtest import WaitSession, check, failures  # noqa: E402


def main():
    with WaitSession(KEB, AUX, 5, fields=["DIST=%(i)d0"]) as k:
        k.run("read f1.keb f2.keb f3.keb f4.keb f5.keb")
        k.prompt = b"KEB/SSS>"
        k.run("sss")
        out = k.answered("plotstack sum off perplot 2", ["", ""])
        check(out.count(b"Waiting") == 2, "three pages: two prompts: %r" % out)
        k.answered("plotstack", ["k"])
        out = k.run("getbb keberror")
        check(b"FALSE" in out, "k ends PLOTSTACK without error: %r" % out)
        out = k.answered("plotstack", ["g"])
        check(out.count(b"Waiting") == 1, "g draws the rest without waiting: %r" % out)
        out = k.answered("plotstack perplot off", [])
        check(b"Waiting" not in out, "one page: no prompt: %r" % out)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
