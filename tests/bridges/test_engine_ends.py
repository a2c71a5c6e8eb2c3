#!/usr/bin/env python3
"""The Octave engine never outlives KEB, and an engine that died is said
and replaced.

    test_engine_ends.py KEB KEBAUX

1. KEB ended during an endless M-file, by each signal of the table: the
   engine ends with it, and (but for SIGKILL, where KEB cannot act) so
   does the program the M-file started (it waits for a sleep), and its
   private folder kebeng.XXXXXX is gone from TMPDIR.
2. The engine killed while KEB waits at its prompt: the next MAT says so
   (warning 8007), starts a new engine and runs the M-file on it.
3. An interrupt during an endless M-file, sent to KEB alone or typed at
   KEB's terminal (Ctrl-C, to the terminal's whole foreground group):
   the M-file ends with 5127, KEB stays at its prompt with memory as it
   was, and the engine runs the next M-file. So too when the engine was
   stopped (SIGSTOP) while the M-file ran.
4. A stopped engine never holds up CLOSEMAT or QUIT: it is killed.
The engine is found through the program's own run path (no
LD_LIBRARY_PATH), as a user's KEB finds it.
"""
import os
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from enginetest import DEADLINE, FAULTS, Keb as Driver, check, command, group, private_folders as folders, \
    running, stopped, wait_for  # noqa: E402

KEB, AUX = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "sessions", "kebfixture.py")


def Keb(work, terminal=False):
    return Driver(KEB, AUX, work, terminal)


def workfolder(tmp, name):
    work = os.path.join(tmp, name)
    os.makedirs(os.path.join(work, "tmp"))
    os.makedirs(os.path.join(work, "m"))
    subprocess.run([sys.executable, FIXTURE, "write", os.path.join(work, "a.keb"), "KSTNM=AAA", "KCMPNM=BHZ",
                    "DATA=1.5,-2.25,3.125"], check=True)
    with open(os.path.join(work, "m", "forever.m"), "w") as f:
        f.write("fclose(fopen('started', 'w'));\nwhile true, end\n")
    with open(os.path.join(work, "m", "sleeper.m"), "w") as f:
        f.write("fclose(fopen('started', 'w'));\nsystem('sleep 600');\n")
    with open(os.path.join(work, "m", "double.m"), "w") as f:
        f.write("global SeisData\nSeisData = 2 * SeisData;\n")
    return work


def private_folders(work):
    return folders(os.path.join(work, "tmp"))


def ended_by(tmp, sig):
    work = workfolder(tmp, f"sig{sig}")
    k = Keb(work)
    k.send("setmat m")
    k.send("read a.keb")
    k.send("mat forever" if sig == signal.SIGKILL else "mat sleeper")
    wait_for(lambda: os.path.exists(os.path.join(work, "started")), f"{sig.name}: the M-file never started")
    engine = k.engine()
    check(engine is not None and len(private_folders(work)) == 1,
          f"{sig.name}: no engine or no private folder while the M-file runs")
    if sig != signal.SIGKILL and engine is not None:
        wait_for(lambda: any(command(p) == "sleep" for p in group(engine)), f"{sig.name}: no program started")
    os.kill(k.proc.pid, sig)
    try:
        k.proc.wait(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        k.proc.kill()
        check(False, f"{sig.name}: KEB did not end")
    check(k.proc.returncode == -sig, f"{sig.name}: KEB ended with {k.proc.returncode}")
    if engine is not None:
        wait_for(lambda: not running(engine), f"{sig.name}: the engine {engine} outlived KEB")
        if running(engine):
            os.kill(engine, signal.SIGKILL)
        if sig != signal.SIGKILL:
            wait_for(lambda: not group(engine), f"{sig.name}: the M-file's program outlived KEB: {group(engine)}")
        for p in group(engine):
            os.kill(p, signal.SIGKILL)
    if sig != signal.SIGKILL:
        check(private_folders(work) == [], f"{sig.name}: private folder left: {private_folders(work)}")
    check(sorted(os.listdir(work)) == ["a.keb", "m", "started", "tmp"],
          f"{sig.name}: files left in the working folder: {sorted(os.listdir(work))}")


def killed_between(tmp):
    work = workfolder(tmp, "idle")
    k = Keb(work)
    k.send("setmat m")
    k.send("read a.keb")
    k.send("mat double")
    k.send("setbb first done")
    k.send("getbb first")
    k.read_until("first = done")
    engine = k.engine()
    check(engine is not None, "no engine after the first MAT")
    if engine is not None:
        os.kill(engine, signal.SIGKILL)
        wait_for(lambda: not running(engine), "the engine killed did not end")
    k.send("mat double")
    k.send("write o.keb")
    k.send("quit")
    out, _ = k.proc.communicate(timeout=DEADLINE)
    out = k.out.decode(errors="replace") + out.decode(errors="replace")
    check("WARNING 8007: Computing engine had ended; a new one is started" in out
          or "WARNING: Computing engine had ended; a new one is started" in out,
          f"the engine's end was not said: {out}")
    check(out.count("Starting Matlab computational engine") == 1, f"no new engine started: {out}")
    data = subprocess.run([sys.executable, FIXTURE, "data", os.path.join(work, "o.keb")], capture_output=True,
                          text=True).stdout.split()
    check(data == ["6", "-9", "12.5"], f"samples after two doublings: {data}")
    check(private_folders(work) == [], f"private folder left: {private_folders(work)}")


def interrupted(tmp, how):
    """An interrupt during an endless M-file: `how` is "signal" (SIGINT to
    KEB alone), "terminal" (Ctrl-C typed) or "stopped" (the engine stopped
    first, then SIGINT to KEB)."""
    work = workfolder(tmp, f"interrupt-{how}")
    k = Keb(work, terminal=how == "terminal")
    k.send("setmat m")
    k.send("read a.keb")
    k.send("mat forever")
    wait_for(lambda: os.path.exists(os.path.join(work, "started")), f"{how}: the M-file never started")
    engine = k.engine()
    check(engine is not None, f"{how}: no engine while the M-file runs")
    if how == "stopped" and engine is not None:
        os.kill(engine, signal.SIGSTOP)
        wait_for(lambda: stopped(engine), f"{how}: the engine did not stop")
    if how == "terminal":
        k.interrupt()
    else:
        os.kill(k.proc.pid, signal.SIGINT)
    said = k.read_until("M-file failed in the engine")
    check("5127" in said and k.proc.poll() is None, f"{how}: the interrupt did not end the M-file alone: {said}")
    if k.proc.poll() is not None:
        if engine is not None and running(engine):
            os.kill(engine, signal.SIGKILL)
        return
    k.send("mat double")
    k.send("write o.keb")
    k.send("message written")
    k.read_until("written")
    check(k.engine() == engine, f"{how}: the engine was not kept")
    k.quit(how)
    data = subprocess.run([sys.executable, FIXTURE, "data", os.path.join(work, "o.keb")], capture_output=True,
                          text=True).stdout.split()
    check(data == ["3", "-4.5", "6.25"], f"{how}: samples after the interrupt and one doubling: {data}")
    check(private_folders(work) == [], f"{how}: private folder left: {private_folders(work)}")


def stopped_at_end(tmp, command):
    """The engine stopped while KEB waits at its prompt: `command`
    (CLOSEMAT or QUIT) ends it and goes on."""
    work = workfolder(tmp, f"stopped-{command}")
    k = Keb(work)
    k.send("setmat m")
    k.send("read a.keb")
    k.send("mat double")
    k.send("message doubled")
    k.read_until("doubled")
    engine = k.engine()
    check(engine is not None, f"{command}: no engine after the first MAT")
    if engine is None:
        k.quit(command)
        return
    os.kill(engine, signal.SIGSTOP)
    wait_for(lambda: stopped(engine), f"{command}: the engine did not stop")
    if command == "closemat":
        k.send("closemat")
        k.send("message closed")
        k.read_until("closed")
        check(not running(engine), f"{command}: the stopped engine is still there")
    k.quit(command)
    wait_for(lambda: not running(engine), f"{command}: the stopped engine outlived KEB")
    if running(engine):
        os.kill(engine, signal.SIGKILL)
    check(k.proc.returncode == 0, f"{command}: KEB ended with {k.proc.returncode}")
    check(private_folders(work) == [], f"{command}: private folder left: {private_folders(work)}")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGKILL):
            ended_by(tmp, sig)
        killed_between(tmp)
        for how in ("signal", "terminal", "stopped"):
            interrupted(tmp, how)
        for command in ("closemat", "quit"):
            stopped_at_end(tmp, command)
    for fault in FAULTS:
        print(fault)
    if not FAULTS:
        print("ok")
    return 1 if FAULTS else 0


sys.exit(main())
