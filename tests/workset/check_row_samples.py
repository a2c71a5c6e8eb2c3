#!/usr/bin/env python3
"""Compiles small pieces of workset code against the row types: a row's
sample arrays (which it may share with trace memory) read as they are, but
are written only through rowsamples, which first gives the row arrays of
its own. Each piece must compile, or must be refused by the compiler.

  check_row_samples.py CXX SRC_DIR
"""
import os
import subprocess
import sys
import tempfile

PIECES = [
    # (what, statements on trace t and wfdiscList w, compiles)
    ("reading a sample", "float v = t.i[0] + t.r[1]; (void)v;", True),
    ("reading through a const pointer", "const float* p = w.seis->i; (void)p;", True),
    ("writing after rowsamples", "if (float* p = keb::rowsamples(t.i)) p[0] *= 3.0f;", True),
    ("writing a sample in place", "t.i[0] *= 3.0f;", False),
    ("writing a row's sample through its list element", "w.seis->r[1] = 0.0f;", False),
    ("taking the array as writable", "float* p = t.i; (void)p;", False),
    ("copying into the array", "float s[1] = {1.0f}; std::memcpy(t.i, s, sizeof s);", False),
    ("putting another array in by assignment", "float s[1] = {1.0f}; t.i = s;", False),
]


def main():
    cxx, src = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for what, body, compiles in PIECES:
            path = os.path.join(tmp, "piece.cpp")
            with open(path, "w") as f:
                f.write('#include <cstring>\n#include "workset/dbltree.h"\n'
                        f"void piece(keb::trace& t, keb::wfdiscList& w) {{ {body} }}\n")
            p = subprocess.run([cxx, "-std=c++20", "-fsyntax-only", "-I", src, path],
                               capture_output=True, text=True)
            if (p.returncode == 0) != compiles:
                failures.append(f"{what}: {'refused' if compiles else 'compiled'}\n{p.stderr[-2000:]}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
