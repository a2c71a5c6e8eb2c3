"""Helpers shared by the tests that drive KEB at a pseudo-terminal or on a
private Xvfb server (tests/graphics, tests/plot).

    check(cond, what)             records and prints a failure; `failures`
                                  holds them all
    setsize(fd, rows, cols)       the terminal's window size
    readuntil(master, token, t)   what the program writes until token shows
    start_xvfb(screen)            an Xvfb server and its display name
    WaitSession(keb, aux, files)  KEB at a terminal on a private Xvfb, with
                                  fixture files, for the prompts between
                                  frames ("Waiting"); with xvfb=False
                                  without a display, for the prompts that
                                  ask for a reply
"""
import fcntl
import os
import select
import struct
import pty
import shutil
import subprocess
import sys
import tempfile
import termios
import time

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def setsize(fd, rows, cols=80):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def readuntil(master, token, timeout=60.0):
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
    process and its display name. -noreset: without it the server resets
    whenever its last client leaves (each xwininfo or xdotool the tests
    run), and hangs up on a client that connects during the reset."""
    r, w = os.pipe()
    p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    end = time.time() + 60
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


class WaitSession:
    """KEB at a pseudo-terminal in a fresh directory, its graphics on a
    private Xvfb server: `files` are KEB files f1.keb, f2.keb ... written by
    kebfixture.py with a station S1, S2 ... and the extra fields given.
    Use it in a with-block; `work` is the run directory."""

    def __init__(self, keb, aux, files, fields=(), device="xwindows", prompt=b"KEB>", timeout=60.0, xvfb=True):
        self.keb, self.aux, self.device = keb, aux, device
        self.prompt, self.timeout = prompt, timeout
        self.server, self.display = start_xvfb("800x600x24") if xvfb else (None, None)
        self.work = tempfile.mkdtemp()
        fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions", "kebfixture.py")
        for i in range(1, files + 1):
            extra = [f % {"i": i} for f in fields]
            subprocess.run([sys.executable, fixture, "write", os.path.join(self.work, "f%d.keb" % i),
                            "KSTNM=S%d" % i, "KCMPNM=BHZ", "NWFID=%d" % i] + extra, check=True)

    def __enter__(self):
        self.master, slave = pty.openpty()
        env = dict(os.environ, KEBAUX=self.aux)
        if self.server is not None:
            env.update(DISPLAY=self.display, KEBGRAPHICSDEVICE=self.device)
        else:
            env.pop("DISPLAY", None)
        self.proc = subprocess.Popen([self.keb], stdin=slave, stdout=slave, stderr=slave, cwd=self.work, env=env)
        os.close(slave)
        self.read(b"KEB>")
        return self

    def __exit__(self, *exc):
        try:
            if self.proc.poll() is None:
                self.send("quit")
                self.proc.wait(timeout=self.timeout)
            os.close(self.master)
        finally:
            if self.server is not None:
                self.server.terminate()
                self.server.wait()
            shutil.rmtree(self.work, ignore_errors=True)
        return False

    def read(self, token=None):
        return readuntil(self.master, token if token is not None else self.prompt, self.timeout)

    def send(self, line):
        os.write(self.master, line.encode() + b"\n")

    def run(self, line, token=None):
        """The line typed, and what follows until the token (the prompt)."""
        self.send(line)
        return self.read(token)

    def answered(self, command, replies):
        """The command, each reply typed at a "Waiting" prompt in turn, and
        what it writes until the prompt comes back."""
        self.send(command)
        out = b""
        for r in replies:
            out += self.read(b"Waiting")
            self.send(r)
        return out + self.read()
