"""Shared pieces of the record-section and stack-plot checks: running the
program in a scratch folder on the KGF device, and reading its frames with
the line styles and hardware texts they hold."""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "sessions"))
sys.path.insert(0, os.path.join(HERE, "..", "plot"))
import kebfixture  # noqa: E402
from kgfframe import records  # noqa: E402

PAGE = 32000.0  # page units per view-space unit (24000 for the height 0.75)


def run(keb, aux, files, commands, stdin_extra=""):
    """Writes the fixture files (name -> list of FIELD=VALUE for a data
    file, or a text for a text file), runs the commands and returns
    (output, folder)."""
    work = tempfile.mkdtemp()
    for name, fields in files.items():
        if isinstance(fields, str):
            with open(os.path.join(work, name), "w") as f:
                f.write(fields)
        else:
            kebfixture.write(os.path.join(work, name), fields)
    env = dict(os.environ, KEBAUX=aux, KEBGRAPHICSDEVICE="kgf")
    env.pop("DISPLAY", None)
    r = subprocess.run([keb], input=("\n".join(["gtext hardware"] + commands) + "\nquit\n" + stdin_extra).encode(),
                       capture_output=True, cwd=work, env=env, timeout=300)
    return r.stdout.decode("latin-1") + r.stderr.decode("latin-1"), work


def frame(path):
    """The polylines (each: style, list of (x, y)) and hardware texts
    (x, y, text) of one KGF frame."""
    lines, texts = records(path)
    return [l for l in lines if len(l[1]) > 1], [(t[2], t[3], t[4]) for t in texts]


def frames(work):
    return sorted(f for f in os.listdir(work) if f.endswith(".kgf"))


failures = 0


def check(ok, what):
    global failures
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures += 1
