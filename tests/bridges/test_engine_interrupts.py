#!/usr/bin/env python3
"""One Ctrl-C typed at KEB's terminal at each moment of MAT and MAT3C, the
engine stopped or busy there or not: KEB comes back to its prompt with
error 5127 (or 8006, the engine ended), memory as it was, no program the
M-file started left, and nothing in the temporary folder once it quits.

    test_engine_interrupts.py KEB KEBAUX mat|mat3c|others

The moments: the engine's start, the transfer of the data in, the M-file
(or the script) running with and without a program it started (one that
dies at the interrupt, one that lets it pass, an M-file that goes on
after its program), the transfer back. The engine is held at a start or
a transfer by engine_proxy.py, put first on KEB's PATH as octave-cli:
stopped there (SIGSTOP to its process group) or busy there until KEB's
interrupt sets it going. At the other moments octave-cli is KEB's engine
as for a user, and the test stops it itself while the M-file runs. "others": CLOSEMAT with a stopped engine; SIGTERM to KEB while
the engine starts (no private folder left); SIGINT sent to the engine
alone while it writes SeisData out (the M-file's results not taken for
a cleared SeisData); a line typed at the "KEBMAT>> " prompt that starts
a program.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from enginetest import DEADLINE, FAULTS, Keb, check, children, command, group, private_folders, stopped, \
    wait_for  # noqa: E402

KEB, AUX, WHICH = sys.argv[1], sys.argv[2], sys.argv[3]
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "sessions", "kebfixture.py")
OCTAVE = shutil.which("octave-cli")

SAMPLES = ["1.5", "-2.25", "3.125"]

# What the M-file (or MAT3C's script) does after it changed every sample
# and a header value and made the file "started".
TAILS = {
    "": "",
    "sleep": "system('sleep 600');",                         # a program an interrupt ends
    "stubborn": "system('trap \"\" INT; sleep 600');",      # one that lets it pass
    "sleepforever": "system('sleep 600'); while true, end",  # the M-file goes on after it
    "forever": "while true, end",
}

# The engine's input line each moment begins with.
AT = {"start": "addpath(", "in": "kebeng_load(", "out": "'SeisData');", "out3c": "'TSeisData');"}

# (name, command, moment, how the engine is held, what the M-file does
# after its changes, the errors allowed). Moments at a transfer or the
# start are held by the proxy ("stop" or "hold"); during the M-file the
# engine runs ("run") or is stopped by the test ("stop").
MAT = [
    ("start-stopped", "mat", "start", "stop", "", ("5127", "8006")),
    ("start-busy", "mat", "start", "hold", "", ("5127",)),
    ("in-stopped", "mat", "in", "stop", "", ("5127", "8006")),
    ("in-busy", "mat", "in", "hold", "", ("5127",)),
    ("mfile-stopped", "mat", "mfile", "stop", "forever", ("5127",)),
    ("child", "mat", "mfile", "run", "sleep", ("5127",)),
    ("child-stopped", "mat", "mfile", "stop", "sleep", ("5127",)),
    ("child-stubborn", "mat", "mfile", "run", "stubborn", ("8006",)),
    ("child-then-loop", "mat", "mfile", "run", "sleepforever", ("8006", "5127")),
    ("out-stopped", "mat", "out", "stop", "", ("5127", "8006")),
    ("out-busy", "mat", "out", "hold", "", ("5127",)),
]
MAT3C = [
    ("start-stopped", "mat3c", "start", "stop", "", ("5127", "8006")),
    ("in-busy", "mat3c", "in", "hold", "", ("5127",)),
    ("script-stopped", "mat3c", "mfile", "stop", "forever", ("5127",)),
    ("child", "mat3c", "mfile", "run", "sleep", ("5127",)),
    ("child-stopped", "mat3c", "mfile", "stop", "sleep", ("5127",)),
    ("out-stopped", "mat3c", "out3c", "stop", "", ("5127", "8006")),
]


def fixture(*args):
    return subprocess.run([sys.executable, FIXTURE] + list(args), capture_output=True, text=True,
                          check=True).stdout


def workfolder(tmp, name, tail):
    """The working folder: three components of one station, the M-file
    "change" and the scripts of MAT3C, and a bin folder whose octave-cli
    is the proxy."""
    work = os.path.join(tmp, name)
    for sub in ("tmp", "m", "bin"):
        os.makedirs(os.path.join(work, sub))
    data = ",".join(SAMPLES)
    fixture("write", os.path.join(work, "z.keb"), "KSTNM=AAA", "KCMPNM=BHZ", "NWFID=1", "CMPINC=0", "CMPAZ=0",
            "T9=1", "DATA=" + data)
    fixture("write", os.path.join(work, "n.keb"), "KSTNM=AAA", "KCMPNM=BHN", "NWFID=2", "CMPINC=90", "CMPAZ=0",
            "T9=1", "DATA=" + data)
    fixture("write", os.path.join(work, "e.keb"), "KSTNM=AAA", "KCMPNM=BHE", "NWFID=3", "CMPINC=90", "CMPAZ=90",
            "T9=1", "DATA=" + data)
    changes = {
        "change.m": "global SeisData KEBdata\nSeisData = 0 * SeisData;\nKEBdata(1).times.t9 = 99;\n",
        "BAZ.m": "global TSeisData THeaderData\nTSeisData = 0 * TSeisData;\nTHeaderData(16, :) = 99;\n",
    }
    for name, text in changes.items():
        with open(os.path.join(work, "m", name), "w") as f:
            f.write(text + "fclose(fopen('started', 'w'));\n" + TAILS[tail] + "\n")
    with open(os.path.join(work, "bin", "octave-cli"), "w") as f:
        f.write(f"#!/bin/sh\nexec {sys.executable} {os.path.join(HERE, 'engine_proxy.py')} \"$@\"\n")
    os.chmod(os.path.join(work, "bin", "octave-cli"), 0o755)
    return work


def start(work, at=None, how="stop"):
    """KEB on a terminal in work; with `at`, the proxy is its engine and
    holds at the input line `at` as `how` says, else octave-cli is."""
    env = {"KEBMAT": os.path.join(work, "m")}
    if at is not None:
        env.update({"PATH": os.path.join(work, "bin") + os.pathsep + os.environ["PATH"], "KEBTEST_OCTAVE": OCTAVE,
                    "KEBTEST_MARK": os.path.join(work, "held"), "KEBTEST_HOW": how, "KEBTEST_AT": at})
    k = Keb(KEB, AUX, work, terminal=True, env=env)
    for line in ("setmat m", "read z.keb n.keb e.keb"):
        k.send(line)
    k.settle("files", "read")
    return k


def octave(engine):
    """The engine's Octave: the engine itself, or the one the proxy runs."""
    if engine is None or command(engine) == "octave-cli":
        return engine
    found = [p for p in children(engine) if command(p) == "octave-cli"]
    return found[0] if found else None


def leftovers(engine):
    """The programs the M-file started still in the engine's process group."""
    return [(p, command(p)) for p in group(engine) if command(p) in ("sh", "sleep")] if engine is not None else []


def memory_as_it_was(work, name):
    """Every file in memory as read, as WRITE OVER wrote it: the samples
    and T9."""
    for f in ("z", "n", "e"):
        got = fixture("data", os.path.join(work, f + ".keb")).split()
        check(got == SAMPLES, f"{name}: {f}.keb holds {got} after the interrupt")
        t9 = fixture("show", os.path.join(work, f + ".keb"), "T9").strip()
        check(t9 == "T9 = 1", f"{name}: {f}.keb has {t9} after the interrupt")


def finish(k, work, name, engine):
    """QUIT: KEB ends, and with it the engine and every program of its
    group; its private folder is gone."""
    k.quit(name)
    check(k.proc.returncode == 0, f"{name}: KEB ended with {k.proc.returncode}")
    nothing_left(work, name, engine)


def nothing_left(work, name, engine):
    """After KEB's end: no program of the engine's group, no private
    folder."""
    if engine is not None:
        wait_for(lambda: not group(engine), f"{name}: the engine's programs outlived KEB: {group(engine)}")
        for p in group(engine):
            os.kill(p, signal.SIGKILL)
    check(private_folders(os.path.join(work, "tmp")) == [],
          f"{name}: left in the temporary folder: {private_folders(os.path.join(work, 'tmp'))}")


def interrupted(tmp, case):
    name, cmd, moment, how, tail, allowed = case
    name = f"{cmd} {name}"
    work = workfolder(tmp, name.replace(" ", "-"), tail)
    at = AT.get(moment)
    k = start(work, at, how if at is not None else "stop")
    k.send("mat change" if cmd == "mat" else "mat3c")
    engine = None
    if at is not None:
        wait_for(lambda: os.path.exists(os.path.join(work, "held")), f"{name}: the engine never came to {at}")
        engine = k.engine()
        if how == "stop" and engine is not None:
            wait_for(lambda: stopped(engine), f"{name}: the engine did not stop")
    else:
        wait_for(lambda: os.path.exists(os.path.join(work, "started")), f"{name}: the M-file never started")
        engine = k.engine()
        if tail in ("sleep", "stubborn", "sleepforever"):
            wait_for(lambda: any(command(p) == "sleep" for p in group(engine)), f"{name}: no program started")
        if how == "stop" and octave(engine) is not None:
            os.kill(octave(engine), signal.SIGSTOP)
            wait_for(lambda: stopped(octave(engine)), f"{name}: the engine did not stop")
    check(engine is not None, f"{name}: no engine")
    k.interrupt()
    said = k.read_until("ERROR") + k.read_until("KEB> ")
    check(k.proc.poll() is None, f"{name}: KEB ended at the interrupt")
    check(any(f"{n}:" in said or f"ERROR {n}" in said for n in allowed),
          f"{name}: not error {' or '.join(allowed)} after the interrupt: {said}")
    if engine is not None:
        wait_for(lambda: not leftovers(engine), f"{name}: programs of the M-file left: {leftovers(engine)}")
    k.send("write over")
    finish(k, work, name, engine)
    memory_as_it_was(work, name)


def closemat_stopped(tmp):
    """CLOSEMAT waits no longer for a stopped engine once Ctrl-C is typed:
    the engine is ended, KEB stays."""
    name = "closemat-stopped"
    work = workfolder(tmp, name, "")
    k = start(work)
    k.send("mat change")
    k.settle("mat", "done")
    engine = k.engine()
    check(engine is not None, f"{name}: no engine after MAT")
    if engine is None:
        k.quit(name)
        return
    os.kill(octave(engine), signal.SIGSTOP)
    wait_for(lambda: stopped(octave(engine)), f"{name}: the engine did not stop")
    k.send("closemat")
    k.read_until("Closing engine")
    k.interrupt()
    said = k.settle("closed", "now")
    check(k.proc.poll() is None, f"{name}: KEB ended at the interrupt: {said}")
    wait_for(lambda: not group(engine), f"{name}: the engine is still there")
    finish(k, work, name, engine)


def ended_while_starting(tmp):
    """SIGTERM to KEB while the engine starts (stopped there): KEB ends,
    and so do the engine and its private folder."""
    name = "sigterm-at-start"
    work = workfolder(tmp, name, "")
    k = start(work, AT["start"], "stop")
    k.send("mat change")
    wait_for(lambda: os.path.exists(os.path.join(work, "held")), f"{name}: the engine never started")
    engine = k.engine()
    check(engine is not None and private_folders(os.path.join(work, "tmp")) != [],
          f"{name}: no engine or no private folder at the start")
    os.kill(k.proc.pid, signal.SIGTERM)
    try:
        k.proc.wait(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        k.proc.kill()
        check(False, f"{name}: KEB did not end")
    check(k.proc.returncode == -signal.SIGTERM, f"{name}: KEB ended with {k.proc.returncode}")
    nothing_left(work, name, engine)
    os.close(k.master)


def engine_interrupted_out(tmp):
    """SIGINT to the engine alone while it writes SeisData out (a large one,
    so that it can be caught at it; a MAT run that was not caught there is
    run again on the file read again): the M-file's zeros are not taken for
    a cleared SeisData; MAT ends with 5127 (or 8006), memory as it was."""
    name = "sigint-to-engine-out"
    work = workfolder(tmp, name, "")
    npts = 3000000
    fixture("write", os.path.join(work, "big.keb"), "KSTNM=BIG", "KCMPNM=BHZ", "NWFID=4", f"NPTS={npts}")
    k = Keb(KEB, AUX, work, terminal=True)
    k.send("setmat m")
    started = os.path.join(work, "started")

    def writing():
        folders = private_folders(os.path.join(work, "tmp"))
        try:
            return bool(folders) and os.stat(os.path.join(work, "tmp", folders[0], "get.bin")).st_size > 1000000
        except OSError:
            return False

    engines = []

    def interrupt(caught, stop):
        # Looked at without pause: the writing lasts a few hundredths of a
        # second.
        while not stop.is_set() and not os.path.exists(started):
            time.sleep(0.01)
        engine = k.engine()
        engines.append(engine)
        while engine is not None and not stop.is_set():
            if writing():
                os.kill(engine, signal.SIGINT)
                caught.set()
                return

    for attempt in range(10):
        if os.path.exists(started):
            os.unlink(started)
        k.send("read big.keb")
        k.send("mat change")
        caught, stop = threading.Event(), threading.Event()
        watcher = threading.Thread(target=interrupt, args=(caught, stop))
        watcher.start()
        said = k.settle(f"run{attempt}", "done")
        stop.set()
        watcher.join()
        if caught.is_set():
            check(("5127" in said or "8006" in said) and "cleared" not in said,
                  f"{name}: not 5127 or 8006 when SeisData was cut short: {said}")
            break
    check(caught.is_set(), f"{name}: the engine never caught writing SeisData out")
    k.send("write over")
    finish(k, work, name, next((e for e in reversed(engines) if e is not None), None))
    got = fixture("data", os.path.join(work, "big.keb")).split()
    check(got[:3] == ["1", "2", "3"] and float(got[-1]) == npts, f"{name}: big.keb changed: {got[:3]}...")


def typed_line(tmp):
    """A line typed at "KEBMAT>> " that starts a program: Ctrl-C ends the
    line (and the program); the loop goes on, and "exit" takes back what
    the lines changed."""
    name = "typed-line"
    work = workfolder(tmp, name, "")
    k = start(work)
    k.send("mat")
    k.read_until("KEBMAT>> ")
    k.send("global SeisData; SeisData = 2 * SeisData; system('sleep 600');")
    wait_for(lambda: k.engine() is not None and any(command(p) == "sleep" for p in group(k.engine())),
             f"{name}: the typed program never started")
    engine = k.engine()
    k.interrupt()
    k.read_until("KEBMAT>> ")
    check(not leftovers(engine), f"{name}: programs of the typed line left: {leftovers(engine)}")
    k.send("exit")
    k.send("write over")
    finish(k, work, name, engine)
    got = fixture("data", os.path.join(work, "z.keb")).split()
    check(got == ["3", "-4.5", "6.25"], f"{name}: z.keb holds {got}, not the doubled samples")


def main():
    if OCTAVE is None:
        print("no octave-cli")
        return 1
    begin = time.monotonic()
    with tempfile.TemporaryDirectory() as tmp:
        if WHICH == "mat":
            for case in MAT:
                interrupted(tmp, case)
        elif WHICH == "mat3c":
            for case in MAT3C:
                interrupted(tmp, case)
        else:
            closemat_stopped(tmp)
            ended_while_starting(tmp)
            engine_interrupted_out(tmp)
            typed_line(tmp)
    for fault in FAULTS:
        print(fault)
    if not FAULTS:
        print(f"ok ({time.monotonic() - begin:.0f} s)")
    return 1 if FAULTS else 0


sys.exit(main())
