#!/usr/bin/env python3
"""The system libraries that only some commands need (the X11 client, the
RPC library's XDR routines, the PostgreSQL client, LAPACK) are loaded by the
first command that needs one, not at start-up: a run that only starts and
quits loads none of them, and each command loads its own library and no
other. The dynamic loader's own report (LD_DEBUG=files) tells what was
loaded; the program's output shows that each command still did its work.
A library that cannot be loaded is the command's numbered error, and the
program goes on with memory as it was (the RPC library here; the others in
the session runtime_libraries_missing). So is a library first on the
library path whose code needs a symbol nothing provides (STUB, which
defines every entry the program binds, each calling a routine nobody
defines): every reference is bound when the library is opened, so the
open fails, rather than the program ending at the first call. The
libraries named after STUB are linked on purpose in this build (the
sanitizer build links the RPC library, whose routines the sanitizers
intercept): they load at start-up, and their cases show nothing more.

Usage: test_system_libraries.py KEB KEBAUX STUB [LINKED-LIBRARY...]
"""
import os
import re
import shutil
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
    ("database selection without a server", ["readdb srclat 0 10", "message still-here", "quit"],
     "libpq.so.5", "still-here"),
    ("BBFK's high-resolution estimate",
     ["read a0.keb a1.keb a2.keb a3.keb a4.keb a5.keb a6.keb", "setdevice kgf",
      "bbfk mlm on write off", "quit"],
     "liblapack.so.3", "FK peak ="),
]

XDR_LINES = ["funcgen impulse npts 8", "write xdr f.xdr", "read xdr f.xdr", "lh npts", "quit"]
STUB_REASON = "undefined symbol: keb_stub_routine_nobody_defines"

# the library, what stands in its place ("file": a file that is no library,
# "stub": STUB), the lines typed, the texts the output must hold.
MISSING = [
    # WRITE XDR and READ XDR each give the loader's reason alone.
    ("libtirpc.so.3", "file", XDR_LINES,
     ["ERROR  127: XDR library could not be loaded: libtirpc.so.3 (bad/libtirpc.so.3: file too short)\nKEB> "
      " ERROR  127: XDR library could not be loaded: libtirpc.so.3 (bad/libtirpc.so.3: file too short)\nKEB> ",
      "npts = 8"]),
    ("libtirpc.so.3", "stub", XDR_LINES,
     ["ERROR  127: XDR library could not be loaded: libtirpc.so.3 (bad/libtirpc.so.3: " + STUB_REASON + ")",
      "npts = 8"]),
    ("libX11.so.6", "stub", ["begindevices xwindows", "message still-here", "quit"],
     ["ERROR  203: Cannot open graphics display bad/libX11.so.6: " + STUB_REASON, "still-here"]),
    ("libpq.so.5", "stub", ["readdb srclat 0 10", "message still-here", "quit"], ["still-here"]),
    ("liblapack.so.3", "stub",
     ["read a0.keb a1.keb a2.keb a3.keb a4.keb a5.keb a6.keb", "setdevice kgf", "bbfk mlm on write off",
      "message still-here", "quit"],
     ["CEIGVV: bad/liblapack.so.3: " + STUB_REASON, "ERROR 5309:", "still-here"]),
]
# what the output of such a case must not hold
MISSING_ABSENT = {
    ("libtirpc.so.3", "file"): "No data files available",
}
# what standard error must hold in such a case
MISSING_STDERR = {
    ("libpq.so.5", "stub"): "database client library libpq.so.5 could not be loaded: bad/libpq.so.5: " + STUB_REASON,
}


def loaded(stderr):
    # Lines of the form "file=libX11.so.6 [0];  dynamically loaded by ...".
    return {m.group(1) for m in re.finditer(r"file=(\S+) \[\d+\];", stderr)}


def main():
    keb, kebaux, stub = (os.path.realpath(a) for a in sys.argv[1:4])
    failures = []
    with tempfile.TemporaryDirectory(prefix="keblibs.") as tmp:
        subprocess.run([sys.executable, os.path.join(HERE, "..", "analysis", "fkarray.py"), "planewave", tmp],
                       check=True)
        env = dict(os.environ, KEBAUX=kebaux, PGHOST="/nonexistent-keb-socket")
        for name in ("DISPLAY", "PGPORT", "PGHOSTADDR", "PGSERVICE", "PGDATABASE", "KEBGRAPHICSDEVICE",
                     "LD_DEBUG_OUTPUT", "LD_LIBRARY_PATH"):
            env.pop(name, None)
        # The libraries loaded at start-up by this build (none but in the
        # sanitizer build); CTest passes an empty argument where there are none.
        atstart = {a for a in sys.argv[4:] if a}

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
        for library, kind, lines, texts in MISSING:
            if library in atstart:
                continue
            place = os.path.join(tmp, "bad", library)
            if kind == "stub":
                shutil.copy(stub, place)
            else:
                with open(place, "w") as f:
                    f.write("no library\n")
            proc = run(lines, {"LD_LIBRARY_PATH": "bad"})
            os.remove(place)
            out = proc.stdout.replace("\a", "")
            for text in texts:
                if text not in out:
                    failures.append(f"{library} ({kind}): output lacks {text!r}:\n{out}")
            text = MISSING_ABSENT.get((library, kind))
            if text is not None and text in out:
                failures.append(f"{library} ({kind}): output holds {text!r}:\n{out}")
            text = MISSING_STDERR.get((library, kind))
            if text is not None and text not in proc.stderr:
                failures.append(f"{library} ({kind}): standard error lacks {text!r}:\n{proc.stderr}")
            if proc.returncode != 0:
                failures.append(f"{library} ({kind}): exit status {proc.returncode}\n{proc.stderr}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
