#!/usr/bin/env python3
"""The check of calls between units itself: small units compiled here, the
check passing those whose calls go one way and naming the units of each
loop.
Usage: test_check_unit_calls.py CXX NM"""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_unit_calls.py")

TABLE = """
void xmodc(int, int*);
void xother(int, int*);
using Dispatcher = void (*)(int, int*);
struct ModuleDispatcher { int module; Dispatcher run; };
const ModuleDispatcher dispatchers[] = {
    {1, xmodc},
};
void runline() { int e = 0; for (const auto& d : dispatchers) d.run(1, &e); }
"""

CASES = [
    # (name, {unit: source}, units named in a loop, or None when the check passes)
    ("one way", {
        "a": "int b(); int a() { return b(); }",
        "b": "int c(); int b() { return c(); }",
        "c": "int c() { return 1; }",
    }, None),
    ("two units", {
        "a": "int b(); int a() { return b(); }",
        "b": "int a(); int b() { return a() + 1; }",
        "c": "int a(); int c() { return a(); }",
    }, {"a", "b"}),
    ("three units round", {
        "a": "int b(); int a() { return b(); }",
        "b": "int c(); int b() { return c(); }",
        "c": "int a(); int c() { return a(); }",
    }, {"a", "b", "c"}),
    ("state read back", {
        "a": "int level = 0; int b(); int a() { return b(); }",
        "b": "extern int level; int b() { return level; }",
    }, {"a", "b"}),
    ("state below", {
        "state": "int level = 0; int getlevel() { return level; }",
        "a": "extern int level; int b(); int a() { return b() + level; }",
        "b": "int getlevel(); int b() { return getlevel(); }",
    }, None),
    ("inline shared", {
        "h": "inline int twice(int x) { return 2 * x; } int h() { return twice(1); }",
        "g": "inline int twice(int x) { return 2 * x; } int h(); int g() { return twice(h()); }",
    }, None),
    ("dispatch by table", {
        "execute": TABLE,
        "mod": "void runline(); void xmodc(int, int* e) { *e = 0; runline(); }",
    }, None),
    ("dispatch beside a direct call", {
        "execute": TABLE + "int helper(); int direct() { return helper(); }",
        "mod": "void runline(); int helper() { return 1; } void xmodc(int, int* e) { *e = 0; runline(); }",
    }, {"execute", "mod"}),
    ("not in the table", {
        "execute": TABLE + "void call() { int e = 0; xother(1, &e); }",
        "mod": "void runline(); void xmodc(int, int*) {} void xother(int, int*) { runline(); }",
    }, {"execute", "mod"}),
]


def run(cxx, nm, case):
    name, units, looping = case
    units = {"execute": TABLE, **units}  # the table's unit is always there
    with tempfile.TemporaryDirectory() as work:
        objects = []
        for unit, source in units.items():
            path = os.path.join(work, unit + ".cpp")
            with open(path, "w") as f:
                f.write(source + "\n")
            obj = path + ".o"
            subprocess.run([cxx, "-c", "-O0", path, "-o", obj], check=True)
            objects.append(obj)
        table = os.path.join(work, "execute.cpp")
        result = subprocess.run([sys.executable, CHECK, nm, table, ";".join(objects)],
                                capture_output=True, text=True)
        passed = result.returncode == 0
        if passed != (looping is None):
            return f"{name}: check {'passed' if passed else 'failed'}\n{result.stdout}{result.stderr}"
        if looping is not None:
            line = next((l for l in result.stdout.splitlines() if l.startswith("units that call")), "")
            named = set(line.split(":", 1)[1].replace(" ", "").split(",")) if line else set()
            if named != looping:
                return f"{name}: the loop named is {sorted(named)}, not {sorted(looping)}\n{result.stdout}"
    return None


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    cxx, nm = sys.argv[1], sys.argv[2]
    faults = [f for f in (run(cxx, nm, case) for case in CASES) if f]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
