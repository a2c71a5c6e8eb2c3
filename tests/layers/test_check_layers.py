#!/usr/bin/env python3
"""The layer check itself: it passes a tree that follows the layers and
names each include that reaches up or sideways."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

CASES = [
    # (file, its include, should the check pass)
    ("datafile/a.cpp", "runtime/messages.h", True),
    ("command/a.cpp", "bridges/extcom.h", True),
    ("datafile/a.h", "datafile/b.h", True),
    ("runtime/a.cpp", "graphics/gdm.h", False),
    ("cmdline/a.cpp", "datafile/dfm.h", False),
    ("signal/a.cpp", "plot/gam.h", False),        # siblings of one layer
    ("formats/a.cpp", "workset/dbltree.h", True),  # formats build workset rows
    ("workset/a.cpp", "formats/kebtrace.h", False),
    ("kebio/a.cpp", "datafile/header.h", True),
    ("kebio/a.cpp", "command/execute.h", False),
    ("datafile/a.cpp", "kebio/x.h", False),
    ("newfolder/a.cpp", "runtime/messages.h", False),  # a folder with no layer
]


def run(case):
    path, include, expected = case
    with tempfile.TemporaryDirectory() as src:
        os.makedirs(os.path.join(src, os.path.dirname(path)))
        with open(os.path.join(src, path), "w") as f:
            f.write(f'#include <vector>\n#include "{include}"\n')
        result = subprocess.run([sys.executable, CHECK, src], capture_output=True, text=True)
        passed = result.returncode == 0
        if passed != expected:
            return f"{path} including {include}: check {'passed' if passed else 'failed'}\n{result.stdout}"
        if not passed and path not in result.stdout:
            return f"{path} including {include}: the report does not name the file:\n{result.stdout}"
    return None


faults = [f for f in map(run, CASES) if f]
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
