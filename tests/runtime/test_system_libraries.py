#!/usr/bin/env python3
"""The system libraries that only some commands need (the X11 client, the
RPC library's XDR routines, the PostgreSQL client, LAPACK) are loaded by the
first command that needs one, not at start-up: a run that only starts and
quits loads none of them, and each command loads its own library and no
other. The dynamic loader's own report (LD_DEBUG=files) tells what was
loaded; the program's output shows that each command still did its work.
A library that cannot be loaded is the command's numbered error, and the
program goes on (the RPC library here; the others in the session
runtime_libraries_missing). The libraries named after KEBAUX are linked
on purpose in this build (the sanitizer build links the RPC library, whose
routines the sanitizers intercept): they load at start-up, and their cases
show nothing more.

Usage: test_system_libraries.py KEB KEBAUX [LINKED-LIBRARY...]
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
LIBRARIES = ("libX11.so.6", "libtirpc.so.3", "libpq.so.5", "liblapack.so.3")

# name, lines typed, the library the lines load (None: none), a text the
# output must hold.
CASES = [
    ("start and quit", ["quit"], None, "KEB> "),
    ("XDR write and read",
     ["funcgen impulse npts 8", "write xdr f.xdr", "read xdr f.xdr", "lh npts", "quit"],
     "libtirpc.so.3", "npts = 8"),
    ("X11 device without a display", ["begindevices xwindows", "quit"],
     "libX11.so.6", "ERROR  203: Cannot open graphics display"),
    ("database selection without a server", ["readdb srclat 0 10", "quit"],
     "libpq.so.5", "Disconnected from the database."),
    ("BBFK's high-resolution estimate",
     ["read a0.keb a1.keb a2.keb a3.keb a4.keb a5.keb a6.keb", "setdevice kgf",
      "bbfk mlm on write off", "quit"],
     "liblapack.so.3", "FK peak ="),
]

# lines typed with the library replaced by a file that is no library, the
# texts the output must hold.
MISSING = [
    ("libtirpc.so.3", ["funcgen impulse npts 8", "write xdr f.xdr", "read xdr f.xdr", "lh npts", "quit"],
     ["ERROR  121: XDR encoding or decoding failed bad/libtirpc.so.3: file too short\nKEB> ",
      "ERROR 1301: No data files available\n XDR encoding or decoding failed bad/libtirpc.so.3"]),
]


def loaded(stderr):
    # Lines of the form "file=libX11.so.6 [0];  dynamically loaded by ...".
    return {m.group(1) for m in re.finditer(r"file=(\S+) \[\d+\];", stderr)}


def main():
    keb, kebaux = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    failures = []
    with tempfile.TemporaryDirectory(prefix="keblibs.") as tmp:
        subprocess.run([sys.executable, os.path.join(HERE, "..", "analysis", "fkarray.py"), "planewave", tmp],
                       check=True)
        env = dict(os.environ, KEBAUX=kebaux, PGHOST="/nonexistent-keb-socket")
        for name in ("DISPLAY", "PGPORT", "PGHOSTADDR", "PGSERVICE", "PGDATABASE", "KEBGRAPHICSDEVICE",
                     "LD_DEBUG_OUTPUT", "LD_LIBRARY_PATH"):
            env.pop(name, None)
        atstart = set(sys.argv[3:])

        def run(lines, extra):
            return subprocess.run([keb], input="\n".join(lines) + "\n", cwd=tmp, env=dict(env, **extra),
                                  capture_output=True, text=True, errors="replace", timeout=300)

        for name, lines, library, text in CASES:
            proc = run(lines, {"LD_DEBUG": "files"})
            got = loaded(proc.stderr) & set(LIBRARIES)
            want = atstart | ({library} if library else set())
            if got != want:
                failures.append(f"{name}: loaded {sorted(got)}, expected {sorted(want)}")
            if text not in proc.stdout:
                failures.append(f"{name}: output lacks {text!r}:\n{proc.stdout}")
            if proc.returncode != 0:
                failures.append(f"{name}: exit status {proc.returncode}")

        os.mkdir(os.path.join(tmp, "bad"))
        for library, lines, texts in MISSING:
            if library in atstart:
                continue
            with open(os.path.join(tmp, "bad", library), "w") as f:
                f.write("no library\n")
            proc = run(lines, {"LD_LIBRARY_PATH": "bad"})
            os.remove(os.path.join(tmp, "bad", library))
            out = proc.stdout.replace("\a", "")
            for text in texts:
                if text not in out:
                    failures.append(f"{library} missing: output lacks {text!r}:\n{out}")
            if proc.returncode != 0:
                failures.append(f"{library} missing: exit status {proc.returncode}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
