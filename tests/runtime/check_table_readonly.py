#!/usr/bin/env python3
"""Trace memory's table hands out its blocks for reading only.

Each snippet below is compiled against the program's headers: the readers
must compile, and every way of writing into a block taken from the table
must be refused by the compiler, so that a new command cannot change
samples that trace memory shares with the workset without going through
writablesamples. The workset's rows, which hold the same arrays, are held
to the same: their arrays come out only for reading, or through
rowsamples, and go only to be let go.
Usage: check_table_readonly.py <c++ compiler> <src dir>
"""
import os
import subprocess
import sys
import tempfile

PRELUDE = ('#include "runtime/blockmem.h"\n#include "workset/css_rows.h"\n#include "workset/dbltree.h"\n'
           'namespace keb {\nvoid probe(int slot, trace* t) {\n')
EPILOGUE = '}\n}\n'

READERS = {
    "a read through the table": "const float* y = cmmem.kebmem[slot]; (void)y[0];",
    "a writer through writablesamples": "int nerr = 0; float* y = writablesamples(slot, &nerr); if (y) y[0] = 1.0f;",
    "a writer of a block it made": "int s = 0, nerr = 0; float* y = allamb(&cmmem, 4, &s, &nerr); if (y) y[0] = 1.0f;",
    "a read of a row's samples": "const float* y = t->i; (void)y;",
    "a writer of a row's samples through rowsamples": "float* y = rowsamples(t->i); if (y) y[0] = 1.0f;",
    "a row's array replaced": "setrowsamples(t->i, nullptr);",
}
WRITERS = {
    "a store through the table": "cmmem.kebmem[slot][0] = 1.0f;",
    "a writable pointer from the table": "float* y = cmmem.kebmem[slot]; y[0] = 1.0f;",
    "a copy into a block of the table": "float* y = nullptr; y = cmmem.kebmem[slot];",
    "an entry of the table replaced": "cmmem.kebmem[slot] = nullptr;",
    "the table's array itself": "float** t = cmmem.kebmem.slots_; (void)t;",
    "a row's array taken out and put back": "float* p = t->i.release(); p[0] *= 3; t->i.adopt(p);",
    "a writable pointer from a row": "float* p = t->i; p[0] = 1.0f;",
    "a row's own pointer": "float* p = t->i.p_; (void)p;",
}


def compiles(cxx, src, body, work):
    path = os.path.join(work, "probe.cpp")
    with open(path, "w") as f:
        f.write(PRELUDE + body + "\n" + EPILOGUE)
    run = subprocess.run([cxx, "-std=c++20", "-fsyntax-only", "-I" + src, path],
                         capture_output=True, text=True)
    return run.returncode == 0, run.stderr


def main():
    cxx, src = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for what, body in READERS.items():
            ok, err = compiles(cxx, src, body, work)
            if not ok:
                failures.append(f"{what} does not compile:\n{err}")
        for what, body in WRITERS.items():
            ok, _ = compiles(cxx, src, body, work)
            if ok:
                failures.append(f"{what} compiles: {body}")
    for f in failures:
        print(f)
    print(f"{len(READERS)} readers, {len(WRITERS)} writers checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
