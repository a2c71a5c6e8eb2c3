#!/usr/bin/env python3
"""Runs one end-to-end session of KEB and compares what it prints.

A session file is made of sections, each opened by a line "--- NAME [ARG]":

  --- args          the program's arguments, one line, split like a shell
  --- env           NAME=VALUE lines added to the environment ($PATH in a
                    value is the PATH the program gets: its own directory,
                    then the PATH the harness was given); "-NAME" unsets
  --- file PATH     a file created in the run directory before the run
  --- setup         a shell script run in the run directory before the program
                    (KEBTESTS names the tests/ folder, for its fixture tools)
  --- input         the lines typed at the prompt (standard input)
  --- output        the exact standard output expected
  --- stderr        the exact standard error expected (not checked if absent)
  --- status        the exit status expected (0 if absent)
  --- after         a shell script run in the run directory after the program
                    (KEBTESTS set as for the setup)
  --- after-output  the exact output expected of that script

Lines before the first section and lines starting with "#" in the input
section are comments. In expected texts the bell character is written <BEL>,
the run directory $TMP and the auxiliary directory $KEBAUX; "{{REGEX}}"
matches what the regular expression matches (dates, times, pids). Trailing
newlines at the end of an expected text are not compared.
The program runs in a fresh temporary directory with KEBAUX set.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile


def parse(path):
    sections = []
    current = None
    with open(path, encoding="utf-8") as f:
        for raw in f.read().split("\n"):
            m = re.match(r"^--- ([a-z-]+)(?: (.*))?$", raw)
            if m:
                current = [m.group(1), m.group(2), []]
                sections.append(current)
            elif current is not None:
                current[2].append(raw)
    result = []
    for name, arg, lines in sections:
        # A section's text ends at the next section; the blank line that
        # separates sections is not part of it.
        while lines and lines[-1] == "":
            lines.pop()
        if name == "input":
            lines = [l for l in lines if not l.startswith("#")]
        result.append((name, arg, "\n".join(lines) + ("\n" if lines else "")))
    return result


def pattern_of(expected):
    parts = re.split(r"\{\{(.*?)\}\}", expected)
    out = []
    for i, p in enumerate(parts):
        out.append(p if i % 2 else re.escape(p))
    return re.compile("".join(out), re.S)


def normalise(text, tmp, kebaux):
    text = text.replace("\a", "<BEL>")
    text = text.replace(os.path.realpath(tmp), "$TMP").replace(tmp, "$TMP")
    text = text.replace(kebaux, "$KEBAUX")
    return text


def compare(what, expected, actual):
    # Trailing newlines are not compared: the last thing a run prints is
    # usually a prompt without one.
    expected, actual = expected.rstrip("\n"), actual.rstrip("\n")
    if pattern_of(expected).fullmatch(actual):
        return True
    import difflib
    sys.stdout.write(f"--- {what} differs (expected, actual):\n")
    sys.stdout.writelines(difflib.unified_diff(
        expected.splitlines(True), actual.splitlines(True), "expected", "actual"))
    sys.stdout.write(f"\n--- actual {what} in full:\n{actual}\n")
    return False


def main():
    keb = os.path.realpath(sys.argv[1])
    kebaux, session = os.path.realpath(sys.argv[2]), sys.argv[3]
    sections = parse(session)
    tests = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
    env = dict(os.environ)
    # The program's companion tools (the converter kgftops) are built beside
    # it and started by name: its directory comes first on PATH.
    env["PATH"] = os.path.dirname(keb) + os.pathsep + env.get("PATH", "")
    base_path = env["PATH"]
    env["KEBAUX"] = kebaux
    env.pop("KEBGRAPHICSDEVICE", None)
    args = []
    stdin = ""
    expect = {}
    after = None
    setup = None
    tmp = tempfile.mkdtemp(prefix="kebsession.")
    try:
        for name, arg, text in sections:
            if name == "args":
                args = shlex.split(text)
            elif name == "env":
                for line in text.splitlines():
                    if line.startswith("-"):
                        env.pop(line[1:], None)
                    elif line:
                        k, v = line.split("=", 1)
                        env[k] = v.replace("$TMP", tmp).replace("$KEBAUX", kebaux).replace("$PATH", base_path)
            elif name == "file":
                target = os.path.join(tmp, arg)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "w", encoding="utf-8") as f:
                    f.write(text)
            elif name == "input":
                stdin = text
            elif name in ("output", "stderr", "status", "after-output"):
                expect[name] = text
            elif name == "after":
                after = text
            elif name == "setup":
                setup = text
            else:
                print(f"unknown section {name}")
                return 2
        # Expected output of an after-run script that the session does not
        # give would never be compared: the session is malformed.
        if "after-output" in expect and after is None:
            print("--- after-output given without an after script")
            return 2
        if setup is not None:
            senv = dict(env, KEBTESTS=tests)
            res = subprocess.run(["bash", "-ec", setup], cwd=tmp, env=senv, capture_output=True)
            if res.returncode != 0:
                print("--- setup failed:\n" + res.stdout.decode() + res.stderr.decode())
                return 1
        proc = subprocess.run([keb] + args, input=stdin.encode(), cwd=tmp, env=env,
                              capture_output=True, timeout=600)
        ok = True
        out = normalise(proc.stdout.decode("utf-8", "replace"), tmp, kebaux)
        err = normalise(proc.stderr.decode("utf-8", "replace"), tmp, kebaux)
        ok &= compare("output", expect.get("output", ""), out)
        if "stderr" in expect:
            ok &= compare("stderr", expect["stderr"], err)
        elif err and ("Sanitizer" in err or "runtime error" in err):
            sys.stdout.write(f"--- sanitizer report:\n{err}\n")
            ok = False
        want = int(expect.get("status", "0").strip() or 0)
        if proc.returncode != want:
            print(f"--- exit status {proc.returncode}, expected {want}\n{err}")
            ok = False
        if after is not None:
            res = subprocess.run(["bash", "-c", after], cwd=tmp, env=dict(env, KEBTESTS=tests),
                                 capture_output=True)
            got = normalise(res.stdout.decode("utf-8", "replace"), tmp, kebaux)
            ok &= compare("after-output", expect.get("after-output", ""), got)
        return 0 if ok else 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
