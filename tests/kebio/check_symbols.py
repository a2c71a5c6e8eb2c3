#!/usr/bin/env python3
"""Checks the symbols of the static library kebio with nm: every routine of
the user interface is defined with its Fortran twin, and nothing in the
library needs dynamic loading, X11, a database or the XDR routines.

Usage: check_symbols.py LIBKEBIO_A
"""
import re
import subprocess
import sys

# Routines with twins of the same name and a trailing underscore.
TWINNED = ["getkhv", "setkhv", "getihv", "getlhv", "setlhv", "wkeb2", "readbbf", "writebbf",
           "getfhv", "setfhv", "getnhv", "setnhv", "setihv", "wkeb0", "wkeb1", "newhdr",
           "getbbv", "setbbv", "unsetbbv"]
SINGLE = ["initializevars", "inihdr_", "zopenc_"]
# Undefined references that would tie a user program to what the library
# must not hold.
FORBIDDEN = re.compile(r"^(dl(open|sym|close|error)|X[A-Z]\w*|PQ\w+|sqlcxt|xdr\w*|"
                       r"posix_spawn\w*)$")


def main():
    out = subprocess.run(["nm", "-g", sys.argv[1]], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "TW":
            defined.add(parts[2])
        elif len(parts) == 2 and parts[0] == "U":
            undefined.add(parts[1])
    wanted = TWINNED + [n + "_" for n in TWINNED] + SINGLE
    missing = [n for n in wanted if n not in defined]
    bad = sorted(n for n in undefined - defined if FORBIDDEN.match(n))
    for n in missing:
        print(f"not defined in the library: {n}")
    for n in bad:
        print(f"the library needs {n}")
    if missing or bad:
        return 1
    print("ok")
    return 0


sys.exit(main())
