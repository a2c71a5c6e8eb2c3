#!/usr/bin/env python3
"""Writes kebaux/clsss, the command table of the signal-stacking
sub-process, from kebaux/clstd.

The sub-process knows its own commands (module 12, listed below) and, so
that HELP, QUIT, macros and IF/DO work inside it, the executive (module 1)
and control-flow (module 15) words of the main table; and BEGINDEVICES
(3.1), so that a stack can be drawn to a file (BEGINDEVICES KGF) when no
display opens, without leaving the sub-process and its weights and delays. Entries are sorted by
their 8-character word as the command lookup needs.

    tools/mkclsss.py [KEBAUX]      (default: the kebaux folder beside tools/)
"""
import os
import sys

# Module-12 words: index and word.
# Words that agree in their first 8 characters (the part the command
# lookup compares) share one entry: DISTANCEAXIS and DISTANCEWINDOW under
# DISTANCEWINDOW, VELOCITYMODEL and VELOCITYROSE under VELOCITYMODEL; the
# module's dispatcher tells them apart by the word as typed.
STACKING = [
    (1, "SSS"),
    (2, "ZEROSTACK"), (2, "ZS"),
    (3, "GLOBALSTACK"), (3, "GS"),
    (4, "ADDSTACK"), (4, "AS"),
    (5, "DELETESTACK"), (5, "DS"),
    (6, "CHANGESTACK"), (6, "CS"),
    (7, "LISTSTACK"), (7, "LS"),
    (8, "INCREMENTSTACK"), (8, "IS"),
    (9, "SUMSTACK"), (9, "SS"),
    (10, "TIMEWINDOW"), (10, "TW"),
    (11, "PLOTSTACK"), (11, "PS"),
    (12, "DELTACHECK"),
    (13, "DA"),
    (14, "TIMEAXIS"), (14, "TA"),
    (15, "DISTANCEWINDOW"), (15, "DW"),
    (16, "VR"),
    (17, "PLOTRECORDSECTION"), (17, "PRS"),
    (18, "VELOCITYMODEL"), (18, "VM"),
    (19, "WRITESTACK"), (19, "WS"),
    (20, "QUITSSS"),
    (21, "TRAVELTIME"),
    (22, "PHASE"),
]


def write_subtable(aux, name, keep, module, own):
    """Writes the table `name` into aux: the entries of clstd for which
    keep(code) is true (code "module.index") and the sub-process's own words
    (index, word) of the given module, sorted by the 8-character word."""
    entries = []
    with open(os.path.join(aux, "clstd")) as f:
        for line in f:
            fields = line.split()
            if len(fields) < 2:
                continue
            if keep(fields[0]):
                entries.append((fields[1], fields[0]))
    words = {w[:8] for w, _ in entries}
    for index, word in own:
        if word[:8] in words:
            sys.exit("%s: %s is in the main table too" % (name, word))
        words.add(word[:8])
        entries.append((word, "%d.%d" % (module, index)))
    entries.sort(key=lambda e: e[0][:8].ljust(8).encode())
    with open(os.path.join(aux, name), "w") as out:
        for word, code in entries:
            out.write("%s %s\n" % (code, word))


def auxdir():
    if len(sys.argv) > 1:
        return sys.argv[1]
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "kebaux")


def main():
    write_subtable(auxdir(), "clsss", lambda code: int(code.split(".")[0]) in (1, 15) or code == "3.1", 12,
                   STACKING)


if __name__ == "__main__":
    main()
