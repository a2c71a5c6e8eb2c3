"""What the tests of KEB's Octave engine share: KEB on pipes or on a
pseudo-terminal, the processes of /proc (children, states, process
groups), waits with a deadline, and the faults found.

    from enginetest import Keb, check, ...
"""
import fcntl
import os
import pty
import resource
import select
import signal
import subprocess
import termios
import time

DEADLINE = 60.0

FAULTS = []


def check(ok, what):
    if not ok:
        FAULTS.append(what)
        print("FAIL:", what, flush=True)
    return ok


def stat_fields(pid):
    """The fields of /proc/pid/stat after the command name (state first),
    None when pid is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None
    return stat[stat.rfind(")") + 2:].split()


def children(pid):
    """The processes whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = stat_fields(entry)
            if fields is not None and int(fields[1]) == pid:
                found.append(int(entry))
    return found


def group(pgid):
    """The processes of process group pgid that have not ended."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = stat_fields(entry)
            if fields is not None and int(fields[2]) == pgid and fields[0] != "Z":
                found.append(int(entry))
    return found


def command(pid):
    """The command name of pid ("" when gone)."""
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def state(pid):
    """The state letter of pid (R, S, T stopped, Z ended...), None when gone."""
    fields = stat_fields(pid)
    return fields[0] if fields is not None else None


def running(pid):
    """Whether pid is a process that has not ended (a zombie has ended)."""
    return state(pid) not in (None, "Z")


def stopped(pid):
    """Whether pid is stopped by a signal."""
    return state(pid) == "T"


def wait_for(condition, what):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.02)
    check(False, what)
    return False


def private_folders(tmpdir):
    return [n for n in os.listdir(tmpdir) if n.startswith("kebeng.")]


class Keb:
    """KEB on pipes, or with terminal=True on a pseudo-terminal that is its
    controlling terminal, KEB leading its foreground process group. The
    engine is found through the program's own run path (no
    LD_LIBRARY_PATH), as a user's KEB finds it; env is added to KEB's
    environment."""

    def __init__(self, keb, aux, work, terminal=False, env=None):
        environ = dict(os.environ, KEBAUX=aux, TMPDIR=os.path.join(work, "tmp"))
        environ.pop("LD_LIBRARY_PATH", None)
        environ.update(env or {})
        self.master = None
        if terminal:
            self.master, slave = pty.openpty()
            self.proc = subprocess.Popen([keb], cwd=work, env=environ, stdin=slave, stdout=slave, stderr=slave,
                                         preexec_fn=self.controlling)
            os.close(slave)
        else:
            self.proc = subprocess.Popen([keb], cwd=work, env=environ, stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, preexec_fn=self.defaults)
        self.out = b""

    @staticmethod
    def defaults():
        """The ending signals at their default action whatever the test
        runner left them at, and no core file."""
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE):
            signal.signal(sig, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    @staticmethod
    def controlling():
        Keb.defaults()
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    def send(self, line):
        try:
            if self.master is not None:
                os.write(self.master, line.encode() + b"\n")
            else:
                self.proc.stdin.write(line.encode() + b"\n")
                self.proc.stdin.flush()
        except OSError:
            check(False, f"KEB had ended before {line!r}")

    def interrupt(self):
        """Ctrl-C typed at the terminal."""
        os.write(self.master, b"\x03")

    def read_until(self, text):
        """Output up to and with text; what came when the deadline passed."""
        end = time.monotonic() + DEADLINE
        fd = self.master if self.master is not None else self.proc.stdout.fileno()
        while text.encode() not in self.out and time.monotonic() < end:
            ready, _, _ = select.select([fd], [], [], 0.5)
            if ready:
                try:
                    chunk = os.read(fd, 65536)
                except OSError:  # the terminal's other side closed
                    break
                if not chunk:
                    break
                self.out += chunk
        at = self.out.find(text.encode())
        if at < 0:
            check(False, f"{text!r} never came; output: {self.out.decode(errors='replace')}")
            return self.out.decode(errors="replace")
        got, self.out = self.out[:at + len(text)], self.out[at + len(text):]
        return got.decode(errors="replace")

    def settle(self, first, second):
        """Waits until KEB has done every line sent: MESSAGE first second,
        whose output (each word on a line of its own) a terminal's echo of
        the typed line never holds."""
        self.send(f"message {first} {second}")
        newline = "\r\n" if self.master is not None else "\n"
        return self.read_until(f" {first}{newline} {second}")

    def engine(self):
        engines = [p for p in children(self.proc.pid) if running(p)]
        return engines[0] if len(engines) == 1 else None

    def quit(self, what):
        """QUIT, and KEB's end within the deadline (killed if it hangs)."""
        self.send("quit")
        if self.proc.stdin is not None:
            try:
                self.proc.stdin.close()
            except OSError:
                pass
        try:
            self.proc.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            check(False, f"{what}: KEB did not end at QUIT")
        if self.master is not None:
            os.close(self.master)
            self.master = None
