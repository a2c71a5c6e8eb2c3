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
from kgfcheck import items  # noqa: E402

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
                       capture_output=True, cwd=work, env=env, timeout=60)
    return r.stdout.decode("latin-1") + r.stderr.decode("latin-1"), work


def frame(path):
    """The polylines (each: style, list of (x, y)) and hardware texts
    (x, y, text) of one KGF frame."""
    it = items(path)
    lines, texts, cur, style = [], [], None, 1
    i = 0
    while i < len(it):
        v = it[i]
        if v >= 0:
            if cur is not None:
                cur[1].append((v, it[i + 1]))
            i += 2
        elif v == -1:
            i += 1
        else:
            count = it[i + 1]
            args = it[i + 2:i + 2 + count]
            if v == -3:
                cur = (style, [(args[0], args[1])])
                lines.append(cur)
            elif v == -7:
                style = args[0]
            elif v == -5:
                nchar = args[5]
                raw = b"".join(struct.pack(">h", w) for w in args[6:])
                texts.append((args[2], args[3], raw[:nchar].decode("latin-1")))
            i += 2 + count
    return [l for l in lines if len(l[1]) > 1], texts


def frames(work):
    return sorted(f for f in os.listdir(work) if f.endswith(".kgf"))


failures = 0


def check(ok, what):
    global failures
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures += 1
