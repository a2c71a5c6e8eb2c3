#!/usr/bin/env python3
"""The map's name check itself: it passes a page whose names the tree holds
and names each path or name that it does not."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_map_names.py")

TREE = {
    "src/runtime/beside.h": "struct BesideFile;\nvoid commitset();\nint cmbeside;\n",
    "src/runtime/beside.cpp": "",
    "src/runtime/README.md": "`ghostname` lives on in this page only\n",
    "tests/sessions/read.session": "",
    "kebaux/help/read": "",
    "CMakeLists.txt": "set(KEB_HELP_EXAMPLE_PAGES read)\n",
}

CASES = [
    # (a line of the page, should the check pass)
    ("Files go through `BesideFile` (runtime/beside.h).", True),
    ("`src/runtime/`, `runtime/beside`, `kebaux/help/<name>`, `x<name>`", True),
    ("Sessions: tests/sessions/read.session; CMakeLists.txt lists `KEB_HELP_EXAMPLE_PAGES`.", True),
    ("Blocks `cm...` and `commitset()`.", True),
    ("\n    CmMadeUp example;   // a code block is an example\n", True),
    ("```\n  `nosuchname` in a diagram\n```", True),
    ("The writer `BesideFiles`.", False),
    ("Only a page names `ghostname`.", False),
    ("See `runtime/missing.h`.", False),
    ("See runtime/missing.cpp.", False),
    ("A unit `runtime/nowhere`.", False),
    ("Sessions under tests/sessions/gone.session.", False),
    ("Pages in `kebaux/helps/<name>`.", False),
    ("Blocks `zz...`.", False),
]


def run(case):
    line, expected = case
    with tempfile.TemporaryDirectory() as top:
        for path, text in TREE.items():
            os.makedirs(os.path.join(top, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(top, path), "w") as f:
                f.write(text)
        page = os.path.join(top, "MAP.md")
        with open(page, "w") as f:
            f.write("# Map\n\n" + line + "\n")
        result = subprocess.run([sys.executable, CHECK, page, top], capture_output=True, text=True)
        passed = result.returncode == 0
        if passed != expected:
            return f"{line!r}: check {'passed' if passed else 'failed'}\n{result.stdout}{result.stderr}"
        if not passed and not result.stdout.strip():
            return f"{line!r}: failed without naming what is missing\n{result.stderr}"
    return None


faults = [f for f in map(run, CASES) if f]
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
