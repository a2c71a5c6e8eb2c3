"""Helpers shared by the tests that drive KEB at a pseudo-terminal or on a
private Xvfb server (tests/graphics, tests/plot).

    check(cond, what)             records and prints a failure; `failures`
                                  holds them all
    setsize(fd, rows, cols)       the terminal's window size
    readuntil(master, token, t)   what the program writes until token shows
    start_xvfb(screen)            an Xvfb server and its display name
"""
import fcntl
import os
import select
import struct
import subprocess
import termios
import time

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def setsize(fd, rows, cols=80):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def readuntil(master, token, timeout=20.0):
    """What the program writes to the terminal until token appears (or the
    time runs out, or the program closes the terminal)."""
    out = b""
    end = time.time() + timeout
    while token not in out and time.time() < end:
        r, _, _ = select.select([master], [], [], 0.2)
        if r:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
    return out


def start_xvfb(screen="1024x768x24"):
    """Xvfb on a display number of its own choosing (-displayfd): the
    process and its display name."""
    r, w = os.pipe()
    p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", screen, "-nolisten", "tcp"],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    end = time.time() + 20
    while not number.endswith(b"\n") and time.time() < end:
        ready, _, _ = select.select([r], [], [], 0.5)
        if ready:
            chunk = os.read(r, 64)
            if not chunk:
                break
            number += chunk
    os.close(r)
    if not number.strip():
        p.kill()
        p.wait()
        raise RuntimeError("Xvfb did not start")
    return p, ":" + number.decode().strip()
