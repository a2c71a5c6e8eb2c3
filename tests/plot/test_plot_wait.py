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
import select
import subprocess
import sys
import tempfile
import time

KEB, AUX = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def readuntil(master, token, timeout=30.0):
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


def xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        display += chunk
    os.close(r)
    return proc, ":" + display.decode().strip()


def main():
    server, display = xvfb()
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
