#!/usr/bin/env python3
"""The prompt through pipes. A program that drives KEB through pipes sends a
line only after it has read the prompt, so the prompt must come out before
KEB waits for the next line, whatever buffers its output. A script fed in
ahead gives the same output, byte for byte, as the same lines answered one
prompt at a time. The paging prompt of a long listing behaves the same.

Usage: test_prompt_pipe.py KEB KEBAUX
"""
import os
import select
import subprocess
import sys
import tempfile

KEB, KEBAUX = sys.argv[1], sys.argv[2]
WAIT = 60  # seconds without the prompt before the driver gives up

LINES = [
    "funcgen impulse npts 8 delta 0.5",
    "lh npts delta",
    "setbb n 3",
    "echo on",
    "getbb n",
    "fft",
    "lh iftype",
    "nosuchcommand",
    "quit",
]


def start(work):
    env = dict(os.environ, KEBAUX=KEBAUX)
    return subprocess.Popen([KEB], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, cwd=work, env=env)


def read_until(proc, marker):
    """Reads the output until it ends with `marker`; fails if KEB waits
    without having written it."""
    got = b""
    fd = proc.stdout.fileno()
    while not got.endswith(marker):
        ready, _, _ = select.select([fd], [], [], WAIT)
        if not ready:
            raise SystemExit(f"FAIL: no {marker!r} after {WAIT} s; output so far: {got[-200:]!r}")
        chunk = os.read(fd, 65536)
        if not chunk:
            raise SystemExit(f"FAIL: output ended before {marker!r}: {got[-200:]!r}")
        got += chunk
    return got


def one_at_a_time(work):
    proc = start(work)
    out = read_until(proc, b"KEB> ")
    for line in LINES:
        proc.stdin.write((line + "\n").encode())
        proc.stdin.flush()
        if line != "quit":
            out += read_until(proc, b"KEB> ")
    proc.stdin.close()
    out += proc.stdout.read()
    if proc.wait() != 0:
        raise SystemExit("FAIL: KEB ended with an error status")
    return out


def fed_ahead(work):
    env = dict(os.environ, KEBAUX=KEBAUX)
    run = subprocess.run([KEB], input=("\n".join(LINES) + "\n").encode(), stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, cwd=work, env=env, timeout=WAIT)
    if run.returncode != 0:
        raise SystemExit("FAIL: KEB ended with an error status")
    return run.stdout


def main():
    with tempfile.TemporaryDirectory() as work:
        lockstep = one_at_a_time(work)
        ahead = fed_ahead(work)
    failures = []
    # One prompt for each line, the first before it and none after "quit".
    if lockstep.count(b"KEB> ") != len(LINES):
        failures.append(f"{lockstep.count(b'KEB> ')} prompts answered one at a time, want {len(LINES)}")
    for want in (b"npts = 8", b"ERROR 1106", b"n = 3"):
        if want not in lockstep:
            failures.append(f"{want!r} missing from the output")
    if lockstep != ahead:
        failures.append("the script fed ahead printed otherwise than the lines answered one at a time:\n"
                        f"{lockstep.decode(errors='replace')}\n---\n{ahead.decode(errors='replace')}")
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
