#!/usr/bin/env python3
"""Fails when a source file includes a header of a higher folder.

The folders of src/ are layers; a file may include headers of its own
folder and of lower layers only:
  runtime < cmdline < datafile < graphics < signal, plot, response
  < workset, formats, dbselect < analysis, bridges < command
Folders of one layer do not include one another, with one exception: the
file formats and the database selection build workset rows, so formats and
dbselect may use workset (never the reverse; workset reaches them through
hooks). kebio stands apart: it may use every layer below command.
Usage: check_layers.py SRC_DIR
"""
import pathlib
import re
import sys

LAYERS = [
    ["runtime"], ["cmdline"], ["datafile"], ["graphics"],
    ["signal", "plot", "response"], ["workset", "formats", "dbselect"],
    ["analysis", "bridges"], ["command"],
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
TOP = len(LAYERS)
RANK["kebio"] = TOP - 1  # beside command, below nothing it may not use
# Within one layer: folder -> the folders of its layer it may use.
WITHIN = {"formats": {"workset"}, "dbselect": {"workset", "formats"}}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/')


def allowed(own, other):
    if own == other:
        return True
    if own == "kebio":
        return RANK.get(other, TOP) < RANK["command"]
    if other == "kebio":
        return False
    return RANK[other] < RANK[own] or other in WITHIN.get(own, ())


def main(src):
    root = pathlib.Path(src)
    faults = []
    for path in sorted(root.glob("*/*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        own = path.parent.name
        if own not in RANK:
            faults.append(f"{path}: folder {own} has no place among the layers")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if m and m.group(1) in RANK and not allowed(own, m.group(1)):
                faults.append(f"{path}:{number}: {own} includes {m.group(1)}/ (a higher or sibling layer)")
            elif m and m.group(1) not in RANK:
                faults.append(f"{path}:{number}: unknown folder {m.group(1)}/")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
