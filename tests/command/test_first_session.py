#!/usr/bin/env python3
"""HELP's first session, typed as the help page gives it.

  test_first_session.py KEB KEBAUX KGFTOPS

The lines "KEB> ..." of the section A FIRST SESSION of the help page
hlpintro run in a new empty folder, with KEB's own converter first on the
PATH as the keb start script puts it: no line is refused, the frames and
the PostScript are made there, the filtered files are written there under
the names the page gives, and the auxiliary directory (a copy, so that a
session that wrote into it leaves the source tree alone) is left as it was.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

KEB, KEBAUX, KGFTOPS = (os.path.abspath(a) for a in sys.argv[1:4])


def session_lines():
    text = open(os.path.join(KEBAUX, "help", "hlpintro"), encoding="utf-8").read()
    section = text[text.index("A FIRST SESSION"):]
    section = section[:section.index("\n\n")]
    return [line.split("KEB> ", 1)[1] for line in section.splitlines() if line.lstrip().startswith("KEB> ")]


def tree_digest(folder):
    h = hashlib.sha256()
    for root, dirs, files in sorted(os.walk(folder)):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            h.update(path.encode())
            with open(path, "rb") as f:
                h.update(f.read())
    return h.hexdigest()


def main():
    lines = session_lines()
    failures = []
    if not lines or lines[-1].upper() != "QUIT":
        sys.exit(f"the first session is not a list of lines ending in QUIT: {lines}")
    top = tempfile.mkdtemp(prefix="kebfirst.")
    work = os.path.join(top, "work")
    aux = os.path.join(top, "kebaux")
    os.mkdir(work)
    shutil.copytree(KEBAUX, aux)
    before = tree_digest(aux)
    try:
        env = dict(os.environ, KEBAUX=aux, PATH=os.path.dirname(KGFTOPS) + os.pathsep + os.environ["PATH"])
        res = subprocess.run([KEB], input="\n".join(lines) + "\n", text=True, env=env, cwd=work,
                             capture_output=True, timeout=120)
        out = res.stdout + res.stderr
        if res.returncode != 0 or "ERROR" in out or "WARNING" in out:
            failures.append(f"status {res.returncode}, output:\n{out}")
        made = sorted(os.listdir(work))
        for name in ("f001.kgf", "cdv.ps", "cdv.z.new", "cdv.n.new", "cdv.e.new"):
            if name not in made:
                failures.append(f"{name} not made where the session ran (made: {made})")
        ps = os.path.join(work, "cdv.ps")
        if os.path.exists(ps) and not open(ps, "rb").read(4) == b"%!PS":
            failures.append("cdv.ps is no PostScript")
        if tree_digest(aux) != before:
            failures.append("the session changed the auxiliary directory")
    finally:
        shutil.rmtree(top, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
