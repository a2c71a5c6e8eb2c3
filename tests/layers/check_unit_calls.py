#!/usr/bin/env python3
"""Fails when units of one folder call each other in a loop.

A unit is a source file; its object file names the symbols it defines and
the ones it takes from elsewhere (nm). One unit uses another when it takes
a function or a variable the other defines; a loop is a set of two or more
units each of which reaches every other by those uses. Weak definitions
(inline functions and templates, copied into each unit that uses them)
are no use of another unit.

The one call that goes up on purpose is the dispatch by module number:
the unit holding the dispatch table runs a command of any module through
it, the folder's own modules included, and those commands may run lines
again. The table's entries (`{number, dispatcher}` in `dispatchers[]` of
DISPATCH_SOURCE) are therefore no use of their units by the table's unit;
any other call between those units still counts.

Usage: check_unit_calls.py NM DISPATCH_SOURCE OBJECT...
(an OBJECT argument may hold several paths parted by ";")
"""
import os
import re
import subprocess
import sys

DEFINED = set("TDBRGS")  # strong definitions: code, data, bss, read-only, small data
TABLE = re.compile(r"dispatchers\s*\[\s*\]\s*=\s*\{(.*?)\};", re.S)
ENTRY = re.compile(r"\{\s*\d+\s*,\s*([A-Za-z_]\w*)\s*\}")


def unitname(path):
    name = os.path.basename(path)
    for suffix in (".o", ".obj"):
        if name.endswith(suffix):
            name = name[: -len(suffix)]
    for suffix in (".cpp", ".cc", ".c"):
        if name.endswith(suffix):
            name = name[: -len(suffix)]
    return name


def symbols(nm, path):
    out = subprocess.run([nm, "-P", path], capture_output=True, text=True, check=True).stdout
    defined, used = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2 or fields[0].endswith(":"):
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            used.add(name)
        elif kind in DEFINED:
            defined.add(name)
    return defined, used


def demangle(names):
    names = list(names)
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                             check=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return dict(zip(names, names))
    return dict(zip(names, out)) if len(out) == len(names) else dict(zip(names, names))


def basename_of(demangled):
    # "keb::xcndc(int, int*)" -> "xcndc"
    head = demangled.split("(", 1)[0]
    return head.rsplit("::", 1)[-1]


def dispatchers(source):
    with open(source, encoding="utf-8") as f:
        text = f.read()
    table = TABLE.search(text)
    if not table:
        return None
    return set(ENTRY.findall(table.group(1)))


def loops(units, edges):
    """The sets of two or more units that reach one another (Tarjan)."""
    index, low, stack, onstack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(u):
        index[u] = low[u] = counter[0]
        counter[0] += 1
        stack.append(u)
        onstack.add(u)
        for v in sorted(edges.get(u, ())):
            if v not in index:
                visit(v)
                low[u] = min(low[u], low[v])
            elif v in onstack:
                low[u] = min(low[u], index[v])
        if low[u] == index[u]:
            group = []
            while True:
                w = stack.pop()
                onstack.discard(w)
                group.append(w)
                if w == u:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    sys.setrecursionlimit(10000)
    for u in sorted(units):
        if u not in index:
            visit(u)
    return found


def main(argv):
    if len(argv) < 4:
        print(__doc__)
        return 2
    nm, source = argv[1], argv[2]
    objects = [p for arg in argv[3:] for p in arg.split(";") if p]
    if len(objects) < 2:
        print(f"only {len(objects)} object file(s) given: nothing to check")
        return 1
    table = dispatchers(source)
    if not table:
        print(f"no dispatch table (dispatchers[] = {{...}}) found in {source}")
        return 1
    tableunit = unitname(source)

    defs, uses = {}, {}
    for path in objects:
        unit = unitname(path)
        defs[unit], uses[unit] = symbols(nm, path)
    if tableunit not in defs:
        print(f"the unit of the dispatch table, {tableunit}, is not among the object files")
        return 1
    owner = {}
    for unit, names in defs.items():
        for name in names:
            owner.setdefault(name, set()).add(unit)
    names = demangle({n for unit in uses for n in uses[unit] if n in owner})

    edges, why, dispatched = {}, {}, set()
    for unit, used in uses.items():
        for name in used:
            for other in owner.get(name, ()):
                if other == unit:
                    continue
                shown = names.get(name, name)
                if unit == tableunit and basename_of(shown) in table:
                    dispatched.add(basename_of(shown))
                    continue
                edges.setdefault(unit, set()).add(other)
                why.setdefault((unit, other), set()).add(shown)
    if not any(edges.values()):
        print("no unit uses another: the object files hold no symbols to check")
        return 1

    found = loops(defs.keys(), edges)
    for group in found:
        print("units that call each other in a loop: " + ", ".join(group))
        for unit in group:
            for other in group:
                if (unit, other) in why:
                    shown = sorted(why[(unit, other)])
                    more = f" and {len(shown) - 4} more" if len(shown) > 4 else ""
                    print(f"  {unit} -> {other}: " + "; ".join(shown[:4]) + more)
    if found:
        print("Move what they share into a unit below them that each reads, so that the calls go one way.")
        return 1
    print(f"{len(defs)} units, no loop (dispatch by table to: {', '.join(sorted(dispatched)) or 'none'})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
